// A document of a note that left the program stays as it left: on every way out (printed, exported, mailed,
// put in the EAB outbox or sent by it) the note is kept with the mark of how it left and its number, whether
// the edit is then dropped with Annuleer, Escape or the title-bar close, for a new note, a stored note and an
// invoice over several notes.

#include "tests/supplynotes/directmail_fixture.h"

#include "core/dmod/listarchive.h"
#include "core/dmod/lists.h"
#include "core/notes/issuednumbers.h"
#include "core/notes/numbering.h"
#include "core/report/reportdesign.h"
#include "platform/mailhandoff.h"
#include "platform/print/printsession.h"
#include "platform/ui/reportpreview.h"
#include "supplynotes/ui/bvfabform.h"
#include "supplynotes/ui/dirlevemailform.h"
#include "supplynotes/ui/vbaabform.h"
#include "supplynotes/ui/vonabform.h"
#include "tests/support/windowsystem.h"
#include "toolkit/print/printset.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <tuple>

using namespace kv;
using kv::test::DirectLevMailTest;

namespace {

// An auction's note window whose print dialog sends every sheet to a file.
template <class Form>
class ToFile : public Form
{
public:
    ToFile(supplynotes::NoteEditorEnvironment env, QString file) : Form(std::move(env)), m_file(std::move(file)) {}

protected:
    bool ExecPrintDialog() override
    {
        this->m_printToFile = m_file;
        return true;
    }

private:
    QString m_file;
};

enum class Kind { New, Stored, Invoice };

const char* kindName(Kind k)
{
    return k == Kind::New ? "new note" : k == Kind::Stored ? "stored note" : "invoice of two notes";
}

// Where a mark stands in STATUS: position and character.
struct Mark
{
    int position = 0;
    char character = ' ';
};

class DocumentsLeftTest : public DirectLevMailTest
{
protected:
    void SetUp() override
    {
        DirectLevMailTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        if (qEnvironmentVariableIsEmpty("KV_TEST_DATA"))
            GTEST_SKIP() << "KV_TEST_DATA not set";
        print::registerPrintFontSubstitutes();
        printSystem.addPrinter(QStringLiteral("kvtest"), qEnvironmentVariable("KV_TEST_DATA") + QStringLiteral("/kvtest.ppd"));
        printer.selectPrinter(QStringLiteral("kvtest"));
        for (const char* copy : {"PrintCopyFH", "PrintBBCopyFH", "ExtraCopyVRM"})
            delivery.setValue(QLatin1String(copy), false);
        delivery.setValue(QStringLiteral("ConfimPrintVolgwgns"), false);
        // A stored note of the list: new notes continue from its number.
        addNote(0, QStringLiteral("300013"), 0);
        conn.commitRetaining();
        ui::TJQPreviewForm::setFileChooser([this](QWidget*, const QString&, const QStringList&) {
            return std::optional<std::pair<QString, int>>({file(QStringLiteral("export.pdf")), 0});
        });
        platform::setMailProgramStarter([this](const QString&, const QStringList& arguments) {
            handedToMailProgram << arguments.join(u' ');
            return true;
        });
        core::reports::SetDesktopOpener([](const QUrl&) { return true; });
    }

    void TearDown() override
    {
        ui::TJQPreviewForm::setFileChooser({});
        platform::setMailProgramStarter({});
        core::reports::SetDesktopOpener({});
        DirectLevMailTest::TearDown();
    }

    QString file(const QString& name) { return m_dir.filePath(QString::number(++m_files) + name); }

    // A stored direct note of the buyer, 2 x 25 at 0.065, with the costs of priceNewNote; its ID.
    qint64 storedDirectNote()
    {
        const QString number = QStringLiteral("2000%1").arg(++m_stored, 2, 10, QLatin1Char('0'));
        const qint64 id = conn.scalar(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, "
                                                     "SELLDATE, ABTYPE, EANBUYER, FUSTPRIJS, ARBEIDSPRIJS, BTWPERC, FUSTBTWPERC, "
                                                     "ARBEIDBTWPERC, OVERIGBTWPERC, VAKHEFPERC) VALUES (:L, 12, :N, 0, "
                                                     "'2026-03-01', 0, 8712345678906, 8.5, 0.015, 9, 21, 21, 21, 0.5) RETURNING ID"),
                                      {{QStringLiteral("L"), listId}, {QStringLiteral("N"), number}})
                              .toLongLong();
        conn.execute(QStringLiteral("INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCODE, FUSTCOUNT, AANTALPERFUST, "
                                    "BBPRIJS, PARTIJPRIJS) VALUES (:A, 1, 100, 575, 2, 25, 0.065, 3.25)"),
                     {{QStringLiteral("A"), id}});
        conn.commitRetaining();
        return id;
    }

    // The direct window on the note of the kind; for an invoice the other note of the buyer in otherNote.
    void openDirect(Kind kind)
    {
        otherNote = 0;
        // The template the design button copied for editing would make every document ask for its template.
        QDir(m_dir.filePath(QStringLiteral("reports"))).removeRecursively();
        if (kind == Kind::Stored) {
            openDirectWindow(storedDirectNote());
        } else {
            if (kind == Kind::Invoice)
                otherNote = storedDirectNote();
            openDirectWindow();
            priceNewNote();
        }
        // Priced as the document shows it.
        setPartij("BBPRIJS", 0.1235);
        mod->tbEditAVpartijen().post();
        click("CalcBtn");
    }

