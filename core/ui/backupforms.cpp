/*
 * Builds three modal dialogs used around backups and program updates: a confirmation before a
 * backup, a form asking where to mail a backup file, and an update prompt offering a standard or a
 * step-by-step installation. Each dialog is built with its widgets and buttons wired in the
 * constructor. The caller fills it with a setter (setMessage or setRequest) before exec and reads
 * it back afterwards through answer, standard or autoUpdate. Texts passed in have their CRLF
 * breaks turned into LF before display. The settings and support buttons act only through
 * callbacks or an address the caller installs beforehand; without them a click does nothing.
 */
#include "core/ui/backupforms.h"

#include "platform/dialogs.h"
#include "platform/mail/mailaddress.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace kv::core {

namespace {

// Texts here use CRLF line breaks (see accept). Replacing each pair with one LF makes every break
// reach the widget as a single newline. The argument is taken by value, so the caller's string is
// left untouched.
QString shown(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// Creates a push button owned by parent, names it so it can be found by object name, and appends
// it to row. Buttons therefore appear left to right in the order they are created.
QPushButton* button(QWidget* parent, QBoxLayout* row, const QString& name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    row->addWidget(b);
    return b;
}

} // namespace

TBUconfirmDlg::TBUconfirmDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BUconfirmDlg"));
    setWindowTitle(QStringLiteral("Database back-up"));
    auto* layout = new QVBoxLayout(this);
    m_msg = new QLabel(this);
    m_msg->setObjectName(QStringLiteral("MsgLabel"));
    // With word wrap off, the label keeps each message line whole and the dialog widens to its
    // longest line.
    m_msg->setWordWrap(false);
    layout->addWidget(m_msg);
    auto* row = new QHBoxLayout;
    // The stretch placed before the buttons pushes them to the right edge.
    row->addStretch();
    QPushButton* ok = button(this, row, QStringLiteral("OKBtn"), QStringLiteral("OK"));
    QPushButton* cancel = button(this, row, QStringLiteral("CancelBtn"), QStringLiteral("Annuleer"));
    QPushButton* settings = button(this, row, QStringLiteral("InstellingenBtn"), QStringLiteral("Instellingen"));
    layout->addLayout(row);
    // OK is the default button, so Enter accepts the backup.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The settings button leaves this dialog open. Until setShowSettings installs a callback, a
    // click does nothing.
    connect(settings, &QPushButton::clicked, this, [this] {
        if (m_showSettings)
            m_showSettings();
    });
    settings->setEnabled(true);
}

void TBUconfirmDlg::setMessage(const QString& text)
{
    m_msg->setText(shown(text));
}

// m_dialogs is held by reference, so the Dialogs object must outlive this form; accept uses it to
// ask the user when the address is refused.
TEmailDlgForm::TEmailDlgForm(kv::ui::Dialogs& dialogs, QWidget* parent) : QDialog(parent), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("EmailDlgForm"));
    setWindowTitle(QStringLiteral("E-mail back-up bestand"));
    auto* layout = new QVBoxLayout(this);
    m_fileLabel = new QLabel(this);
    m_fileLabel->setObjectName(QStringLiteral("InfoLabel1"));
    m_warningLabel = new QLabel(this);
    m_warningLabel->setObjectName(QStringLiteral("InfoLabel2"));
    auto* to = new QLabel(QStringLiteral("zenden naar e-mail adres:"), this);
    to->setObjectName(QStringLiteral("EmailLabel"));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("EmailEdit"));
    to->setBuddy(m_edit);
    m_save = new QCheckBox(QStringLiteral("Altijd naar dit e-mail address zenden"), this);
    m_save->setObjectName(QStringLiteral("SaveEmailAddress"));
    // Adds the two info labels, the caption, the edit and the check box top to bottom in the
    // listed order. The casts give the initializer list a single element type.
    for (QWidget* w : {static_cast<QWidget*>(m_fileLabel), static_cast<QWidget*>(m_warningLabel), static_cast<QWidget*>(to),
                       static_cast<QWidget*>(m_edit), static_cast<QWidget*>(m_save)})
        layout->addWidget(w);
    auto* row = new QHBoxLayout;
    QPushButton* ok = button(this, row, QStringLiteral("OKBtn"), QStringLiteral("OK"));
    QPushButton* cancel = button(this, row, QStringLiteral("CancelBtn"), QStringLiteral("Cancel"));
    QPushButton* settings = button(this, row, QStringLiteral("InstellingenBtn"), QStringLiteral("&Instellingen"));
    QPushButton* support = button(this, row, QStringLiteral("SupportBtn"), QStringLiteral("Ostrevan Support"));
    support->setToolTip(QStringLiteral("Vul Ostrevan Support e-mail adres in"));
    layout->addLayout(row);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The edit takes the stored address only when the settings window reports OK (the callback
    // returns true) and a stored-address getter is installed. An empty stored address leaves the
    // typed one in place.
    connect(settings, &QPushButton::clicked, this, [this] {
        if (m_showSettings && m_showSettings() && m_storedAddress) {
            const QString stored = m_storedAddress();
            if (!stored.isEmpty())
                m_edit->setText(stored);
        }
    });
    // Fills the edit with the address given to setSupportAddress. Before that call, or with an
    // empty address, the click changes nothing.
    connect(support, &QPushButton::clicked, this, [this] {
        if (!m_supportAddress.isEmpty())
            m_edit->setText(m_supportAddress);
    });
    support->setEnabled(true);
}

