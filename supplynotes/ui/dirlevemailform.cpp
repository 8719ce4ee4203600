// The mail-text window of a direct delivery note.
#include "supplynotes/ui/dirlevemailform.h"

#include "core/notes/notemailtext.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/dialogs.h"
#include "platform/imageread.h"
#include "platform/print/printsession.h"
#include "platform/report/reportprint.h"
#include "platform/ui/databinders.h"
#include "platform/ui/printtarget.h"
#include "supplynotes/directmail.h"
#include "supplynotes/documentnumbers.h"
#include "supplynotes/noteenvironment.h"
#include "supplynotes/ui/noteeditorhost.h"

#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include <memory>

namespace kv::supplynotes {

QVariant DataUriResource(int type, const QUrl& name, QString* refusal)
{
    if (type != QTextDocument::ImageResource)
        return {};
    QString text = name.toString(QUrl::FullyDecoded);
    if (!text.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return {};
    const qsizetype comma = text.indexOf(u',');
    if (comma < 0 || !text.left(comma).endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
        return {};
    // toString leaves encoded what a URL may not hold as such (the line ends the program writes into the data).
    QByteArray data;
    for (const char c : QByteArray::fromPercentEncoding(text.mid(comma + 1).toLatin1()))
        if (!QChar::isSpace(uchar(c)))
            data += c;
    const QImage image = kv::images::fromData(QByteArray::fromBase64(data), QStringLiteral("Het beeld in de tekst"), nullptr, refusal);
    return image.isNull() ? QVariant() : QVariant(image);
}

namespace {

QVariant noted(QStringList& refused, int type, const QUrl& name)
{
    QString why;
    const QVariant picture = DataUriResource(type, name, &why);
    if (!why.isEmpty() && !refused.contains(why))
        refused << why;
    return picture;
}

} // namespace

QVariant MailTextBrowser::loadResource(int type, const QUrl& name)
{
    return noted(refused, type, name);
}

QVariant MailTextEditor::loadResource(int type, const QUrl& name)
{
    return noted(refused, type, name);
}

TDirLevEmailForm::TDirLevEmailForm(NoteEditorHost& host, QWidget* parent) : QDialog(parent), m_host(host)
{
    setObjectName(QStringLiteral("DirLevEmailForm"));
    setWindowTitle(QStringLiteral("Directe Levering E-mail nota/factuur"));
    kv::db::Dataset* n = &note();
    auto* main = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    m_to = new QLineEdit(this);
    m_to->setObjectName(QStringLiteral("KoperEmail"));
    m_to->setReadOnly(true);
    m_subject = new QLineEdit(this);
    m_subject->setObjectName(QStringLiteral("EMAILSUBJECT"));
    ui::bindLineEdit(m_subject, n, QStringLiteral("EMAILSUBJECT"));
    auto* buyers = new QPushButton(QStringLiteral("&Koperslijst"), this);
    buyers->setObjectName(QStringLiteral("KoperslijstButton"));
    buyers->setToolTip(QStringLiteral("Bewerk (of selecteer uit) koperslijst"));
    buyers->setEnabled(bool(m_host.environment().selectBuyer));
    connect(buyers, &QPushButton::clicked, this, [this] { KoperslijstClick(); });
    top->addWidget(new QLabel(QStringLiteral("Aan (e-mail adres):"), this), 0, 0);
    top->addWidget(m_to, 0, 1);
    top->addWidget(buyers, 0, 2);
    top->addWidget(new QLabel(QStringLiteral("Onderwerp (Subject): "), this), 1, 0);
    top->addWidget(m_subject, 1, 1, 1, 2);
    main->addLayout(top);

    auto* pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("PageControl"));
    m_views = new QStackedWidget(pages);
    WebBrowser1 = new MailTextBrowser(m_views);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->setOpenLinks(false);
    WebBrowser1->setOpenExternalLinks(false);
    m_editor = new MailTextEditor(m_views);
    m_editor->setObjectName(QStringLiteral("MailTextEditor"));
    m_views->addWidget(WebBrowser1);
    m_views->addWidget(m_editor);
    pages->addTab(m_views, QStringLiteral("E-mail"));
    m_memo = new QPlainTextEdit(pages);
    m_memo->setObjectName(QStringLiteral("EMAILMEMO"));
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    pages->addTab(m_memo, QStringLiteral("HTML"));
    connect(pages, &QTabWidget::currentChanged, this, [this](int) {
        // What was typed in the tab left goes to the note, marked; both tabs then show what the note holds.
        try {
            takeOverEdits();
            loadText();
        } catch (const kv::db::DbError& e) {
            ui::Dialogs::current().error(kv::db::userMessage(e));
        }
    });
    main->addWidget(pages, 1);

    auto* bottom = new QHBoxLayout;
    m_preview = new QRadioButton(QStringLiteral("Voorbeeld"), this);
    m_preview->setObjectName(QStringLiteral("PreviewRadioButton"));
    m_edit = new QRadioButton(QStringLiteral("Bewerken"), this);
    m_edit->setObjectName(QStringLiteral("EditRadioButton"));
    m_preview->setChecked(true);
    connect(m_preview, &QRadioButton::clicked, this, [this] { EditRadioButtonClick(); });
    connect(m_edit, &QRadioButton::clicked, this, [this] { EditRadioButtonClick(); });
    auto* print = new QPushButton(QStringLiteral("&Print"), this);
    print->setObjectName(QStringLiteral("PrintButton"));
    connect(print, &QPushButton::clicked, this, [this] { PrintButtonClick(); });
    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { OkButtonClick(); });
    auto* cancel = new QPushButton(QStringLiteral("Annuleer"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    connect(cancel, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    bottom->addWidget(m_preview);
    bottom->addWidget(m_edit);
    bottom->addStretch();
    bottom->addWidget(print);
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    main->addLayout(bottom);
    resize(760, 560);
}

kv::db::Dataset& TDirLevEmailForm::note()
{
    return m_host.note();
}

void TDirLevEmailForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    m_to->setText(note().value(QStringLiteral("KoperEmail")).toString());
    m_oldSubject = note().value(QStringLiteral("EMAILSUBJECT"));
    m_oldMemo = note().value(QStringLiteral("EMAILMEMO"));
    m_oldBuyer = note().value(QStringLiteral("EANBUYER"));
    loadText();
}

void TDirLevEmailForm::takeOverEdits()
{
    kv::db::Dataset& n = note();
    bool plain = m_shown.format == core::MailTextFormat::Text;
    QString text = m_shown.text;
    // A refusal names the tab the text was typed in.
    QString caption = QStringLiteral("E-mail");
    if (m_memo->document()->isModified()) {
        caption = QStringLiteral("HTML");
        // The source as typed; an empty text takes the form of what was typed.
        text = m_memo->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
        if (m_shown.text.isEmpty())
            m_shown.format = Qt::mightBeRichText(text) ? core::MailTextFormat::Html : core::MailTextFormat::Text;
        plain = m_shown.format == core::MailTextFormat::Text;
        m_memo->document()->setModified(false);
    } else if (m_editing && m_editor->document()->isModified()) {
        text = plain ? m_editor->toPlainText().replace(u'\n', QStringLiteral("\r\n")) : HtmlAsAscii(m_editor->toHtml());
        m_editor->document()->setModified(false);
    }
    // Pictures' data in short lines, as a mail's lines must be.
    if (!plain)
        text = WrapDataURILines(text, 78);
    if (text == m_shown.text)
        return;
    // Typed now for the document of the text it came from: its state is that text's, or that of the document's
    // notes as they are.
    core::NoteMailText typed{text, core::MailTextOrigin::Typed, m_shown.format, m_shown.noteState, m_shown.source};
    if (typed.noteState.isEmpty() && m_host.environment().connection)
        typed.noteState = core::MailTextState(*m_host.environment().connection, n.value(QStringLiteral("ID")).toLongLong(),
                                              typed.source);
    SetDirectMailText(n, core::MarkNoteMailText(typed), caption);
    m_shown = typed;
}

void TDirLevEmailForm::loadText()
{
    // The text as the note holds it, in its own form: plain text as fixed-width lines, HTML as a document.
    m_shown = core::ReadNoteMailText(DirectMailText(note()));
    const bool plain = m_shown.format == core::MailTextFormat::Text;
    QFont fixed(QStringLiteral("Liberation Mono"));
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setFixedPitch(true);
    WebBrowser1->refused.clear();
    m_editor->refused.clear();
    for (QTextEdit* view : {static_cast<QTextEdit*>(WebBrowser1), static_cast<QTextEdit*>(m_editor)}) {
        view->setFont(plain ? fixed : font());
        view->setLineWrapMode(plain ? QTextEdit::NoWrap : QTextEdit::WidgetWidth);
        if (plain)
            view->setPlainText(m_shown.text);
        else
            view->setHtml(m_shown.text);
        // Laid out now, so that its pictures are read (and those refused known) before the window shows it.
        view->document()->size();
    }
    m_editor->setAcceptRichText(!plain);
    m_editor->document()->setModified(false);
    // The source without its mark: the mark is the program's.
    m_memo->setPlainText(m_shown.text);
    m_memo->document()->setModified(false);
    m_editing = m_edit->isChecked();
    m_views->setCurrentWidget(m_editing ? static_cast<QWidget*>(m_editor) : WebBrowser1);
    // A picture of the text that cannot be shown is not left blank without a word.
    QStringList refused = WebBrowser1->refused;
    for (const QString& why : std::as_const(m_editor->refused))
        if (!refused.contains(why))
            refused << why;
    if (!refused.isEmpty())
        ui::Dialogs::current().warning(refused.join(QStringLiteral("\r\n")) + QStringLiteral("\r\nDit beeld wordt niet getoond."));
}

void TDirLevEmailForm::EditRadioButtonClick()
{
    // The text as the note holds it, with what was typed in the view left, shown in the other.
    try {
        takeOverEdits();
    } catch (const kv::db::DbError& e) {
        ui::Dialogs::current().error(kv::db::userMessage(e));
    }
    loadText();
}

void TDirLevEmailForm::OkButtonClick()
{
    try {
        takeOverEdits();
        if (!m_preview->isChecked()) {
            m_preview->setChecked(true);
            loadText();
        }
        kv::db::Dataset& n = note();
        if (n.isEditing())
            n.post();
    } catch (const kv::db::DbError& e) {
        ui::Dialogs::current().error(kv::db::userMessage(e));
        return;
    }
    accept();
}

void TDirLevEmailForm::CancelButtonClick()
{
    // Every change made in this window is taken back (subject, text, buyer); a mail text made just before
    // the window opened stays.
    try {
        kv::db::Dataset& n = note();
        if (!n.isEditing())
            n.edit();
        SetDirectMailSubject(n, m_oldSubject);
        SetDirectMailText(n, m_oldMemo);
        SetDirectMailBuyer(n, m_oldBuyer);
    } catch (const kv::db::DbError& e) {
        ui::Dialogs::current().error(kv::db::userMessage(e));
    }
    reject();
}

void TDirLevEmailForm::PrintButtonClick()
{
    ui::Dialogs& dialogs = ui::Dialogs::current();
    // What is printed is what the note holds, as the note is now: the typed text goes in first, with its mark; a
    // made text is made again. Then its numbers name this document only.
    QList<qint64> notes;
    QList<core::DocumentNumber> numbers;
    try {
        takeOverEdits();
        const bool fits = m_host.MailTextFitsNote();
        loadText();
        if (!fits || !m_host.NoteNumberMayLeave())
            return;
        // An empty page is no document.
        if (m_shown.text.trimmed().isEmpty()) {
            dialogs.error(QStringLiteral("De e-mail tekst is leeg: er is geen nota/factuur om af te drukken.\r\n"
                                         "Maak eerst een nieuw e-mail bericht."));
            return;
        }
        if (m_shown.source && m_host.environment().connection) {
            db::Connection& connection = *m_host.environment().connection;
            const LeavingDocument document = DirectLeavingDocument(connection, *m_shown.source);
            if (!DocumentNumberMayLeave(connection, dialogs, note().value(QStringLiteral("ID")).toLongLong(),
                                        note().value(QStringLiteral("ABVOLGNR")).toString(), document))
                return;
            notes = m_shown.source->noteIds;
            numbers << document.number;
        }
    } catch (const kv::db::DbError& e) {
        dialogs.error(kv::db::userMessage(e));
        return;
    }
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The text as the window shows it, whole on the paper: fixed-width lines as lines.
    std::unique_ptr<QTextDocument> shown((m_editing ? m_editor->document() : WebBrowser1->document())->clone());
    if (m_shown.format == core::MailTextFormat::Text) {
        QTextOption lines = shown->defaultTextOption();
        lines.setWrapMode(QTextOption::NoWrap);
        shown->setDefaultTextOption(lines);
    }
    const ui::PrintTarget target = ui::printTargetOf(printer);
    report::ReportPrintOptions options;
    options.printer = target.queue;
    options.outputFile = target.file;
    options.copies = printer.copyCount();
    options.collate = printer.collateCopies();
    if (printer.duplex() == QPrinter::DuplexLongSide)
        options.duplex = report::ReportPrintOptions::Duplex::LongEdge;
    else if (printer.duplex() == QPrinter::DuplexShortSide)
        options.duplex = report::ReportPrintOptions::Duplex::ShortEdge;
    if (printer.printRange() == QPrinter::PageRange) {
        options.fromPage = printer.fromPage();
        options.toPage = printer.toPage();
    }
    try {
        print::PrinterSession session;
        report::printDocument(*shown, m_subject->text(), printer.pageLayout(), options, session);
    } catch (const print::PrintError& e) {
        dialogs.error(QStringLiteral("De tekst kon niet worden afgedrukt.\r\n%1").arg(e.message()));
        return;
    }
    m_host.DocumentLeft(core::DocumentExit::Printed, notes, numbers);
    // Annuleer takes back only what changes after this.
    m_oldSubject = note().value(QStringLiteral("EMAILSUBJECT"));
    m_oldMemo = note().value(QStringLiteral("EMAILMEMO"));
    m_oldBuyer = note().value(QStringLiteral("EANBUYER"));
}

void TDirLevEmailForm::KoperslijstClick()
{
    const auto& select = m_host.environment().selectBuyer;
    if (!select)
        return;
    kv::db::Dataset& n = note();
    const std::optional<QString> chosen = select(window(), n.value(QStringLiteral("EANBUYER")).toString());
    if (chosen && !chosen->isEmpty()) {
        if (!n.isEditing())
            n.edit();
        SetDirectMailBuyer(n, *chosen);
    }
    m_to->setText(n.value(QStringLiteral("KoperEmail")).toString());
}

} // namespace kv::supplynotes
