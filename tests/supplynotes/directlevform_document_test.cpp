// What the buyer of a direct delivery gets equals the note in its window to the cent: the invoice printed
// from the preview and read back with pdftotext, for a note of partijen and for a note of sales units;
// a sales-unit note opened again keeps its units; the terms, the sent mark and the mail text hold.

#include "tests/supplynotes/avbriefform_fixture.h"

#include "core/settings/settingsrow.h"
#include "platform/language.h"
#include "platform/ui/reportpreview.h"
#include "supplynotes/ui/directlevform.h"
#include "supplynotes/ui/dirlevemailform.h"
#include "supplynotes/ui/dirlevprintdlg.h"
#include "tests/support/pdfcheck.h"

#include <algorithm>
#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeWidget>

using namespace kv;

namespace {

// Every amount of a text ("€ 1.234,56", "0,14") in cents, left to right.
QList<qint64> amounts(const QString& text)
{
    // A match's sign is read before every non-digit is stripped, so "-1.234,56" gives -123456; a
    // text with no match gives an empty list.
    QList<qint64> out;
    // An amount needs exactly two decimals after a comma and may group thousands with dots. The
    // look-behind keeps a match from starting inside another number, and the look-ahead keeps it
    // from ending inside one. So "0,1235" yields nothing rather than 12, and "8,50" yields 850.
    static const QRegularExpression re(QStringLiteral("(?<![\\d.,])-?\\d{1,3}(?:\\.\\d{3})*,\\d{2}(?![\\d,])"));
    for (auto it = re.globalMatch(text); it.hasNext();) {
        QString digits = it.next().captured(0);
        const bool negative = digits.startsWith(u'-');
        // Dots, comma and minus are all stripped here, which is why the sign was taken first.
        digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
        out << (negative ? -digits.toLongLong() : digits.toLongLong());
    }
    return out;
}

// Drives the direct delivery window through the base fixture's helpers. A test opens a note, fills
// partijen and costs, and clicks Calc. It then compares the window's total labels with the text
// pdftotext reads back from a file printed through the window's print dialog and its preview.
class DirectDocumentTest : public test::AVBriefFormTest
{
protected:
    // A new note with one partij and no costs, stored with OK; its id, or 0 when it was not stored.
    qint64 storeSmallNote(const QString& number)
    {
        // The id that openDirectWindow gives for the new note is the one returned once OK has
        // stored it.
        const qint64 id = openDirectWindow();
        setNote("ABVOLGNR", number);
        firstPartij(2, 10, 0.5);
        setCosts(0, 0, 0, 0);
        click("OKBtn");
        // A form still shown after OK means storing did not go through; callers assert that the id
        // is not 0.
        if (form->isVisible())
            return 0;
        endEdit();
        return id;
    }

    void SetUp() override
    {
        AVBriefFormTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // Every test here reads printed PDFs through pdftotext, so without it the whole fixture is
        // skipped.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            GTEST_SKIP() << "pdftotext missing";
        // Supplier 12 gives the company name that invoices and mail subjects carry. The buyer
        // row's EAN is the one setCosts puts on each note, and its address is what the "Koper" tab
        // shows.
        conn.execute(QStringLiteral("INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR, DESCRIPTION, BEDRNAAM) "
                                    "VALUES (0, 12, 'Eigen', 'Kwekerij De Tulp')"));
        conn.execute(QStringLiteral("INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, ROLE_CODE, ACTIVE, EMAIL) VALUES "
                                    "(8712345678906, 'Bloemenhandel', 'B', 1, 'inkoop@bloemenhandel.nl')"));
        // Committed with retaining so the form's own queries see these rows; the buyer lookup is
        // then opened or refreshed so it lists the new buyer.
        conn.commitRetaining();
        mod->tbEANkopersLU().isActive() ? mod->tbEANkopersLU().refresh() : mod->tbEANkopersLU().open();
    }

    void TearDown() override
    {
        // A test that sets MAILER would otherwise leave it set for every later test in the
        // process.
        qunsetenv("MAILER");
        AVBriefFormTest::TearDown();
    }

