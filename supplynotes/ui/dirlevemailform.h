#pragma once

#include "core/notes/notemailtext.h"

#include <QDialog>
#include <QStringList>
#include <QTextBrowser>
#include <QTextEdit>
#include <QVariant>

class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QStackedWidget;

namespace kv::db {
class Dataset;
}

namespace kv::supplynotes {

class NoteEditorHost;

// Shows only pictures embedded as data: URIs; loads nothing from files or the network and runs no scripts.
// Pictures that could not be shown leave their reason in refused (cleared by the owner before a new text).
class MailTextBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int type, const QUrl& name) override;
    QStringList refused;
};

class MailTextEditor : public QTextEdit
{
    Q_OBJECT
public:
    using QTextEdit::QTextEdit;
    QVariant loadResource(int type, const QUrl& name) override;
    QStringList refused;
};

// The picture of a data: URI, or nothing for any other address; for a picture that cannot be read, why in
// refusal (in Dutch).
QVariant DataUriResource(int type, const QUrl& name, QString* refusal = nullptr);

// The mail text of a direct delivery note: preview, editing in place, the HTML source, subject and buyer.
class TDirLevEmailForm : public QDialog
{
    Q_OBJECT
public:
    TDirLevEmailForm(NoteEditorHost& host, QWidget* parent = nullptr);

    void EditRadioButtonClick();
    void OkButtonClick();
    void CancelButtonClick();
    void PrintButtonClick();
    void KoperslijstClick();

    MailTextBrowser* WebBrowser1 = nullptr;
    MailTextEditor* m_editor = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The text the user changed in the editor goes to the note (as the editor holds it); a text nobody
    // changed stays as it was made.
    void takeOverEdits();
    // Shows the note's text in both views, as the form it has.
    void loadText();
    kv::db::Dataset& note();

    NoteEditorHost& m_host;
    // The note's fields this window changes, as they stood when it opened ("Annuleer" puts them back).
    QVariant m_oldSubject;
    QVariant m_oldMemo;
    QVariant m_oldBuyer;
    QLineEdit* m_to = nullptr;
    QLineEdit* m_subject = nullptr;
    QStackedWidget* m_views = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    QRadioButton* m_preview = nullptr;
    QRadioButton* m_edit = nullptr;
    bool m_editing = false;
    // The note's text as the views were loaded with it.
    kv::core::NoteMailText m_shown;
};

} // namespace kv::supplynotes