    // The print dialog when it shows: the notes of the document chosen, then its button clicked; step runs on
    // the preview that shows, which is then closed with the dialog.
    void inPreview(const char* button, std::function<void(ui::TJQPreviewForm&)> step)
    {
        whenModalShows<supplynotes::TDirLevPrintDlgForm>([this, button, step](supplynotes::TDirLevPrintDlgForm* dialog) {
            auto* grid = dialog->findChild<QTreeWidget*>(QStringLiteral("NotasGrid"));
            if (otherNote != 0)
                grid->selectAll();
            typeInvoiceNumber(dialog);
            dialog->findChild<QAbstractButton*>(QLatin1String(button))->click();
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* preview = qobject_cast<ui::TJQPreviewForm*>(w);
                if (preview && preview->isVisible()) {
                    step(*preview);
                    preview->close();
                }
            }
            dialog->reject();
        });
    }

    static void clickTool(ui::TJQPreviewForm& preview, const char* name)
    {
        preview.findChild<QToolButton*>(QLatin1String(name))->click();
    }

    void printFromPreview(ui::TJQPreviewForm& preview)
    {
        preview.printer().setOutputFileName(file(QStringLiteral("printed.pdf")));
        clickTool(preview, "Print");
    }

    // A made invoice text for the EAB mailbox, of the document's notes.
    void makeInvoiceText()
    {
        ASSERT_TRUE(tryInvoiceText()) << dialogs.allTexts().join(u'|').toStdString();
    }

    // The same; false when no text was made.
    bool tryInvoiceText()
    {
        chooseEmailMethod(0);
        whenModalShows<supplynotes::TDirLevPrintDlgForm>([this](supplynotes::TDirLevPrintDlgForm* dialog) {
            if (otherNote != 0)
                dialog->findChild<QTreeWidget*>(QStringLiteral("NotasGrid"))->selectAll();
            typeInvoiceNumber(dialog);
            dialog->findChild<QAbstractButton*>(QLatin1String(documentButton))->click();
        });
        return direct().MakeMailText();
    }

    // The invoice number the user types in the print dialog, when one is set.
    void typeInvoiceNumber(supplynotes::TDirLevPrintDlgForm* dialog)
    {
        if (typedInvoiceNumber.isEmpty())
            return;
        auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("FactuurnrEdit"));
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, typedInvoiceNumber);
    }

    void sendAs(int kind)
    {
        ASSERT_TRUE(trySend(kind)) << dialogs.allTexts().join(u'|').toStdString();
    }

    // The same; false when the mail program was not handed the mail.
    bool trySend(int kind)
    {
        recordingMailer(0);
        chooseEmailMethod(1);
        form->findChild<QGroupBox*>(QStringLiteral("Emailformat"))->findChildren<QRadioButton*>().at(kind)->click();
        whenModalShows<supplynotes::TDirLevPrintDlgForm>([this](supplynotes::TDirLevPrintDlgForm* dialog) {
            if (otherNote != 0)
                dialog->findChild<QTreeWidget*>(QStringLiteral("NotasGrid"))->selectAll();
            typeInvoiceNumber(dialog);
            dialog->findChild<QAbstractButton*>(QLatin1String(documentButton))->click();
        });
        click("EABoutboxBtn");
        return !recordedMailto().isEmpty();
    }

    // The mail-text window's "Print" into a file, then the window closed; false when nothing was printed.
    bool printMailText()
    {
        mailTextPrint = file(QStringLiteral("mailtext.pdf"));
        whenModalShows<supplynotes::TDirLevEmailForm>([this](supplynotes::TDirLevEmailForm* window) {
            whenModalShows<QPrintDialog>([this](QPrintDialog* dialog) {
                // Printed into a file, past the dialog's own choice of printer.
                dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
                dialog->printer()->setOutputFileName(mailTextPrint);
                dialog->QDialog::done(QDialog::Accepted);
            });
            window->findChild<QPushButton*>(QStringLiteral("PrintButton"))->click();
            window->findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
        });
        click("EditMailTextBtn");
        return QFile::exists(mailTextPrint);
    }

    // An auction's note window (1 FH Aalsmeer, 3 FloraHolland, 4 Plantion) on a new note or a stored one (the
    // note existing of the current list when given), every sheet it prints to a file.
    void openAuction(int veiling, Kind kind, std::optional<qint64> existing = std::nullopt)
    {
        std::optional<qint64> stored = existing;
        if (kind == Kind::Stored && !existing) {
            stored = addNote(veiling, QStringLiteral("7%1").arg(++m_stored, 4, 10, QLatin1Char('0')), 1, kFust, 10);
            conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET AANVOERDERNR = 12, VEILVESTNR = 2, VEILGROEPNR = '7', QCODE = 'A1', "
                                        "KARNRS = '12345' WHERE ID = :ID"),
                         {{QStringLiteral("ID"), *stored}});
            conn.commitRetaining();
        }
        mod->setCurrentVeilingNr(veiling);
        supplynotes::NoteEditorEnvironment env = environment();
        env.printer = &printer;
        env.setupAVBPrinter = [](int, bool& showDialog) { showDialog = true; };
        sheets = file(QStringLiteral("sheet.pdf"));
        if (veiling == 1)
            form = std::make_unique<ToFile<supplynotes::TVBAabform>>(std::move(env), sheets);
        else if (veiling == 3)
            form = std::make_unique<ToFile<supplynotes::TBVFabform>>(std::move(env), sheets);
        else
            form = std::make_unique<ToFile<supplynotes::TVONabform>>(std::move(env), sheets);
        mod->setNoteWindow(form.get());
        form->ReadOptions();
        if (stored) {
            mod->tbListAVbrieven().refresh();
            ASSERT_TRUE(mod->tbListAVbrieven().locate({QStringLiteral("ID")}, {*stored}));
            mod->BeginEditSession(true);
        } else {
            mod->setEditingExisting(false);
            ASSERT_TRUE(mod->NewAVB());
        }
        form->show();
        if (!stored) {
            // Numbers of their own: the auctions' numbers share one key with the supplier number.
            setNote("ABVOLGNR", QStringLiteral("9%1%2").arg(veiling).arg(++m_stored, 4, 10, QLatin1Char('0')));
            fillValid(veiling);
            mod->tbEditAVpartijen().post();
        }
        setNote("OPM", QStringLiteral("zoals verzonden"));
        // A sale still to come: the outbox asks nothing.
        setNote("SELLDATE", QDate::currentDate().addDays(1));
    }

    QString storedStatus(const QString& number)
    {
        return sql(QStringLiteral("SELECT STATUS FROM AVBRIEVEN WHERE ABVOLGNR = :N AND AANVOERDERNR = 12"),
                   {{QStringLiteral("N"), number}})
            .toString()
            .leftJustified(10);
    }

    qint64 otherNote = 0;
    const char* documentButton = "PrintFactuurBtn"; // the document the mail ways send
    QString typedInvoiceNumber;
    QString number; // the note's
    QString sheets; // where an auction's window prints
    QString mailTextPrint;
    QStringList handedToMailProgram;
    toolkit::PpdFilePrintSystem printSystem;
    toolkit::PrinterObject printer{printSystem};
    int m_files = 0;
    int m_stored = 0;
};

struct Path
{
    const char* name;
    int veiling;                // the note window: 0 direct delivery, else the auction's
    std::function<void()> leave; // the document leaves
    QList<Mark> marks;          // what the note's STATUS shows of it
    QList<Mark> otherMarks;     // and that of the invoice's other note
    bool invoice = true;        // the document can be an invoice of several notes
    bool mailServers = false;   // it needs the loopback mail servers
};