    // The cast is dereferenced unchecked, so the fixture's form must be the direct delivery
    // window.
    supplynotes::TDirectLevForm& direct() { return *dynamic_cast<supplynotes::TDirectLevForm*>(form.get()); }

    // The first partij of a new note, then more.
    void firstPartij(int fust, int perFust, double price)
    {
        // fillValid makes the first row acceptable, and only the counts and the price are then
        // overridden. The post stores the row before addPartij appends more.
        fillValid(0);
        setPartij("FUSTCOUNT", fust);
        setPartij("AANTALPERFUST", perFust);
        setPartij("BBPRIJS", price);
        mod->tbEditAVpartijen().post();
    }
    void addPartij(int fust, int perFust, double price)
    {
        db::Dataset& p = mod->tbEditAVpartijen();
        // A row still in edit is posted first, so its values are kept when append moves to a new
        // row.
        if (p.isEditing())
            p.post();
        p.append();
        setPartij("PRODUCTCODE", 100);
        setPartij("FUSTCODE", kFust);
        setPartij("FUSTCOUNT", fust);
        setPartij("AANTALPERFUST", perFust);
        setPartij("BBPRIJS", price);
        // The new row's four SK fields are cleared, so none of them is set on it.
        for (int n = 1; n <= 4; ++n)
            p.fieldByName(QStringLiteral("SK%1").arg(n)).clear();
        p.post();
    }
    void setCosts(double fust, double arbeid, double overig, double vakhef)
    {
        // Goods VAT is fixed at 9 % and every cost VAT at 21 %, the rates the tests' hand sums
        // use; only the three prices and the levy percent vary.
        for (auto [field, value] : {std::pair{"FUSTPRIJS", fust}, {"ARBEIDSPRIJS", arbeid}, {"OVERIGPRIJS", overig},
                                    {"BTWPERC", 9.0}, {"FUSTBTWPERC", 21.0}, {"ARBEIDBTWPERC", 21.0},
                                    {"OVERIGBTWPERC", 21.0}, {"VAKHEFPERC", vakhef}})
            setNote(field, value);
        // The EAN of the buyer inserted in SetUp, so the note gets its name and address.
        setNote("EANBUYER", Q_INT64_C(8712345678906));
    }

    // A note of one sales unit composed of three partijen, 6 units, containers 1.25, other costs 5, levy
    // 0.5 %: calculated in the window and saved with OK.
    qint64 makeSalesUnitNote()
    {
        const qint64 id = openDirectWindow();
        setNote("ABVOLGNR", QStringLiteral("000201"));
        firstPartij(1, 10, 0.45);
        addPartij(1, 5, 0.80);
        addPartij(1, 3, 1.15);
        setCosts(1.25, 0, 5, 0.5);
        // The second radio button of the type group makes this a sales-unit note, and FUSTENPERKAR
        // then gives its 6 units.
        form->findChild<QGroupBox*>(QStringLiteral("DirLevABtypecxDBRadioGroup"))->findChildren<QRadioButton*>().at(1)->click();
        setNote("FUSTENPERKAR", 6);
        // Per unit the partijen cost 10 x 0.45 = 4.50, 5 x 0.80 = 4.00 and 3 x 1.15 = 3.45. Times
        // 6 units they give the partij prices 27.00, 24.00 and 20.70 that the reopen test finds
        // stored.
        click("CalcBtn");
        return id;
    }

    QString label(const char* name)
    {
        auto* l = form->findChild<QLabel*>(QLatin1String(name));
        // A missing label fails the test but returns an empty text, so the caller's checks still
        // run.
        EXPECT_TRUE(l) << name;
        return l ? l->text() : QString();
    }
    // The amount a total label shows (in the program's number format, whichever separator it has), in cents.
    qint64 labelCents(const char* name)
    {
        const QString text = label(name);
        // Takes the last number ending in two decimals near the end of the text, with dot or comma
        // as separator: "€ 111,98" gives "111,98" and then 11198 cents.
        const auto m = QRegularExpression(QStringLiteral("(\\d[\\d.,]*[.,]\\d{2})\\D*$")).match(text);
        EXPECT_TRUE(m.hasMatch()) << name << ": " << text.toStdString();
        // -1 is returned when no amount was found, a value that no cents comparison here expects.
        return m.hasMatch() ? m.captured(1).remove(QRegularExpression(QStringLiteral("[^0-9]"))).toLongLong() : -1;
    }

