#include "platform/ui/messagedialogs.h"

#include "platform/ui/progressbox.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace kv::ui {

namespace {

struct ButtonMap
{
    Button ours;
    QMessageBox::StandardButton theirs;
};

constexpr ButtonMap kButtons[] = {
    {Button::Ok, QMessageBox::Ok},         {Button::Yes, QMessageBox::Yes},     {Button::No, QMessageBox::No},
    {Button::Ignore, QMessageBox::Ignore}, {Button::Retry, QMessageBox::Retry}, {Button::Abort, QMessageBox::Abort},
    {Button::Cancel, QMessageBox::Cancel},
};

QMessageBox::StandardButton toQt(Button b)
{
    for (const ButtonMap& m : kButtons) {
        if (m.ours == b)
            return m.theirs;
    }
    return QMessageBox::NoButton;
}

QString displayText(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

} // namespace

QString MessageDialogs::programTitle()
{
    return QStringLiteral("Kolvanta EAB");
}

Button MessageDialogs::show(const Message& message)
{
    QMessageBox box(QApplication::activeWindow());
    switch (message.icon) {
    case Icon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case Icon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    }
    box.setWindowTitle(message.caption.isEmpty() ? programTitle() : message.caption);
    box.setText(displayText(message.text));
    box.setTextFormat(Qt::PlainText);
    QMessageBox::StandardButtons buttons;
    for (const ButtonMap& m : kButtons) {
        if (message.buttons.testFlag(m.ours))
            buttons |= m.theirs;
    }
    if (!buttons)
        buttons = QMessageBox::Ok;
    box.setStandardButtons(buttons);
    box.setDefaultButton(toQt(effectiveDefault(message)));
    const Button escape = escapeButton(message.buttons);
    if (escape != Button::NoButton)
        box.setEscapeButton(toQt(escape));
    box.exec();
    const auto clicked = box.standardButton(box.clickedButton());
    for (const ButtonMap& m : kButtons) {
        if (m.theirs == clicked)
            return m.ours;
    }
    return escape == Button::NoButton ? Button::Ok : escape;
}

std::optional<QString> MessageDialogs::inputBox(const QString& caption, const QString& prompt, const QString& defaultText)
{
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(caption.isEmpty() ? programTitle() : caption);
    dialog.setLabelText(displayText(prompt));
    dialog.setTextValue(defaultText);
    // The program's own OK/Cancel dialog reads "OK" and "Annuleer".
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Annuleer"));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

std::unique_ptr<kv::Progress> MessageDialogs::createProgress(const QString& caption)
{
    auto box = std::make_unique<TProgressBox>();
    box->setCaption(caption);
    return box;
}

} // namespace kv::ui