TEST_F(DocumentsLeftTest, ANoteWhoseDocumentLeftIsKeptAsItLeftWithItsMarkAndNumber)
{
    conn.execute(QStringLiteral("UPDATE EANCOMNRS SET EMAIL_EKT = 'ekt@y.nl' WHERE EAN = 8712345678906"));
    conn.commitRetaining();
    mod->tbEANkopersLU().refresh();
    if (servers.available())
        m_serversHeld.emplace(servers.maildir);
    const Mark printed{1, '1'}, sent{2, '2'}, inOutbox{2, '1'}, ektQueued{7, '1'};
    const auto viaPreview = [this](const char* document, std::function<void(ui::TJQPreviewForm&)> step) {
        return [this, document, step] {
            inPreview(document, step);
            click("PrintBtn");
        };
    };
    const auto print = [this](ui::TJQPreviewForm& p) { printFromPreview(p); };
    const auto send = [this](int kind) { return [this, kind] { sendAs(kind); }; };
    const auto onPaper = [this] {
        click("PrintBtn");
        ASSERT_TRUE(QFile::exists(sheets)) << dialogs.allTexts().join(u'|').toStdString();
    };
    const QList<Path> paths = {
        {"print preview: Print", 0, viaPreview("PrintFactuurBtn", print), {printed}, {printed}},
        {"print preview: Exporteer", 0, viaPreview("PrintLevNotaBtn", [](ui::TJQPreviewForm& p) { clickTool(p, "SaveReport"); }),
         {printed}, {printed}},
        {"print preview: Kopie", 0,
         [this, viaPreview] {
             QGuiApplication::clipboard()->clear();
             viaPreview("PrintFactuurBtn", [](ui::TJQPreviewForm& p) { clickTool(p, "CopyButton"); })();
             ASSERT_FALSE(QGuiApplication::clipboard()->image().isNull());
         },
         {printed}, {printed}},
        {"print preview: E-mail", 0,
         [this, viaPreview] {
             handedToMailProgram.clear();
             viaPreview("PrintFactuurBtn", [](ui::TJQPreviewForm& p) { clickTool(p, "EmailBtn"); })();
             ASSERT_EQ(handedToMailProgram.size(), 1);
         },
         {printed, sent}, {printed, sent}},
        {"report design preview: Print", 0, viaPreview("EditfrFactuurReportBitButton", print), {printed}, {printed}},
        {"mail program: PDF", 0, send(0), {sent}, {sent}},
        {"mail program: RTF", 0, send(1), {sent}, {sent}},
        {"mail program: HTML", 0, send(2), {sent}, {sent}},
        {"mail program: MS Excel", 0, send(3), {sent}, {sent}},
        {"mail program: text in the mail", 0, send(4), {sent}, {sent}},
        {"Naar Postbus", 0,
         [this] {
             makeInvoiceText();
             click("EABoutboxBtn");
         },
         {inOutbox}, {}},
        {"sent by the EAB mailbox", 0,
         [this] {
             makeInvoiceText();
             click("EABoutboxBtn");
             click("OKBtn");
             ASSERT_FALSE(form->isVisible()) << dialogs.allTexts().join(u'|').toStdString();
             endEdit();
             const qint64 id = sql(QStringLiteral("SELECT ID FROM AVBRIEVEN WHERE ABVOLGNR = :N AND AANVOERDERNR = 12"),
                                   {{QStringLiteral("N"), number}})
                                   .toLongLong();
             servers.clear();
             // The notes of the earlier ways out wait there too.
             ASSERT_FALSE(sendOutbox().isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
             // The note as it was sent, opened again.
             openDirectWindow(id);
         },
         {sent}, {}, true, true},
        {"EKT naar postbus", 0, [this] { click("EKTsendBitBtn"); }, {ektQueued}, {}, false},
        {"mail text window: Print", 0,
         [this] {
             makeInvoiceText();
             ASSERT_TRUE(printMailText()) << dialogs.allTexts().join(u'|').toStdString();
         },
         {printed}, {printed}},
        {"FH Aalsmeer note on paper", 1, onPaper, {printed}, {}, false},
        {"FloraHolland note on paper", 3, onPaper, {printed}, {}, false},
        {"Plantion note on paper", 4, onPaper, {printed}, {}, false},
        {"FloraHolland note: Naar Postbus", 3, [this] { click("EABoutboxBtn"); }, {inOutbox}, {}, false},
    };
    const struct
    {
        const char* name;
        std::function<void()> discard;
    } discards[] = {
        {"Annuleer", [this] { click("CancelBtn"); }},
        {"Escape", [this] { QTest::keyClick(form.get(), Qt::Key_Escape); }},
        {"title-bar close", [this] { test::closeAsUser(form.get()); }},
    };
    QStringList kept;
    QMap<int, QStringList> keptOf; // by auction
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        for (const Kind kind : {Kind::New, Kind::Stored, Kind::Invoice}) {
            if (kind == Kind::Invoice && (!path.invoice || path.veiling != 0))
                continue;
            if (path.mailServers && !servers.available())
                continue; // scripts/run-tests.sh starts them
            SCOPED_TRACE(kindName(kind));
            for (const auto& discard : discards) {
                SCOPED_TRACE(discard.name);
                dialogs.clear();
                if (path.veiling == 0)
                    openDirect(kind);
                else
                    openAuction(path.veiling, kind);
                if (HasFatalFailure())
                    return;
                number = mod->tbEditAVbrieven().value(QStringLiteral("ABVOLGNR")).toString();
                const int fustStock = stock();
                path.leave();
                if (HasFatalFailure())
                    return;
                const QString price = mod->tbEditAVpartijen().value(QStringLiteral("PARTIJPRIJS")).toString();
                // Changed after it left, then the edit is dropped.
                setPartij("FUSTCOUNT", 3);
                setPartij("BBPRIJS", 0.5);
                mod->tbEditAVpartijen().post();
                setNote("OPM", QStringLiteral("na het verzenden"));
                discard.discard();
                ASSERT_FALSE(form->isVisible()) << dialogs.allTexts().join(u'|').toStdString();
                endEdit();
                EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();

                // Kept with its number and the mark of how it left, as it left.
                const QString status = storedStatus(number);
                for (const Mark& m : path.marks)
                    EXPECT_EQ(status.at(m.position - 1), QLatin1Char(m.character)) << number.toStdString() << " [" << status.toStdString() << "]";
                const db::Params n{{QStringLiteral("N"), number}};
                EXPECT_EQ(sql(QStringLiteral("SELECT P.PARTIJPRIJS FROM AVPARTIJEN P JOIN AVBRIEVEN A ON A.ID = P.IDAVB "
                                             "WHERE A.ABVOLGNR = :N AND A.AANVOERDERNR = 12"), n).toString(), price);
                EXPECT_NE(sql(QStringLiteral("SELECT OPM FROM AVBRIEVEN WHERE ABVOLGNR = :N AND AANVOERDERNR = 12"), n).toString(),
                          QStringLiteral("na het verzenden"));
                if (kind != Kind::Stored) {
                    // Its containers left the stock as OK takes them, once.
                    EXPECT_EQ(stock(), fustStock - (path.veiling == 0 ? 4 : 10)) << number.toStdString();
                    EXPECT_FALSE(kept.contains(number)) << number.toStdString();
                    kept << number;
                    keptOf[path.veiling] << number;
                }
                if (kind == Kind::Invoice) {
                    const QString other = sql(QStringLiteral("SELECT STATUS FROM AVBRIEVEN WHERE ID = :ID"),
                                              {{QStringLiteral("ID"), otherNote}})
                                              .toString()
                                              .leftJustified(10);
                    for (const Mark& m : path.otherMarks)
                        EXPECT_EQ(other.at(m.position - 1), QLatin1Char(m.character)) << other.toStdString();
                    if (path.otherMarks.isEmpty())
                        EXPECT_EQ(other.trimmed(), QString()) << other.toStdString();
                }
            }
        }
    }
    // No kept number is given to a new note.
    mod->setCurrentVeilingNr(0);
    const std::optional<QString> next = mod->NextAVBvolgnr();
    ASSERT_TRUE(next);
    EXPECT_FALSE(kept.contains(*next)) << next->toStdString();

    // Nor in another list, whose newest note of the auction holds the number just before a kept one.
    for (auto it = keptOf.cbegin(); it != keptOf.cend(); ++it) {
        const int veiling = it.key();
        SCOPED_TRACE(veiling);
        const qint64 other = conn.scalar(QStringLiteral("INSERT INTO AVBLISTMASTER (LISTDESCR) VALUES (:N) RETURNING ID"),
                                         {{QStringLiteral("N"), QStringLiteral("Verder %1").arg(veiling)}})
                                 .toLongLong();
        const QString before = core::IncAVBvolgnr(it.value().first(), veiling, -1);
        conn.execute(QStringLiteral("INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, SELLDATE, ABTYPE) "
                                    "VALUES (:L, 12, :N, :V, CURRENT_DATE, 0)"),
                     {{QStringLiteral("L"), other}, {QStringLiteral("N"), before}, {QStringLiteral("V"), veiling}});
        conn.commitRetaining();
        lists->refresh();
        ASSERT_TRUE(lists->locate({QStringLiteral("ID")}, {other}));
        mod->setCurrentVeilingNr(veiling);
        const std::optional<QString> there = mod->NextAVBvolgnr();
        ASSERT_TRUE(there);
        EXPECT_FALSE(kept.contains(*there)) << before.toStdString() << " -> " << there->toStdString();
    }
}