    // "Print", "Factuur" in the dialog, then the preview's print to a PDF file; gives the file's text.
    // The dialog is closed before the preview prints.
    QString printInvoice(const QString& pdf) { return printDocument(pdf, "PrintFactuurBtn"); }

    // The same with the document of button, after setUp has set the dialog's options.
    QString printDocument(const QString& pdf, const char* button,
                          const std::function<void(supplynotes::TDirLevPrintDlgForm*)>& setUp = {})
    {
        bool previewWasUsable = false;
        QPointer<ui::TJQPreviewForm> preview;
        // Runs while the print dialog is modal. Its button opens the preview, which is then looked
        // up among the visible top-level windows.
        whenModalShows<supplynotes::TDirLevPrintDlgForm>([&](supplynotes::TDirLevPrintDlgForm* dialog) {
            if (setUp)
                setUp(dialog);
            dialog->findChild<QAbstractButton*>(QLatin1String(button))->click();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* p = qobject_cast<ui::TJQPreviewForm*>(w); p && p->isVisible())
                    preview = p;
            // What takes the clicks is the window on top of the modal stack.
            previewWasUsable = preview && QApplication::activeModalWidget() == preview.data();
            dialog->reject();
        });
        click("PrintBtn");
        // The dialog texts shown on failure tell why no preview appeared.
        EXPECT_TRUE(preview) << dialogs.allTexts().join(u'|').toStdString();
        EXPECT_TRUE(previewWasUsable);
        if (!preview)
            return {};
        // With an output file name set, the preview's printer writes the PDF to that file.
        preview->printer().setOutputFileName(pdf);
        preview->print();
        preview->close();
        // -layout keeps each printed line with its columns on one text line, which lineAmounts
        // depends on. "-" sends the text to standard output, which runTool returns.
        return test::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    }

    // The amounts of the first line of the text that holds the words.
    static QList<qint64> lineAmounts(const QString& text, const QString& words)
    {
        // Only the first line holding the words counts; when there is none, the empty list makes
        // the caller's comparison fail.
        for (const QString& line : text.split(u'\n'))
            if (line.contains(words))
                return amounts(line);
        return {};
    }

    QString statusPosition(int position)
    {
        // STATUS is padded to ten characters so mid stays in range for a short or empty value.
        // Position counts from 1, so a status "1" gives " " at position 2.
        return mod->tbEditAVbrieven().value(QStringLiteral("STATUS")).toString().leftJustified(10).mid(position - 1, 1);
    }
};