// The address goes into the edit as given, untrimmed; answer and accept trim it when they read it
// back.
void TEmailDlgForm::setRequest(const BackupMailRequest& request)
{
    m_fileLabel->setText(shown(request.fileLabel));
    m_warningLabel->setText(shown(request.warningLabel));
    m_edit->setText(request.address);
}

BackupMailAnswer TEmailDlgForm::answer() const
{
    return {result() == QDialog::Accepted, m_edit->text().trimmed(), m_save->isChecked()};
}

// Replaces the plain OK, so the dialog closes as accepted only when BackupModule::ValidMailAddress
// passes the trimmed address. Otherwise an error question is shown: Ok keeps the form open for
// correction, and any other answer rejects it.
void TEmailDlgForm::accept()
{
    const QString address = m_edit->text().trimmed();
    if (BackupModule::ValidMailAddress(address)) {
        QDialog::accept();
        return;
    }
    const QString refused = kv::mail::addressRefusal(QStringLiteral("de back-up"), address, true);
    // An empty address gets its own message. Otherwise the text from addressRefusal is used when
    // it is non-empty, else a generic "not a valid address" line. Either of the last two is
    // followed by the same Ok/Cancel instruction.
    const QString text = address.isEmpty()
        ? QStringLiteral("E-mail adres niet ingevuld, klik op Ok om\r\nhet e-mail adres alsnog in te vullen of op\r\n"
                         "Annuleer/Cancel om het e-mailen af te breken")
        : (refused.isEmpty() ? address + QStringLiteral(" is niet een geldig e-mail adres") : refused)
            + QStringLiteral("\r\nKlik op Ok om het e-mail adres alsnog correct in te vullen of op\r\n"
                             "Annuleer/Cancel om het e-mailen af te breken");
    if (m_dialogs.ask(kv::ui::Icon::Error, kv::ui::Button::Ok | kv::ui::Button::Cancel, text) != kv::ui::Button::Ok)
        reject();
}

TUpdateForm::TUpdateForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UpdateForm"));
    setWindowTitle(QStringLiteral("Auto update"));
    resize(520, 360);
    auto* layout = new QVBoxLayout(this);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("UpdateInfoMemo"));
    m_memo->setReadOnly(true);
    // Stretch factor 1 gives the memo all the spare height when the dialog grows.
    layout->addWidget(m_memo, 1);
    m_std = new QRadioButton(QStringLiteral("Standaard"), this);
    m_std->setObjectName(QStringLiteral("StdRadioButton"));
    m_std->setToolTip(QStringLiteral("Voer de update uit volgens standaard en vervang EAB instellingen bestanden "
                                     "(veilgroepnummers etc.) met laatste versie."));
    // Standard starts checked, so standard() is true unless the user picks Geavanceerd. The two
    // radio buttons share a parent and therefore exclude each other.
    m_std->setChecked(true);
    m_adv = new QRadioButton(QStringLiteral("Geavanceerd"), this);
    m_adv->setObjectName(QStringLiteral("AdvRadioButton"));
    m_adv->setToolTip(QStringLiteral("Voer de update stap voor stap uit en bepaal zelf welke bestanden geupdate moeten worden."));
    m_disable = new QCheckBox(QStringLiteral("Auto update uitschakelen"), this);
    m_disable->setObjectName(QStringLiteral("DisableAutoUpdateCheckBox"));
    layout->addWidget(m_std);
    layout->addWidget(m_adv);
    layout->addWidget(m_disable);
    auto* row = new QHBoxLayout;
    row->addStretch();
    // m_ok is kept as a field because setRequest replaces its caption.
    m_ok = button(this, row, QStringLiteral("OkBtn"), QStringLiteral("Nu updaten"));
    QPushButton* later = button(this, row, QStringLiteral("LaterBtn"), QStringLiteral("Later updaten"));
    later->setToolTip(QStringLiteral("Sla deze actie over (nu niet updaten)"));
    layout->addLayout(row);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(later, &QPushButton::clicked, this, &QDialog::reject);
}

void TUpdateForm::setRequest(const UpdateFormRequest& request, bool autoUpdate)
{
    m_memo->setPlainText(shown(request.memoText));
    // The palette is read, adjusted and written back as a whole. For a new major version only the
    // Base role, the memo's background, is recoloured.
    QPalette palette = m_memo->palette();
    if (request.newMajorVersion)
        palette.setColor(QPalette::Base, QColor(0xC0, 0xDC, 0xC0));
    m_memo->setPalette(palette);
    m_ok->setText(request.okCaption);
    m_disable->setChecked(!autoUpdate);
}

bool TUpdateForm::standard() const
{
    return m_std->isChecked();
}

bool TUpdateForm::autoUpdate() const
{
    return !m_disable->isChecked();
}

} // namespace kv::core