// Every number on a document that left names that document only, however the number reached it: typed in the note
// (a deleted note's number, or over the number of a note whose document left), typed in the print dialog (another
// note's invoice number), or the same number sent again with other amounts; on every way out.
TEST_F(DocumentsLeftTest, ANumberOnADocumentThatLeftNamesThatDocumentOnly)
{
    // The note that keeps a number of a document and the total it showed ("71 6.67"); empty when none.
    const auto issued = [this](const QString& n) {
        try {
            return sql(QStringLiteral("SELECT COALESCE(IDAVB, 0) || ' ' || COALESCE(CAST(BEDRAG AS NUMERIC(15, 2)), '-') "
                                      "FROM UITGEGEVENAVBNRS WHERE JQVEILINGNR = 0 AND ABVOLGNR = :N"),
                       {{QStringLiteral("N"), n}})
                .toString();
        } catch (const db::DbError& e) {
            ADD_FAILURE() << e.message().toStdString();
            return QStringLiteral("?");
        }
    };
    // The note's total as its documents show it, as a question names it.
    const auto total = [this] {
        const Money shown = supplynotes::DirectDocumentAmountsOf(supplynotes::ReadDirectNoteValues(mod->tbEditAVbrieven()),
                                                                 direct().totals())
                                .total;
        return QStringLiteral("\u20ac ") + QLocale(QLocale::Dutch).toString(double(shown.roundedTo(2)) / 100, 'f', 2);
    };
    // Printed from the preview into a file.
    const auto printOnce = [this] {
        const QString out = file(QStringLiteral("printed.pdf"));
        inPreview("PrintFactuurBtn", [out](ui::TJQPreviewForm& p) {
            p.printer().setOutputFileName(out);
            clickTool(p, "Print");
        });
        click("PrintBtn");
        return QFile::exists(out);
    };
    const struct
    {
        const char* name;
        std::function<bool()> leave; // the document leaves that way; whether it did
    } ways[] = {
        {"print preview: Print", printOnce},
        {"print preview: Kopie",
         [this] {
             QGuiApplication::clipboard()->clear();
             inPreview("PrintFactuurBtn", [](ui::TJQPreviewForm& p) { clickTool(p, "CopyButton"); });
             click("PrintBtn");
             return !QGuiApplication::clipboard()->image().isNull();
         }},
        {"mail program", [this] { return trySend(0); }},
        {"Naar Postbus",
         [this] {
             if (!tryInvoiceText())
                 return false;
             click("EABoutboxBtn");
             return storedStatus(number).at(1) == u'1';
         }},
        {"mail text window: Print", [this] { return tryInvoiceText() && printMailText(); }},
    };

    // A note whose document left, deleted: its number stays taken.
    const qint64 deleted = storedDirectNote();
    const QString deletedNumber = sql(QStringLiteral("SELECT ABVOLGNR FROM AVBRIEVEN WHERE ID = :ID"), {{QStringLiteral("ID"), deleted}}).toString();
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET STATUS = '1' WHERE ID = :ID"), {{QStringLiteral("ID"), deleted}});
    conn.commitRetaining();
    mod->tbListAVbrieven().refresh();
    ASSERT_TRUE(mod->tbListAVbrieven().locate({QStringLiteral("ID")}, {deleted}));
    ASSERT_TRUE(mod->DeleteRecord(mod->tbListAVbrieven()));
    conn.commitRetaining();

    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        typedInvoiceNumber.clear();

        // Typed in the note: a deleted note's number. Refused as a number another note holds is, on the way out
        // and on OK; nothing leaves and nothing keeps it.
        {
            SCOPED_TRACE("a deleted note's number typed in the note");
            dialogs.clear();
            openDirect(Kind::New);
            setNote("ABVOLGNR", deletedNumber);
            number = deletedNumber;
            EXPECT_FALSE(way.leave());
            EXPECT_TRUE(dialogs.anyContains(QStringLiteral("Error AVB 8\r\n\r\nAanvoerbriefnummer ") + deletedNumber))
                << dialogs.allTexts().join(u'|').toStdString();
            click("OKBtn");
            EXPECT_TRUE(form->isVisible());
            click("CancelBtn");
            endEdit();
            EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN WHERE ABVOLGNR = :N"), {{QStringLiteral("N"), deletedNumber}})
                          .toInt(),
                      0);
        }
        if (HasFatalFailure())
            return;

        // Typed over the number of a note whose document left: it stays on the note.
        {
            SCOPED_TRACE("typed over the number of a note whose document left");
            dialogs.clear();
            openDirect(Kind::Stored);
            number = mod->tbEditAVbrieven().value(QStringLiteral("ABVOLGNR")).toString();
            ASSERT_TRUE(printOnce()) << dialogs.allTexts().join(u'|').toStdString();
            const QString other = QStringLiteral("299%1").arg(m_stored, 3, 10, QLatin1Char('0'));
            setNote("ABVOLGNR", other);
            dialogs.clear();
            EXPECT_FALSE(way.leave());
            EXPECT_TRUE(dialogs.anyContains(QStringLiteral("Het Aanvoerbriefnummer %1 staat op dat document en blijft bij deze "
                                                           "aanvoerbrief").arg(number)))
                << dialogs.allTexts().join(u'|').toStdString();
            click("OKBtn");
            EXPECT_TRUE(form->isVisible());
            click("CancelBtn");
            endEdit();
            EXPECT_EQ(storedStatus(number).at(0), u'1');
            EXPECT_TRUE(issued(other).isEmpty()) << issued(other).toStdString();
        }
        if (HasFatalFailure())
            return;

        // Typed in the print dialog: another note's invoice number. It is this note's from then on; that note's
        // invoice may not take it.
        {
            SCOPED_TRACE("another note's invoice number typed in the print dialog");
            dialogs.clear();
            const qint64 firstId = storedDirectNote();
            const qint64 secondId = storedDirectNote();
            const auto numberOf = [this](qint64 id) {
                return sql(QStringLiteral("SELECT ABVOLGNR FROM AVBRIEVEN WHERE ID = :ID"), {{QStringLiteral("ID"), id}}).toString();
            };
            const QString first = numberOf(firstId);
            const QString second = numberOf(secondId);
            openDirectWindow(firstId);
            number = first;
            click("CalcBtn");
            typedInvoiceNumber = second + u'F';
            ASSERT_TRUE(way.leave()) << dialogs.allTexts().join(u'|').toStdString();
            click("OKBtn");
            endEdit();
            EXPECT_EQ(issued(second + u'F').section(u' ', 0, 0), QString::number(firstId));

            dialogs.clear();
            openDirectWindow(secondId);
            number = second;
            click("CalcBtn");
            // Not offered to that note's invoice, and refused when typed.
            QString offered;
            whenModalShows<supplynotes::TDirLevPrintDlgForm>([&offered](supplynotes::TDirLevPrintDlgForm* dialog) {
                offered = dialog->findChild<QLineEdit*>(QStringLiteral("FactuurnrEdit"))->text();
                dialog->reject();
            });
            click("PrintBtn");
            EXPECT_EQ(offered, second + QStringLiteral("F2"));
            typedInvoiceNumber = second + u'F';
            EXPECT_FALSE(way.leave());
            EXPECT_TRUE(dialogs.anyContains(QStringLiteral("Het Factuurnummer %1F staat al op een document van aanvoerbrief %2")
                                                .arg(second, first)))
                << dialogs.allTexts().join(u'|').toStdString();
            click("CancelBtn");
            endEdit();
            EXPECT_EQ(storedStatus(second).trimmed(), QString());
            typedInvoiceNumber.clear();
        }
        if (HasFatalFailure())
            return;

        // Sent again with other amounts: asked, naming both totals. "Nee": nothing leaves; "Ja": it leaves, and
        // the record follows what left.
        {
            SCOPED_TRACE("sent again with other amounts");
            dialogs.clear();
            openDirect(Kind::Stored);
            number = mod->tbEditAVbrieven().value(QStringLiteral("ABVOLGNR")).toString();
            ASSERT_TRUE(printOnce()) << dialogs.allTexts().join(u'|').toStdString();
            const QString before = total();
            EXPECT_TRUE(issued(number + u'F').endsWith(QString(before).remove(QStringLiteral("\u20ac ")).replace(u',', u'.')))
                << issued(number + u'F').toStdString() << " " << before.toStdString();
            setPartij("BBPRIJS", 0.2);
            mod->tbEditAVpartijen().post();
            click("CalcBtn");
            const QString now = total();
            ASSERT_NE(now, before);
            for (const ui::Button answer : {ui::Button::No, ui::Button::Yes}) {
                dialogs.clear();
                dialogs.expect(ui::Button::Yes | ui::Button::No, answer,
                               QStringLiteral("Factuur %1F heeft het programma al verlaten met een totaal van %2.\r\nNu is het "
                                              "totaal %3.")
                                   .arg(number, before, now));
                EXPECT_EQ(way.leave(), answer == ui::Button::Yes) << (answer == ui::Button::Yes ? "Ja" : "Nee");
                dialogs.verifyDone();
            }
            EXPECT_TRUE(issued(number + u'F').endsWith(QString(now).remove(QStringLiteral("\u20ac ")).replace(u',', u'.')))
                << issued(number + u'F').toStdString() << " " << now.toStdString();
            click("CancelBtn");
            endEdit();
        }
        if (HasFatalFailure())
            return;
    }

    // A number typed for a delivery note is never given to a new note, nor typed for one.
    dialogs.clear();
    openDirect(Kind::Stored);
    mod->setCurrentVeilingNr(0);
    const std::optional<QString> next = mod->NextAVBvolgnr();
    ASSERT_TRUE(next && !next->isEmpty());
    const QString out = file(QStringLiteral("levnota.pdf"));
    whenModalShows<supplynotes::TDirLevPrintDlgForm>([&](supplynotes::TDirLevPrintDlgForm* dialog) {
        auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("LevnotanrEdit"));
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, *next);
        dialog->findChild<QAbstractButton*>(QStringLiteral("PrintLevNotaBtn"))->click();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* preview = qobject_cast<ui::TJQPreviewForm*>(w); preview && preview->isVisible()) {
                preview->printer().setOutputFileName(out);
                clickTool(*preview, "Print");
                preview->close();
            }
        dialog->reject();
    });
    click("PrintBtn");
    ASSERT_TRUE(QFile::exists(out)) << dialogs.allTexts().join(u'|').toStdString();
    click("OKBtn");
    endEdit();
    const std::optional<QString> given = mod->NextAVBvolgnr();
    ASSERT_TRUE(given);
    EXPECT_NE(*given, *next);
    dialogs.clear();
    openDirect(Kind::New);
    setNote("ABVOLGNR", *next);
    click("OKBtn");
    EXPECT_TRUE(dialogs.anyContains(QStringLiteral("Error AVB 8\r\n\r\nAanvoerbriefnummer ") + *next))
        << dialogs.allTexts().join(u'|').toStdString();
    click("CancelBtn");
    endEdit();
}