TEST_F(DirectDocumentTest, InvoiceOfPartijenEqualsTheWindowToTheCent)
{
    openDirectWindow();
    setNote("ABVOLGNR", QStringLiteral("000107"));
    firstPartij(4, 50, 0.1235);
    addPartij(2, 25, 0.065);
    setCosts(8.5, 0.015, 12.5, 0.5);
    click("CalcBtn");
    ASSERT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    // By hand: goods 27.95, incl. 9 % 30.4655; containers 6 x 8.50 = 51.00, incl. 61.71; labour 250 x 0.015 =
    // 3.75, incl. 4.5375; other 12.50, incl. 15.125; levy 0.5 % of 27.95 = 0.13975 -> 0.1398; total 111.9778.
    EXPECT_EQ(direct().totals().total.toString(), QStringLiteral("111.9778"));
    // The grid's footer and the buyer's address on the tab "Koper".
    EXPECT_EQ(label("PartijenFooter"), QStringLiteral("2 partijen   6 fusten   250 stelen   Totaal 28"));
    auto* email = form->findChild<QLineEdit*>(QStringLiteral("KoperEmail"));
    ASSERT_TRUE(email);
    EXPECT_EQ(email->text(), QStringLiteral("inkoop@bloemenhandel.nl"));
    EXPECT_TRUE(email->isReadOnly());

    const QString pdf = m_dir.filePath(QStringLiteral("factuur000107.pdf"));
    const QString text = printInvoice(pdf);
    RecordProperty("invoice", text.toStdString());
    // The note's number line stands above the column header.
    const QList<test::PdfWord> words = test::pdfWords(pdf);
    // The word boxes compare the vertical places of the two words on the page, which plain text
    // cannot show.
    const auto number = test::findWord(words, QStringLiteral("Notanr:"));
    const auto header = test::findWord(words, QStringLiteral("Partijprijs"));
    ASSERT_TRUE(number && header);
    EXPECT_LE(number->y1, header->y0);

    // Each cost line carries the amount, its VAT and the amount with VAT. The VAT is a hand value:
    // 27.95 x 9 % = 2.5155 shows as 252.
    EXPECT_EQ(lineAmounts(text, QStringLiteral("Subtotaal:")),
              (QList<qint64>{labelCents("StuksLabel"), 252, labelCents("Totbloemenlab")}))
        << text.toStdString();
    // 51.00 x 21 % = 10.71.
    EXPECT_EQ(lineAmounts(text, QStringLiteral("Fustkosten van 6 fusten")),
              (QList<qint64>{labelCents("FustKostenLab"), 1071, labelCents("Totfustlab")}));
    // 3.75 x 21 % = 0.7875 shows as 79.
    EXPECT_EQ(lineAmounts(text, QStringLiteral("Arbeidskosten van 250 eenheden")),
              (QList<qint64>{labelCents("ArbeidsKostenLab"), 79, labelCents("TotArbeidsKostenLab")}));
    // 12.50 x 21 % = 2.625 is expected as 262, not 263.
    EXPECT_EQ(lineAmounts(text, QStringLiteral("Overige kosten")), (QList<qint64>{1250, 262, labelCents("Totoveriglab")}));
    // Only the last amount of the levy line is checked against the window's label.
    EXPECT_TRUE(lineAmounts(text, QStringLiteral("Vakheffing")).endsWith(labelCents("VakheffingLabel")));
    EXPECT_EQ(lineAmounts(text, QStringLiteral("Totaal:")), QList<qint64>{labelCents("Totnotalab")});
    // The total 111.9778 from above shows as 11198 cents.
    EXPECT_EQ(labelCents("Totnotalab"), 11198);
    for (const char* rate : {"BTW 9,0 %", "BTW 21,0 %"})
        EXPECT_TRUE(text.contains(QLatin1String(rate))) << rate;
    // Printing from the preview marked the note printed, also after the dialog had closed.
    EXPECT_EQ(statusPosition(1), QStringLiteral("1"));
}

TEST_F(DirectDocumentTest, SalesUnitNoteKeepsItsUnitsWhenOpenedAgain)
{
    const qint64 id = makeSalesUnitNote();
    ASSERT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    // Goods 6 x (4.50 + 4.00 + 3.45) = 71.70, incl. 78.153; containers 6 x 1.25 = 7.50, incl. 9.075;
    // other 6.05; levy 0.3585: 93.6365.
    EXPECT_EQ(direct().totals().total.toString(), QStringLiteral("93.6365"));
    // makeSalesUnitNote only calculates; this OK stores the note.
    click("OKBtn");
    ASSERT_FALSE(form->isVisible()) << dialogs.allTexts().join(u'|').toStdString();
    endEdit();

    openDirectWindow(id);
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    // Reopened, the note must still hold 6 units and show the same total, 93.6365 as 9364 cents.
    EXPECT_EQ(mod->tbEditAVbrieven().value(QStringLiteral("FUSTENPERKAR")).toInt(), 6);
    EXPECT_EQ(labelCents("Totnotalab"), 9364);
    click("OKBtn");
    ASSERT_FALSE(form->isVisible()) << dialogs.allTexts().join(u'|').toStdString();
    endEdit();
    EXPECT_EQ(sql(QStringLiteral("SELECT FUSTENPERKAR FROM AVBRIEVEN WHERE ID = :ID"), {{QStringLiteral("ID"), id}}).toInt(), 6);
    QStringList stored;
    db::Statement s(conn, QStringLiteral("SELECT FUSTCOUNT, PARTIJPRIJS FROM AVPARTIJEN WHERE IDAVB = :ID ORDER BY PARTIJNR"));
    s.bind(QStringLiteral("ID"), id);
    s.execute();
    while (s.next())
        stored << QStringLiteral("%1/%2").arg(s.value(0).asInt()).arg(s.value(1).asMoney().toString());
    // Each partij is stored with 6 containers, one per unit, at its price for all units.
    EXPECT_EQ(stored, (QStringList{QStringLiteral("6/27.0000"), QStringLiteral("6/24.0000"), QStringLiteral("6/20.7000")}));
    // The purchases of the three partijen add up to the goods amount of 71.70.
    EXPECT_EQ(sql(QStringLiteral("SELECT SUM(K.TOTPRIJS) FROM AANKOPEN K JOIN AVPARTIJEN P ON P.ID = K.IDPARTIJ WHERE P.IDAVB = :ID"),
                  {{QStringLiteral("ID"), id}})
                  .toDouble(),
              71.70);
}

