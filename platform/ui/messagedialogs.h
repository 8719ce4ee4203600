#pragma once

#include "platform/dialogs.h"

class QWidget;

namespace kv::ui {

// Dialogs shown with QMessageBox and QInputDialog, parented to the active window; while none is active (a
// progress box just closed), to the window the user worked in last.
class MessageDialogs : public Dialogs
{
public:
    MessageDialogs();

    Button show(const Message& message) override;
    std::optional<QString> inputBox(const QString& caption, const QString& prompt, const QString& defaultText) override;
    std::unique_ptr<kv::Progress> createProgress(const QString& caption) override;

    // The caption used when a message gives none.
    static QString programTitle();

    // What a box shows of a text: at most a screenful (long unbroken runs broken so the box keeps its width);
    // the whole text, up to a limit, goes under "Details" when the shown part is cut. details is empty when
    // everything is shown.
    struct BoxText
    {
        QString shown;
        QString details;
    };
    static BoxText boxText(const QString& text);
};

} // namespace kv::ui