// A direct note's two documents, its delivery note and its invoice, each keep a number of their own: the note's own
// number is its delivery note's, and a number one of them took is refused for the other, typed in the print dialog,
// on every way out; nothing leaves and nothing is recorded.
TEST_F(DocumentsLeftTest, ADirectNotesDeliveryNoteAndInvoiceNeverShareANumber)
{
    // The document of the button leaves by the preview's Print, with the number typed in its box; whether it did.
    const auto printWith = [this](const char* button, const char* box, const QString& typed) {
        const QString out = file(QStringLiteral("printed.pdf"));
        whenModalShows<supplynotes::TDirLevPrintDlgForm>([&](supplynotes::TDirLevPrintDlgForm* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>(QLatin1String(box));
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, typed);
            dialog->findChild<QAbstractButton*>(QLatin1String(button))->click();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* preview = qobject_cast<ui::TJQPreviewForm*>(w); preview && preview->isVisible()) {
                    preview->printer().setOutputFileName(out);
                    clickTool(*preview, "Print");
                    preview->close();
                }
            dialog->reject();
        });
        click("PrintBtn");
        return QFile::exists(out);
    };
    const auto recorded = [this](const QString& n) {
        return sql(QStringLiteral("SELECT COUNT(*) FROM UITGEGEVENAVBNRS WHERE JQVEILINGNR = 0 AND ABVOLGNR = :N"),
                   {{QStringLiteral("N"), n}})
            .toInt();
    };
    // The invoice's number typed, leaving by each way an invoice leaves.
    const struct
    {
        const char* name;
        std::function<bool(const QString&)> leave;
    } invoiceWays[] = {
        {"print preview: Print", [&](const QString& n) { return printWith("PrintFactuurBtn", "FactuurnrEdit", n); }},
        {"mail program", [this](const QString& n) {
             typedInvoiceNumber = n;
             return trySend(0);
         }},
        {"Naar Postbus", [this](const QString& n) {
             typedInvoiceNumber = n;
             if (!tryInvoiceText())
                 return false;
             click("EABoutboxBtn");
             return storedStatus(number).at(1) == u'1';
         }},
    };
    const struct
    {
        const char* name;
        std::function<void()> before;  // what left first
        const char* box;               // the box the number is typed in
        std::function<QString()> typed;
        std::function<QString()> refusal;
    } cases[] = {
        {"the note's own number as Factuurnummer", [] {}, "FactuurnrEdit", [this] { return number; },
         [this] { return QStringLiteral("Het Factuurnummer %1 is het nummer van aanvoerbrief %1 en van zijn Leveringsnota").arg(number); }},
        {"the number the note's delivery note took as Factuurnummer",
         [&] { ASSERT_TRUE(printWith("PrintLevNotaBtn", "LevnotanrEdit", QStringLiteral("L") + number)) << dialogs.allTexts().join(u'|').toStdString(); },
         "FactuurnrEdit", [this] { return QStringLiteral("L") + number; },
         [this] { return QStringLiteral("Het Factuurnummer L%1 staat al op de Leveringsnota van aanvoerbrief %1").arg(number); }},
        {"the number the note's invoice took as Leveringsnotanummer",
         [&] { ASSERT_TRUE(printWith("PrintFactuurBtn", "FactuurnrEdit", number + u'F')) << dialogs.allTexts().join(u'|').toStdString(); },
         "LevnotanrEdit", [this] { return number + u'F'; },
         [this] { return QStringLiteral("Het Leveringsnotanummer %1F staat al op de Factuur van aanvoerbrief %1").arg(number); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& way : invoiceWays) {
            // A delivery note's number typed leaves by the preview only.
            const bool deliveryNote = QLatin1String(c.box) == QLatin1String("LevnotanrEdit");
            if (deliveryNote && &way != &invoiceWays[0])
                continue;
            SCOPED_TRACE(way.name);
            typedInvoiceNumber.clear();
            dialogs.clear();
            openDirect(Kind::Stored);
            number = mod->tbEditAVbrieven().value(QStringLiteral("ABVOLGNR")).toString();
            c.before();
            if (HasFatalFailure())
                return;
            const QString status = storedStatus(number);
            const QString typed = c.typed();
            const int before = recorded(typed);
            dialogs.clear();
            const bool left = deliveryNote ? printWith("PrintLevNotaBtn", "LevnotanrEdit", typed)
                                  : way.leave(typed);
            EXPECT_FALSE(left);
            EXPECT_TRUE(dialogs.anyContains(c.refusal())) << dialogs.allTexts().join(u'|').toStdString();
            EXPECT_EQ(recorded(typed), before);
            EXPECT_EQ(storedStatus(number), status);
            click("CancelBtn");
            endEdit();
        }
    }

    // The number the invoice would be offered, taken by the delivery note: the next free one is offered.
    dialogs.clear();
    openDirect(Kind::Stored);
    number = mod->tbEditAVbrieven().value(QStringLiteral("ABVOLGNR")).toString();
    ASSERT_TRUE(printWith("PrintLevNotaBtn", "LevnotanrEdit", number + u'F')) << dialogs.allTexts().join(u'|').toStdString();
    QString offered;
    whenModalShows<supplynotes::TDirLevPrintDlgForm>([&offered](supplynotes::TDirLevPrintDlgForm* dialog) {
        offered = dialog->findChild<QLineEdit*>(QStringLiteral("FactuurnrEdit"))->text();
        dialog->reject();
    });
    click("PrintBtn");
    EXPECT_EQ(offered, number + QStringLiteral("F2"));
    click("CancelBtn");
    endEdit();

    // A Factuurnummer as long as its box takes, longer than a note's number can be: it leaves and is recorded.
    int k = 0;
    for (const auto& way : invoiceWays) {
        SCOPED_TRACE(way.name);
        typedInvoiceNumber.clear();
        dialogs.clear();
        openDirect(Kind::Stored);
        number = mod->tbEditAVbrieven().value(QStringLiteral("ABVOLGNR")).toString();
        const QString typed = QStringLiteral("FACT2026-0000000000%1").arg(++k);
        EXPECT_TRUE(way.leave(typed)) << dialogs.allTexts().join(u'|').toStdString();
        EXPECT_EQ(recorded(typed), 1) << dialogs.allTexts().join(u'|').toStdString();
        click("CancelBtn");
        endEdit();
    }
}

// The EAB mailbox's send loop sends a direct note's document under its number only with the total it left with, or
// after the user's yes to the question naming both totals: "Nee" keeps the note in the outbox as it was, and the
// record of the number keeps the total that left.
TEST_F(DocumentsLeftTest, TheSendLoopAsksBeforeADocumentLeavesAgainWithAnotherTotal)
{
    useMailServers();
    if (HasFatalFailure() || IsSkipped())
        return;
    const auto recordedTotal = [this](const QString& n) {
        return sql(QStringLiteral("SELECT CAST(BEDRAG AS NUMERIC(15, 2)) FROM UITGEGEVENAVBNRS WHERE JQVEILINGNR = 0 AND ABVOLGNR = :N"),
                   {{QStringLiteral("N"), n}})
            .toString();
    };
    const auto euro = [](const QString& amount) {
        return QStringLiteral("\u20ac ") + QString(amount).replace(u'.', u',');
    };
    openDirect(Kind::Stored);
    number = mod->tbEditAVbrieven().value(QStringLiteral("ABVOLGNR")).toString();
    const qint64 id = mod->tbEditAVbrieven().value(QStringLiteral("ID")).toLongLong();
    makeInvoiceText();
    click("EABoutboxBtn");
    click("OKBtn");
    ASSERT_FALSE(form->isVisible()) << dialogs.allTexts().join(u'|').toStdString();
    endEdit();
    const QString before = recordedTotal(number + u'F');
    ASSERT_FALSE(before.isEmpty());
    // The note's price changes while its text waits in the outbox: the text goes as the note is now.
    conn.execute(QStringLiteral("UPDATE AVPARTIJEN SET BBPRIJS = 0.5, PARTIJPRIJS = 25 WHERE IDAVB = :ID"), {{QStringLiteral("ID"), id}});
    conn.commitRetaining();

    dialogs.clear();
    dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::No,
                   QStringLiteral("Factuur %1F heeft het programma al verlaten met een totaal van %2.").arg(number, euro(before)));
    EXPECT_TRUE(sendOutbox().isEmpty());
    dialogs.verifyDone();
    EXPECT_EQ(storedStatus(number).at(1), u'1') << storedStatus(number).toStdString();
    EXPECT_EQ(recordedTotal(number + u'F'), before);

    dialogs.clear();
    dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::Yes,
                   QStringLiteral("Factuur %1F heeft het programma al verlaten met een totaal van %2.").arg(number, euro(before)));
    const QStringList sent = sendOutbox();
    dialogs.verifyDone();
    ASSERT_EQ(sent.size(), 1) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_EQ(storedStatus(number).at(1), u'2') << storedStatus(number).toStdString();
    EXPECT_NE(recordedTotal(number + u'F'), before);
}