TEST_F(DirectDocumentTest, InvoiceOfSalesUnitsChargesOneContainerPerUnit)
{
    makeSalesUnitNote();
    ASSERT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    const QString text = printInvoice(m_dir.filePath(QStringLiteral("factuur000201.pdf")));
    RecordProperty("invoice", text.toStdString());
    // VAT on goods, 71.70 x 9 % = 6.453, shows as 645.
    EXPECT_EQ(lineAmounts(text, QStringLiteral("Subtotaal:")),
              (QList<qint64>{labelCents("StuksLabel"), 645, labelCents("Totbloemenlab")}))
        << text.toStdString();
    // Containers, 7.50 x 21 % = 1.575, show VAT 158.
    EXPECT_EQ(lineAmounts(text, QStringLiteral("Fustkosten van 6 fusten")),
              (QList<qint64>{labelCents("FustKostenLab"), 158, labelCents("Totfustlab")}));
    EXPECT_EQ(labelCents("FustKostenLab"), 750);
    // The container line shows the price per unit and one container for each of the 6 units: 6 x
    // 1.25 = 7.50.
    EXPECT_EQ(lineAmounts(text, QStringLiteral("Fustkosten:")), (QList<qint64>{125, 750}));
    // Other costs of 5.00 with 21 % VAT give 1.05.
    EXPECT_EQ(lineAmounts(text, QStringLiteral("Overige kosten")), (QList<qint64>{500, 105, labelCents("Totoveriglab")}));
    EXPECT_TRUE(lineAmounts(text, QStringLiteral("Vakheffing")).endsWith(labelCents("VakheffingLabel")));
    EXPECT_EQ(lineAmounts(text, QStringLiteral("Totaal:")), QList<qint64>{labelCents("Totnotalab")});
    EXPECT_EQ(labelCents("Totnotalab"), 9364);
}

TEST_F(DirectDocumentTest, HalfCentsRoundAlikeInWindowAndInvoice)
{
    openDirectWindow();
    setNote("ABVOLGNR", QStringLiteral("000104"));
    // One partij of 5 at 8.025 gives exactly 40.125. With VAT set to 0, the half cent reaches the
    // total unchanged.
    firstPartij(1, 5, 8.025);
    setCosts(0, 0, 0, 0);
    setNote("BTWPERC", 0.0);
    click("CalcBtn");
    EXPECT_EQ(direct().totals().total.toString(), QStringLiteral("40.1250"));
    // The window shows 40.125 as 4012 cents, and the invoice must do the same, never 40,13.
    EXPECT_EQ(labelCents("Totnotalab"), 4012);
    const QString text = printInvoice(m_dir.filePath(QStringLiteral("factuur000104.pdf")));
    EXPECT_EQ(lineAmounts(text, QStringLiteral("Totaal:")), QList<qint64>{4012}) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("40,13"))) << text.toStdString();
    // No terms in the settings: no heading without its text.
    EXPECT_FALSE(text.contains(QStringLiteral("voorwaarden"))) << text.toStdString();
}

