/*
 * Two information dialogs. TSysInfoForm shows read-only monospaced text, rebuilt on each
 * program-driven show from the supplied input function and the facts read from the data folder.
 * TVersionInfoForm fills selectable labels from the program file's version strings once, at
 * construction. On each program-driven show it sets the web-site link in blue. Activating the link
 * opens it in the desktop browser and turns it purple. Both close through one shared OK button.
 */
#include "core/ui/infoforms.h"

#include "core/util/yqutil.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>

namespace kv::core {

namespace {

// Each dialog gets a single OK button parented to it; its accepted signal calls QDialog::accept,
// so exec returns Accepted.
QDialogButtonBox* okButton(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKBtn"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    return buttons;
}

} // namespace

TSysInfoForm::TSysInfoForm(std::function<util::SystemInfoInput()> input, QString dataFolder, QWidget* parent)
    : QDialog(parent)
    , m_input(std::move(input))
    , m_dataFolder(std::move(dataFolder))
    , m_memo(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("SysInfoForm"));
    setWindowTitle(QStringLiteral("Systeem informatie"));
    m_memo->setObjectName(QStringLiteral("Memo"));
    m_memo->setReadOnly(true);
    QFont fixed(QStringLiteral("Monospace"));
    fixed.setStyleHint(QFont::TypeWriter);
    m_memo->setFont(fixed);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_memo, 1);
    layout->addWidget(okButton(this));
    resize(560, 320);
}

void TSysInfoForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window; only
    // shows the program requests rebuild the text.
    if (event->spontaneous())
        return;
    // An empty function yields a default-constructed input instead of a call on nothing.
    const util::SystemInfoInput input = m_input ? m_input() : util::SystemInfoInput{};
    m_memo->setPlainText(util::SystemInfoLines(input, util::ReadSystemFacts(m_dataFolder)).join(QLatin1Char('\n')));
}

TVersionInfoForm::TVersionInfoForm(const QString& programFile, const QString& website, QWidget* parent)
    : QDialog(parent)
    , m_website(website)
    , m_link(new QLabel(this))
{
    setObjectName(QStringLiteral("VersionInfoForm"));
    setWindowTitle(QStringLiteral("Versie Informatie"));
    auto* form = new QFormLayout;
    const std::pair<const char*, int> rows[] = {{"Company:", 0}, {"File Description:", 1}, {"File Version:", 2},
                                                {"Legal Copyright:", 4}, {"Product version:", 8}, {"Comments:", 9}};
    for (const auto& [caption, index] : rows) {
        auto* value = new QLabel(util::GetFileVersionString(programFile, index), this);
        value->setObjectName(QStringLiteral("VersionString%1").arg(index));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(QString::fromLatin1(caption), value);
    }
    m_link->setObjectName(QStringLiteral("InternetLabel"));
    m_link->setTextFormat(Qt::RichText);
    m_link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // After the link is opened it turns purple and stays so until the next program-driven show
    // resets it to blue.
    connect(m_link, &QLabel::linkActivated, this, [this](const QString& url) {
        QDesktopServices::openUrl(QUrl(url));
        setLinkColour(QStringLiteral("purple"));
    });
    form->addRow(QStringLiteral("Internet:"), m_link);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(okButton(this));
}

void TVersionInfoForm::setLinkColour(const QString& colour)
{
    // With no web site the label is empty; otherwise the escaped address is both the href and the
    // visible text, in the given colour.
    m_link->setText(m_website.isEmpty() ? QString()
                                        : QStringLiteral("<a href=\"%1\" style=\"color:%2\">%1</a>")
                                              .arg(m_website.toHtmlEscaped(), colour));
}

void TVersionInfoForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        setLinkColour(QStringLiteral("blue"));
}

} // namespace kv::core