// An empty mail text is no document: the mail-text window is not opened on the text a refused number left empty,
// and its Print refuses an empty text instead of printing a blank page.
TEST_F(DocumentsLeftTest, AnEmptyMailTextIsNoDocument)
{
    openDirect(Kind::Stored);
    number = mod->tbEditAVbrieven().value(QStringLiteral("ABVOLGNR")).toString();
    bool windowShown = false;
    bool printDialogShown = false;
    // The window is looked for once: the first time it does not show.
    std::function<void(supplynotes::TDirLevEmailForm*)> inWindow = [](supplynotes::TDirLevEmailForm* window) { window->reject(); };
    whenModalShows<supplynotes::TDirLevEmailForm>([&](supplynotes::TDirLevEmailForm* window) {
        windowShown = true;
        inWindow(window);
    });
    // The EAB mailbox's text made with a refused Factuurnummer: no text, no window.
    chooseEmailMethod(0);
    typedInvoiceNumber = number;
    whenModalShows<supplynotes::TDirLevPrintDlgForm>([this](supplynotes::TDirLevPrintDlgForm* dialog) {
        typeInvoiceNumber(dialog);
        dialog->findChild<QAbstractButton*>(QStringLiteral("PrintFactuurBtn"))->click();
    });
    click("EditMailTextBtn");
    EXPECT_FALSE(windowShown);
    EXPECT_TRUE(dialogs.anyContains(QStringLiteral("Het Factuurnummer %1 is het nummer van aanvoerbrief").arg(number)))
        << dialogs.allTexts().join(u'|').toStdString();

    // The window on an empty text (a mail by the mail program, none typed yet): Print refuses it.
    dialogs.clear();
    chooseEmailMethod(1);
    inWindow = [&](supplynotes::TDirLevEmailForm* window) {
        whenModalShows<QPrintDialog>([&printDialogShown](QPrintDialog* dialog) {
            printDialogShown = true;
            dialog->reject();
        });
        window->findChild<QPushButton*>(QStringLiteral("PrintButton"))->click();
        window->findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
    };
    click("EditMailTextBtn");
    ASSERT_TRUE(windowShown);
    EXPECT_FALSE(printDialogShown);
    EXPECT_TRUE(dialogs.anyContains(QStringLiteral("De e-mail tekst is leeg: er is geen nota/factuur om af te drukken.")))
        << dialogs.allTexts().join(u'|').toStdString();
    click("CancelBtn");
    endEdit();
    // Nothing left.
    EXPECT_NE(storedStatus(number).at(0), u'1') << storedStatus(number).toStdString();
}