TEST_F(DirectDocumentTest, TermsOfTheSettingsShowAndPrint)
{
    // The terms go into the settings row, and the window opened next must show them.
    core::settingsrow::write(conn, {{QStringLiteral("LEVVOORW"), QStringLiteral("Franco Aalsmeer")},
                                    {QStringLiteral("BETVOORW"), QStringLiteral("Betaling binnen 14 dagen")}},
                             {});
    // A column of no list is never read.
    EXPECT_TRUE(core::settingsrow::read(conn, {QStringLiteral("LEVVOORW"), QStringLiteral("1 FROM RDB$DATABASE --")}).isEmpty());
    openDirectWindow();
    setNote("ABVOLGNR", QStringLiteral("000108"));
    firstPartij(2, 10, 0.5);
    setCosts(0, 0, 0, 0);
    click("CalcBtn");
    auto* lev = form->findChild<QPlainTextEdit*>(QStringLiteral("LEVVOORW"));
    auto* bet = form->findChild<QPlainTextEdit*>(QStringLiteral("BETVOORW"));
    ASSERT_TRUE(lev && bet);
    EXPECT_EQ(lev->toPlainText(), QStringLiteral("Franco Aalsmeer"));
    EXPECT_EQ(bet->toPlainText(), QStringLiteral("Betaling binnen 14 dagen"));
    // Changed here for this printout only.
    bet->setPlainText(QStringLiteral("Betaling binnen 8 dagen"));
    const QString text = printInvoice(m_dir.filePath(QStringLiteral("factuur000108.pdf")));
    EXPECT_TRUE(text.contains(QStringLiteral("Leveringsvoorwaarden: Franco Aalsmeer"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Betalingsvoorwaarden: Betaling binnen 8 dagen"))) << text.toStdString();
    // The edit made in the window did not reach the settings row.
    EXPECT_EQ(sql(QStringLiteral("SELECT BETVOORW FROM SETTINGS")).toString(), QStringLiteral("Betaling binnen 14 dagen"));
}

TEST_F(DirectDocumentTest, DeliveryNoteWithoutPricesLeavesOutTheContainerPrice)
{
    openDirectWindow();
    setNote("ABVOLGNR", QStringLiteral("000111"));
    firstPartij(10, 20, 0.35);
    setCosts(0.55, 0, 0, 0);
    click("CalcBtn");
    // The note is printed twice, once with prices and once without, each time to its own file.
    for (const bool prices : {true, false}) {
        SCOPED_TRACE(prices ? "with prices" : "without prices");
        const QString text = printDocument(m_dir.filePath(QStringLiteral("levnota%1.pdf").arg(prices)), "PrintLevNotaBtn",
                                           [prices](supplynotes::TDirLevPrintDlgForm* dialog) {
                                               dialog->findChild<QCheckBox*>(QStringLiteral("PrintPrijzenCBox"))->setChecked(prices);
                                           });
        // Quantities and products always.
        EXPECT_TRUE(text.contains(QStringLiteral("Totaal nota 000111"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("200"))) << text.toStdString();
        // With prices, the container line shows 0,55 and 10 x 0.55 = 5,50; without prices, it
        // holds no amount.
        EXPECT_EQ(lineAmounts(text, QStringLiteral("Fustkosten:")), prices ? (QList<qint64>{55, 550}) : QList<qint64>{})
            << text.toStdString();
        // Without prices, not one euro sign may appear anywhere on the note.
        EXPECT_EQ(text.contains(QStringLiteral("\u20ac")), prices) << text.toStdString();
    }
}

TEST_F(DirectDocumentTest, SentMailStaysMarkedWhenTheEditIsCancelled)
{
    // The mail goes through xdg-email, which runs the program that MAILER names.
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty())
        GTEST_SKIP() << "xdg-email missing";
    const qint64 id = storeSmallNote(QStringLiteral("000109"));
    ASSERT_NE(id, 0) << dialogs.allTexts().join(u'|').toStdString();
    openDirectWindow(id);
    // A mail program that sends.
    const QString mailer = m_dir.filePath(QStringLiteral("mailer.sh"));
    QFile f(mailer);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nexit 0\n");
    f.close();
    f.setPermissions(f.permissions() | QFile::ExeOwner);
    // MAILER names the script, which only exits 0, so sending counts as having succeeded.
    qputenv("MAILER", mailer.toUtf8());
    // The print dialog is answered with the invoice, the document the mail carries.
    whenModalShows<supplynotes::TDirLevPrintDlgForm>([](supplynotes::TDirLevPrintDlgForm* dialog) {
        dialog->findChild<QAbstractButton*>(QStringLiteral("PrintFactuurBtn"))->click();
    });
    direct().SendDirectMail(0);
    // Position 2 of STATUS holding '2' is the sent mark.
    ASSERT_EQ(statusPosition(2), QStringLiteral("2")) << dialogs.allTexts().join(u'|').toStdString();
    setNote("OPM", QStringLiteral("weg"));
    // Cancel drops the OPM change, yet the stored STATUS keeps '2' at position 2 (mid(1, 1) counts
    // from 0).
    click("CancelBtn");
    endEdit();
    EXPECT_EQ(sql(QStringLiteral("SELECT STATUS FROM AVBRIEVEN WHERE ID = :ID"), {{QStringLiteral("ID"), id}}).toString().mid(1, 1),
              QStringLiteral("2"));
    EXPECT_TRUE(sql(QStringLiteral("SELECT OPM FROM AVBRIEVEN WHERE ID = :ID"), {{QStringLiteral("ID"), id}}).toString().isEmpty());
}

TEST_F(DirectDocumentTest, PrintedMarkStaysWhenTheEditIsCancelled)
{
    const qint64 id = storeSmallNote(QStringLiteral("000112"));
    ASSERT_NE(id, 0) << dialogs.allTexts().join(u'|').toStdString();
    openDirectWindow(id);
    const QString text = printInvoice(m_dir.filePath(QStringLiteral("factuur000112.pdf")));
    ASSERT_TRUE(text.contains(QStringLiteral("000112"))) << text.toStdString();
    ASSERT_EQ(statusPosition(1), QStringLiteral("1"));
    setNote("OPM", QStringLiteral("weg"));
    // The same holds for the printed mark at position 1 after Cancel.
    click("CancelBtn");
    endEdit();
    EXPECT_EQ(sql(QStringLiteral("SELECT STATUS FROM AVBRIEVEN WHERE ID = :ID"), {{QStringLiteral("ID"), id}}).toString().left(1),
              QStringLiteral("1"));
    EXPECT_TRUE(sql(QStringLiteral("SELECT OPM FROM AVBRIEVEN WHERE ID = :ID"), {{QStringLiteral("ID"), id}}).toString().isEmpty());
}

TEST_F(DirectDocumentTest, LevyRateShowsAndPrintsAsTyped)
{
    const QLocale before;
    // The program's locale becomes the default for the typed decimal comma. The scope guard
    // restores the previous locale even when an ASSERT ends the test early.
    QLocale::setDefault(programLocale());
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    const struct
    {
        const char* typed;
        const char* number;
    } rates[] = {{"0,15", "000113"}, {"0,125", "000114"}};
    for (const auto& rate : rates) {
        SCOPED_TRACE(rate.typed);
        const qint64 id = openDirectWindow();
        setNote("ABVOLGNR", QLatin1String(rate.number));
        firstPartij(4, 50, 0.1235);
        setCosts(0, 0, 0, 0);
        auto* levy = form->findChild<QLineEdit*>(QStringLiteral("VAKHEFPERCEdit"));
        ASSERT_TRUE(levy);
        levy->setFocus();
        levy->selectAll();
        // The rate is typed key by key into the selected field, and Tab then leaves it as a user
        // would, before Calc and OK store the note.
        QTest::keyClicks(levy, QLatin1String(rate.typed));
        QTest::keyClick(levy, Qt::Key_Tab);
        click("CalcBtn");
        click("OKBtn");
        ASSERT_FALSE(form->isVisible()) << dialogs.allTexts().join(u'|').toStdString();
        endEdit();

        openDirectWindow(id);
        levy = form->findChild<QLineEdit*>(QStringLiteral("VAKHEFPERCEdit"));
        // Reopened, the field must show the rate exactly as typed, "0,125" with its three decimals
        // included.
        EXPECT_EQ(levy->text(), QLatin1String(rate.typed));
        const QString text = printInvoice(m_dir.filePath(QStringLiteral("factuur%1.pdf").arg(QLatin1String(rate.number))));
        // The invoice's levy line shows the same text, followed by " %".
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Vakheffing\\s+%1 %").arg(QLatin1String(rate.typed)))))
            << text.toStdString();
        // Cancel closes the reopened note, so the next rate starts from a new window.
        click("CancelBtn");
        endEdit();
    }
}

TEST_F(DirectDocumentTest, MailTextStaysAsMadeAndKeepsItsLayoutWhenEdited)
{
    openDirectWindow();
    setNote("ABVOLGNR", QStringLiteral("000110"));
    firstPartij(4, 50, 0.1235);
    addPartij(2, 25, 0.065);
    setCosts(8.5, 0.015, 12.5, 0.5);
    click("CalcBtn");
    // The first radio button of the mail method group is chosen before MakeMailText writes the
    // HTML text into EMAILMEMO.
    form->findChild<QGroupBox*>(QStringLiteral("EmailMethod"))->findChildren<QRadioButton*>().at(0)->click();
    whenModalShows<supplynotes::TDirLevPrintDlgForm>([](supplynotes::TDirLevPrintDlgForm* dialog) {
        dialog->findChild<QAbstractButton*>(QStringLiteral("PrintFactuurBtn"))->click();
    });
    ASSERT_TRUE(direct().MakeMailText()) << dialogs.allTexts().join(u'|').toStdString();
    db::Dataset& n = mod->tbEditAVbrieven();
    const QString made = n.value(QStringLiteral("EMAILMEMO")).toString();
    // QTextDocument turns the HTML into plain lines, so texts and their layout can be compared
    // without markup.
    const auto plainLines = [](const QString& html) {
        QTextDocument d;
        d.setHtml(html);
        return d.toPlainText().split(u'\n');
    };
    const QStringList madeLines = plainLines(made);
    const auto totalLine = std::find_if(madeLines.begin(), madeLines.end(), [](const QString& l) { return l.contains(QStringLiteral("Totaal:")); });
    ASSERT_NE(totalLine, madeLines.end()) << made.toStdString();
    // The text's total line carries the window's total.
    EXPECT_EQ(amounts(*totalLine), QList<qint64>{labelCents("Totnotalab")});

    // Looked at, switched to editing and back, and closed with Ok: the text as it was made.
    {
        // Each mail window lives only in its block; its Ok button is what the stored text is
        // checked after.
        supplynotes::TDirLevEmailForm window(*form, form.get());
        window.show();
        window.findChild<QRadioButton*>(QStringLiteral("EditRadioButton"))->click();
        window.findChild<QRadioButton*>(QStringLiteral("PreviewRadioButton"))->click();
        window.findChild<QPushButton*>(QStringLiteral("OkButton"))->click();
    }
    // Switching to editing and back must leave the stored HTML exactly as it was made.
    EXPECT_EQ(n.value(QStringLiteral("EMAILMEMO")).toString(), made);

    // Edited: the typed words are kept, and every line of the invoice stands where it stood.
    {
        supplynotes::TDirLevEmailForm window(*form, form.get());
        window.show();
        window.findChild<QRadioButton*>(QStringLiteral("EditRadioButton"))->click();
        // The cursor works on the editor's own document and appends a new paragraph after the last
        // one.
        QTextCursor cursor(window.m_editor->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertBlock();
        cursor.insertText(QStringLiteral("Met vriendelijke groet"));
        window.findChild<QPushButton*>(QStringLiteral("OkButton"))->click();
    }
    const QString edited = n.value(QStringLiteral("EMAILMEMO")).toString();
    // The edit must change the stored text, yet every non-empty line of the made text must still
    // be found in it.
    EXPECT_NE(edited, made);
    const QStringList editedLines = plainLines(edited);
    EXPECT_TRUE(editedLines.contains(QStringLiteral("Met vriendelijke groet"))) << edited.toStdString();
    for (const QString& line : madeLines)
        if (!line.trimmed().isEmpty())
            EXPECT_TRUE(editedLines.contains(line)) << line.toStdString();
}

} // namespace