// A copy of a note (its list archived and imported while the list itself stays) holds the note's number, but the
// documents of that number are the original's: the copy's delivery note does not leave under it on any way out,
// the refusal names the note and list that hold the number, and the record keeps naming the original.
TEST_F(DocumentsLeftTest, ACopyOfANoteLeavesNoDocumentUnderTheNumberItsOriginalTook)
{
    const auto holder = [this](const QString& n) {
        return sql(QStringLiteral("SELECT IDAVB FROM UITGEGEVENAVBNRS WHERE JQVEILINGNR = 0 AND ABVOLGNR = :N"),
                   {{QStringLiteral("N"), n}})
            .toLongLong();
    };
    // The original's delivery note goes to the EAB outbox under the note's number, and is printed.
    documentButton = "PrintLevNotaBtn";
    const qint64 original = storedDirectNote();
    openDirectWindow(original);
    number = mod->tbEditAVbrieven().value(QStringLiteral("ABVOLGNR")).toString();
    click("CalcBtn");
    ASSERT_TRUE(tryInvoiceText()) << dialogs.allTexts().join(u'|').toStdString();
    click("EABoutboxBtn");
    ASSERT_EQ(storedStatus(number).at(1), u'1') << dialogs.allTexts().join(u'|').toStdString();
    click("OKBtn");
    endEdit();
    ASSERT_EQ(holder(number), original);
    const QString listName = sql(QStringLiteral("SELECT LISTDESCR FROM AVBLISTMASTER WHERE ID = :L"), {{QStringLiteral("L"), listId}})
                                 .toString()
                                 .trimmed();

    // The list copied as the import copies an archived one: the copy waits in the outbox too.
    const qint64 copyList = conn.scalar(QStringLiteral("INSERT INTO AVBLISTMASTER (LISTDESCR) VALUES ('Kopie') RETURNING ID")).toLongLong();
    core::CopyArchiveToList(conn, listId, conn, copyList, {});
    core::RememberIssuedNumbersOfList(conn, copyList);
    conn.commitRetaining();
    const qint64 copy = sql(QStringLiteral("SELECT ID FROM AVBRIEVEN WHERE IDSCHED = :L AND ABVOLGNR = :N"),
                            {{QStringLiteral("L"), copyList}, {QStringLiteral("N"), number}})
                            .toLongLong();
    ASSERT_NE(copy, 0);
    // The copy's list is the one shown.
    lists->refresh();
    ASSERT_TRUE(lists->locate({QStringLiteral("ID")}, {copyList}));
    // The note's number is its delivery note's: refused as the one or the other, naming the note and list that hold it.
    const QString refusal = QStringLiteral("nummer %1 staat al op een document van aanvoerbrief %1 in lijst \"%2\"")
                                .arg(number, listName);

    const auto statusOf = [this](qint64 id) {
        return sql(QStringLiteral("SELECT STATUS FROM AVBRIEVEN WHERE ID = :ID"), {{QStringLiteral("ID"), id}}).toString().leftJustified(10);
    };

    // The send loop's judgement of the copy's text waiting in the outbox (the loop itself leaves a copied text, which
    // names the original's notes, to the note window to be made again).
    ASSERT_EQ(statusOf(copy).at(1), u'1');
    dialogs.clear();
    const QString copiedText = sql(QStringLiteral("SELECT EMAILMEMO FROM AVBRIEVEN WHERE ID = :ID"), {{QStringLiteral("ID"), copy}}).toString();
    ASSERT_FALSE(copiedText.isEmpty());
    EXPECT_FALSE(supplynotes::DirectMailTextMayLeave(conn)(copy, copiedText, dialogs).isEmpty());
    EXPECT_TRUE(dialogs.anyContains(refusal)) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_TRUE(supplynotes::DirectMailTextMayLeave(conn)(original, copiedText, dialogs).isEmpty());
    EXPECT_EQ(holder(number), original);
    // Taken out of the outbox, so that each way below starts from a copy that did not leave.
    conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET STATUS = NULL WHERE ID = :ID"), {{QStringLiteral("ID"), copy}});
    conn.commitRetaining();

    QString exported;
    ui::TJQPreviewForm::setFileChooser([&](QWidget*, const QString&, const QStringList&) {
        exported = file(QStringLiteral("export.pdf"));
        return std::optional<std::pair<QString, int>>({exported, 0});
    });
    const auto viaPreview = [this](const char* tool, std::function<bool()> left) {
        return [this, tool, left] {
            const QString out = file(QStringLiteral("printed.pdf"));
            inPreview("PrintLevNotaBtn", [tool, out](ui::TJQPreviewForm& p) {
                p.printer().setOutputFileName(out);
                clickTool(p, tool);
            });
            click("PrintBtn");
            return QFile::exists(out) || left();
        };
    };
    const struct
    {
        const char* name;
        std::function<bool()> leave; // whether the copy's delivery note left
    } ways[] = {
        {"print preview: Print", viaPreview("Print", [] { return false; })},
        {"print preview: Exporteer", viaPreview("SaveReport", [&] { return !exported.isEmpty() && QFile::exists(exported); })},
        {"mail program", [this] { return trySend(0); }},
        {"Naar Postbus",
         [this, &statusOf, copy] {
             if (!tryInvoiceText())
                 return false;
             click("EABoutboxBtn");
             return statusOf(copy).at(1) == u'1';
         }},
        {"mail text window: Print", [this] { return tryInvoiceText() && printMailText(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        dialogs.clear();
        exported.clear();
        openDirectWindow(copy);
        click("CalcBtn");
        EXPECT_FALSE(way.leave());
        EXPECT_TRUE(dialogs.anyContains(refusal)) << dialogs.allTexts().join(u'|').toStdString();
        click("CancelBtn");
        endEdit();
        EXPECT_EQ(holder(number), original);
    }
    ui::TJQPreviewForm::setFileChooser({});
}

// A note's number names the documents of one existing note. A list archived and imported while it stays holds copies
// of its notes, and a list restored twice after it was deleted holds copies of the first restore's notes: on every
// way out, for an auction's note as for a direct delivery, the copy's document is refused under the number, naming
// the note and list whose document took it; nothing is recorded and the copy is not marked. A list restored once
// holds the note itself, whose document leaves, and keeps the number from then on.
TEST_F(DocumentsLeftTest, ACopiedOrTwiceRestoredNoteLeavesNoDocumentUnderTheNumberAnotherNoteKeeps)
{
    if (servers.available())
        m_serversHeld.emplace(servers.maildir);
    const auto holder = [this](int veiling, const QString& n) {
        return sql(QStringLiteral("SELECT IDAVB FROM UITGEGEVENAVBNRS WHERE JQVEILINGNR = :V AND ABVOLGNR = :N"),
                   {{QStringLiteral("V"), veiling}, {QStringLiteral("N"), n}})
            .toLongLong();
    };
    const auto statusOf = [this](qint64 id) {
        return sql(QStringLiteral("SELECT STATUS FROM AVBRIEVEN WHERE ID = :ID"), {{QStringLiteral("ID"), id}}).toString().leftJustified(10);
    };
    const auto listName = [this](qint64 list) {
        return sql(QStringLiteral("SELECT LISTDESCR FROM AVBLISTMASTER WHERE ID = :L"), {{QStringLiteral("L"), list}}).toString().trimmed();
    };

    // The lists module, whose archive export and import the user runs.
    core::ListsEnvironment environment;
    environment.connection = &conn;
    environment.registry = reg.get();
    environment.dialogs = &dialogs;
    environment.tempFolder = m_dir.filePath(QStringLiteral("tmp"));
    environment.noOtherUsers = [] { return true; };
    QDir().mkpath(environment.tempFolder);
    reg->writeString(QStringLiteral("LastListID"), QString::number(listId));
    core::TJQEABDMod archives(std::move(environment));
    archives.OpenLists();
    const auto selectList = [&](qint64 list) {
        archives.tbAVBlistmaster().refresh();
        return archives.selectList(list);
    };
    const auto showList = [this](qint64 list) {
        lists->refresh();
        ASSERT_TRUE(lists->locate({QStringLiteral("ID")}, {list}));
    };
    const auto import = [&](const QString& abl) {
        EXPECT_TRUE(archives.ImportList(abl)) << dialogs.allTexts().join(u'|').toStdString();
        return archives.currentListId();
    };
    const auto deleteList = [&](qint64 list) {
        ASSERT_TRUE(selectList(list));
        dialogs.expect(ui::Button::Ok | ui::Button::Cancel, ui::Button::Ok, QStringLiteral("inclusief aanvoerbrieven"));
        if (!core::LeftNoteNumbersOfList(conn, list).isEmpty())
            dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::Yes, QStringLiteral("Toch verwijderen?"));
        EXPECT_TRUE(archives.deleteCurrentList()) << dialogs.allTexts().join(u'|').toStdString();
        dialogs.verifyDone();
    };
    const auto noteOf = [this](qint64 list, const QString& n) {
        return sql(QStringLiteral("SELECT ID FROM AVBRIEVEN WHERE IDSCHED = :L AND ABVOLGNR = :N"),
                   {{QStringLiteral("L"), list}, {QStringLiteral("N"), n}})
            .toLongLong();
    };

    // The ways out, each on the note given, of its list shown; each says whether the document left.
    const auto discard = [this] {
        if (form->isVisible())
            click("CancelBtn");
        endEdit();
    };
    const auto auctionWindow = [this](qint64 id) { openAuction(3, Kind::Stored, id); };
    const auto directWindow = [this](qint64 id) {
        openDirectWindow(id);
        click("CalcBtn");
    };
    struct Way
    {
        const char* name;
        int veiling;
        std::function<bool(qint64 id)> leave;
        bool mailServers = false;
    };
    const QList<Way> ways = {
        {"note window: Print", 3,
         [&](qint64 id) {
             auctionWindow(id);
             click("PrintBtn");
             discard();
             return QFile::exists(sheets);
         }},
        {"note window: Naar Postbus", 3,
         [&](qint64 id) {
             auctionWindow(id);
             click("EABoutboxBtn");
             discard();
             return statusOf(id).at(1) == u'1';
         }},
        {"note window: OK (automatic Naar Postbus)", 3,
         [&](qint64 id) {
             auctionWindow(id);
             click("OKBtn");
             discard();
             return statusOf(id).at(1) == u'1';
         }},
        {"EAB postbus: Zenden (EDIFACT)", 3,
         [&](qint64 id) {
             conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET STATUS = ' 1', SELLDATE = :D WHERE ID = :ID"),
                          {{QStringLiteral("D"), QDate::currentDate().addDays(1)}, {QStringLiteral("ID"), id}});
             conn.commitRetaining();
             servers.clear();
             const QStringList sent = sendOutbox();
             return statusOf(id).at(1) == u'2' && !sent.isEmpty();
         },
         true},
        {"direct: print preview: Print", 0,
         [&](qint64 id) {
             directWindow(id);
             const QString out = file(QStringLiteral("printed.pdf"));
             inPreview("PrintLevNotaBtn", [out](ui::TJQPreviewForm& p) {
                 p.printer().setOutputFileName(out);
                 clickTool(p, "Print");
             });
             click("PrintBtn");
             discard();
             return QFile::exists(out);
         }},
        {"direct: Naar Postbus", 0,
         [&](qint64 id) {
             directWindow(id);
             const bool left = tryInvoiceText() && (click("EABoutboxBtn"), statusOf(id).at(1) == u'1');
             discard();
             return left;
         }},
        {"direct: mail text window: Print", 0,
         [&](qint64 id) {
             directWindow(id);
             const bool left = tryInvoiceText() && printMailText();
             discard();
             return left;
         }},
    };

    documentButton = "PrintLevNotaBtn";
    const qint64 firstList = listId;
    for (const int veiling : {3, 0}) {
        SCOPED_TRACE(veiling == 0 ? "direct delivery" : "FloraHolland");
        // The original, in a list of its own: its document left (in the outbox) under its number.
        listId = conn.scalar(QStringLiteral("INSERT INTO AVBLISTMASTER (LISTDESCR) VALUES (:N) RETURNING ID"),
                             {{QStringLiteral("N"), QStringLiteral("Origineel %1").arg(veiling)}})
                     .toLongLong();
        conn.commitRetaining();
        const qint64 originalList = listId;
        showList(originalList);
        qint64 original = 0;
        if (veiling == 0) {
            original = storedDirectNote();
            directWindow(original);
            ASSERT_TRUE(tryInvoiceText()) << dialogs.allTexts().join(u'|').toStdString();
            click("EABoutboxBtn");
        } else {
            openAuction(veiling, Kind::Stored);
            original = mod->tbEditAVbrieven().value(QStringLiteral("ID")).toLongLong();
            click("EABoutboxBtn");
        }
        number = mod->tbEditAVbrieven().value(QStringLiteral("ABVOLGNR")).toString();
        click("OKBtn");
        ASSERT_FALSE(form->isVisible()) << dialogs.allTexts().join(u'|').toStdString();
        endEdit();
        ASSERT_EQ(statusOf(original).at(1), u'1');
        ASSERT_EQ(holder(veiling, number), original);
        ASSERT_TRUE(selectList(originalList));
        const QString abl = m_dir.filePath(QStringLiteral("origineel%1.abl").arg(veiling));
        ASSERT_TRUE(archives.ExportList(abl, QStringLiteral("Origineel")));

        // One way out on the note, with what must come of it: left (and kept), or refused naming the holder.
        const auto judge = [&](const Way& way, qint64 note, qint64 list, std::optional<std::pair<qint64, qint64>> holderAndList) {
            showList(list);
            // Out of the outbox, so that only the way takes it out.
            conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET STATUS = NULL WHERE ABVOLGNR = :N AND JQVEILINGNR = :V"),
                         {{QStringLiteral("N"), number}, {QStringLiteral("V"), veiling}});
            conn.commitRetaining();
            dialogs.clear();
            const bool left = way.leave(note);
            if (HasFatalFailure())
                return;
            if (!holderAndList) {
                EXPECT_TRUE(left) << dialogs.allTexts().join(u'|').toStdString();
                EXPECT_EQ(holder(veiling, number), note);
                return;
            }
            EXPECT_FALSE(left);
            EXPECT_TRUE(dialogs.anyContains(QStringLiteral("staat al op een document van aanvoerbrief %1 in lijst \"%2\"")
                                                .arg(number, listName(holderAndList->second))))
                << dialogs.allTexts().join(u'|').toStdString();
            EXPECT_EQ(holder(veiling, number), holderAndList->first);
            // Not marked printed, in the outbox or sent (what waited in the outbox waits there still).
            const QString status = statusOf(note);
            EXPECT_EQ(status.at(0), u' ') << status.toStdString();
            EXPECT_EQ(status.at(1), way.mailServers ? u'1' : u' ') << status.toStdString();
        };

        for (const Way& way : ways) {
            if (way.veiling != veiling || (way.mailServers && !servers.available()))
                continue;
            SCOPED_TRACE(way.name);
            // A copy, its list imported while the original's stays.
            {
                SCOPED_TRACE("copy while the original exists");
                const qint64 copyList = import(abl);
                judge(way, noteOf(copyList, number), copyList, std::pair{original, originalList});
                if (HasFatalFailure())
                    return;
                deleteList(copyList);
            }
        }
        if (veiling != 0) {
            // A copy as imported, marked as its original was: given a number of its own, it is stored and leaves.
            SCOPED_TRACE("copy renumbered");
            const qint64 copyList = import(abl);
            const qint64 copy = noteOf(copyList, number);
            ASSERT_EQ(statusOf(copy).at(1), u'1');
            showList(copyList);
            dialogs.clear();
            auctionWindow(copy);
            const QString own = QStringLiteral("99") + number.right(4);
            setNote("ABVOLGNR", own);
            click("PrintBtn");
            EXPECT_TRUE(QFile::exists(sheets)) << dialogs.allTexts().join(u'|').toStdString();
            discard();
            EXPECT_EQ(holder(veiling, own), copy);
            EXPECT_EQ(holder(veiling, number), original);
            deleteList(copyList);
        }
        // Copies imported while the original stands, kept after the original is gone: one for each way out.
        QList<qint64> early;
        for (const Way& way : ways)
            if (way.veiling == veiling && !(way.mailServers && !servers.available()))
                early << import(abl);
        // The original's list deleted: its note's number stays taken, by a deleted note.
        showList(firstList);
        deleteList(originalList);
        ASSERT_EQ(holder(veiling, number), original);
        for (const Way& way : ways) {
            if (way.veiling != veiling || (way.mailServers && !servers.available()))
                continue;
            SCOPED_TRACE(way.name);
            // Restored twice: the first restore keeps the number, the second holds a copy of it.
            const qint64 once = import(abl);
            const qint64 twice = import(abl);
            {
                SCOPED_TRACE("restored twice");
                judge(way, noteOf(twice, number), twice, std::pair{noteOf(once, number), once});
            }
            {
                SCOPED_TRACE("restored once");
                judge(way, noteOf(once, number), once, std::nullopt);
            }
            if (HasFatalFailure())
                return;
            showList(firstList);
            deleteList(twice);
            deleteList(once);
        }
        // Such a copy's document leaving once the original (and its restores, and the copy before it) are gone: it
        // keeps the number, and a restore after that holds a copy of it.
        qsizetype k = 0;
        for (const Way& way : ways) {
            if (way.veiling != veiling || (way.mailServers && !servers.available()))
                continue;
            SCOPED_TRACE(way.name);
            const qint64 copyList = early.at(k++);
            {
                SCOPED_TRACE("copy of a deleted original");
                judge(way, noteOf(copyList, number), copyList, std::nullopt);
            }
            const qint64 later = import(abl);
            {
                SCOPED_TRACE("restored after the copy left");
                judge(way, noteOf(later, number), later, std::pair{noteOf(copyList, number), copyList});
            }
            if (HasFatalFailure())
                return;
            showList(firstList);
            deleteList(later);
            deleteList(copyList);
        }
        listId = firstList;
    }
}

// A list archived before its note's document left, then deleted, and restored twice: the first restore is that note
// and keeps its number; the second holds a copy, whose document does not leave under it.
TEST_F(DocumentsLeftTest, AListArchivedBeforeItsNoteLeftRestoredTwiceHoldsACopyTheSecondTime)
{
    const auto holder = [this](const QString& n) {
        return sql(QStringLiteral("SELECT IDAVB FROM UITGEGEVENAVBNRS WHERE JQVEILINGNR = 3 AND ABVOLGNR = :N"), {{QStringLiteral("N"), n}})
            .toLongLong();
    };
    reg->writeString(QStringLiteral("LastListID"), QString::number(listId));
    core::ListsEnvironment environment;
    environment.connection = &conn;
    environment.registry = reg.get();
    environment.dialogs = &dialogs;
    environment.tempFolder = m_dir.filePath(QStringLiteral("tmp"));
    environment.noOtherUsers = [] { return true; };
    QDir().mkpath(environment.tempFolder);
    core::TJQEABDMod archives(std::move(environment));
    archives.OpenLists();
    const qint64 firstList = listId;
    listId = conn.scalar(QStringLiteral("INSERT INTO AVBLISTMASTER (LISTDESCR) VALUES ('Vroeg') RETURNING ID")).toLongLong();
    conn.commitRetaining();
    const qint64 early = listId;
    const auto showList = [this](qint64 list) {
        lists->refresh();
        ASSERT_TRUE(lists->locate({QStringLiteral("ID")}, {list}));
    };
    showList(early);
    openAuction(3, Kind::Stored);
    const qint64 original = mod->tbEditAVbrieven().value(QStringLiteral("ID")).toLongLong();
    number = mod->tbEditAVbrieven().value(QStringLiteral("ABVOLGNR")).toString();
    click("CancelBtn");
    endEdit();
    // Archived before anything of it left.
    archives.tbAVBlistmaster().refresh();
    ASSERT_TRUE(archives.selectList(early));
    const QString abl = m_dir.filePath(QStringLiteral("vroeg.abl"));
    ASSERT_TRUE(archives.ExportList(abl, QStringLiteral("Vroeg")));
    // Then printed, and its list deleted.
    openAuction(3, Kind::Stored, original);
    click("PrintBtn");
    ASSERT_TRUE(QFile::exists(sheets)) << dialogs.allTexts().join(u'|').toStdString();
    click("CancelBtn");
    endEdit();
    ASSERT_EQ(holder(number), original);
    showList(firstList);
    archives.tbAVBlistmaster().refresh();
    ASSERT_TRUE(archives.selectList(early));
    dialogs.expect(ui::Button::Ok | ui::Button::Cancel, ui::Button::Ok, QStringLiteral("inclusief aanvoerbrieven"));
    dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::Yes, QStringLiteral("Toch verwijderen?"));
    ASSERT_TRUE(archives.deleteCurrentList());
    dialogs.verifyDone();

    ASSERT_TRUE(archives.ImportList(abl));
    const qint64 once = archives.currentListId();
    ASSERT_TRUE(archives.ImportList(abl));
    const qint64 twice = archives.currentListId();
    const auto noteOf = [this](qint64 list) {
        return sql(QStringLiteral("SELECT ID FROM AVBRIEVEN WHERE IDSCHED = :L AND ABVOLGNR = :N"),
                   {{QStringLiteral("L"), list}, {QStringLiteral("N"), number}})
            .toLongLong();
    };
    const qint64 first = noteOf(once);
    EXPECT_EQ(holder(number), first);
    for (const auto& [list, note, leaves] : {std::tuple{twice, noteOf(twice), false}, std::tuple{once, first, true}}) {
        SCOPED_TRACE(leaves ? "restored once" : "restored twice");
        showList(list);
        dialogs.clear();
        openAuction(3, Kind::Stored, note);
        click("PrintBtn");
        EXPECT_EQ(QFile::exists(sheets), leaves) << dialogs.allTexts().join(u'|').toStdString();
        click("CancelBtn");
        endEdit();
        EXPECT_EQ(dialogs.anyContains(QStringLiteral("staat al op een document van aanvoerbrief %1 in lijst").arg(number)), !leaves);
        EXPECT_EQ(holder(number), first);
    }
    showList(firstList);
    listId = firstList;
}

} // namespace
