// The standard templates filled with the datasets their reports give them, and "Bewerk rapport ontwerp":
// the template copied to the user's folder, opened in the desktop's editor and read again when saved.

#include "core/report/reportdesign.h"
#include "core/ui/templatereport.h"
#include "platform/ui/reportpreview.h"
#include "tests/support/scripteddialogs.h"

#include <QApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace kv::core;
using namespace kv::core::reports;
using kv::test::ScriptedDialogs;

namespace {

// Stores the field names upper-cased; each row must hold its values in the same order as the
// fields.
TemplateTable table(const QStringList& fields, const QList<QVariantList>& rows)
{
    TemplateTable t;
    for (const QString& f : fields)
        t.fields << f.toUpper();
    t.rows = rows;
    return t;
}

// Two notes of one buyer, three partijen, as the print dialog hands them over.
TemplateData notaData(bool prices)
{
    // prices feeds both the Printprijzen and the Printbetvoorw variables, so one flag turns all
    // price and payment lines on or off.
    TemplateData d;
    const QStringList own{"BEDRNAAM", "BEDRADRES", "BEDRPC", "BEDRPLAATS", "BEDRLAND", "BEDRTEL", "BEDRFAX", "BEDRWWW",
                          "BEDREMAIL", "LOGO"};
    const QStringList buyer{"COMPANY_NAME", "STREET_NAME", "STREET_NUMBER", "STREET_NUMBER_SUFFIX", "POSTCODE",
                            "CITY_NAME", "COUNTRYNAME", "COMPANY_NAME_LEV", "STREET_NAME_LEV", "STREET_NUMBER_LEV",
                            "STREET_NUMBER_SUFFIX_LEV", "POSTCODE_LEV", "CITY_NAME_LEV", "COUNTRY_LEVNAME"};
    const QVariantList ownRow{"Kwekerij Zonneveld", "Kasweg 1", "2671 AA", "Naaldwijk", "Nederland", "0174-123456", "",
                              "www.zonneveld.nl", "info@zonneveld.nl", QByteArray()};
    const QVariantList buyerRow{"Bloemenhandel Jansen", "Dorpsstraat", "12", "a", "1431 BB", "Aalsmeer", "Nederland",
                                "", "", "", "", "", "", ""};
    // Each note row is built in the order of the field list below: the six note fields, then the
    // own company row, the buyer row and the charged amounts.
    QVariantList n1{1, "013428", QDate(2026, 4, 1), "ochtend", 0.5, 9.0};
    QVariantList n2{2, "013429", QDate(2026, 4, 2), "", 0.0, 9.0};
    n1 << ownRow << buyerRow;
    n2 << ownRow << buyerRow;
    // What each note charges: goods 285.00 and 500.00 at 9 %, 18 containers at 0.50 at 21 % in the first.
    const QStringList charged{"FUSTBTWPERC", "ARBEIDBTWPERC", "OVERIGBTWPERC", "VAKHEFPERC", "GOEDEREN", "GOEDERENBTW",
                              "GOEDERENINCL", "FUSTAANTAL", "FUSTKOSTEN", "FUSTKOSTENBTW", "FUSTKOSTENINCL", "EENHEDEN",
                              "ARBEIDSKOSTEN", "ARBEIDSKOSTENBTW", "ARBEIDSKOSTENINCL", "OVERIGEKOSTEN", "OVERIGEKOSTENBTW",
                              "OVERIGEKOSTENINCL", "SUBTOTAALINCL", "VAKHEFFING", "TOTAALNOTA", "FUSTREGEL"};
    // First note: goods 285.00 plus 9 % VAT of 25.65 give 310.65. Then 18 containers at 0.50 give
    // 9.00, plus 21 % VAT of 1.89, which makes 10.89, and 310.65 + 10.89 = 321.54. EENHEDEN 820 is
    // the 500 + 320 units of its two partijen.
    n1 << QVariantList{21.0, 21.0, 21.0, 0.0, 285.0, 25.65, 310.65, 18, 9.0, 1.89, 10.89, 820, 0.0, 0.0, 0.0,
                       0.0, 0.0, 0.0, 321.54, 0.0, 321.54, QStringLiteral("18 x € 0,50 = € 9,00")};
    // Second note: 500.00 plus 45.00 VAT give 545.00, with no containers and an empty container
    // line.
    n2 << QVariantList{21.0, 21.0, 21.0, 0.0, 500.0, 45.0, 545.0, 0, 0.0, 0.0, 0.0, 500, 0.0, 0.0, 0.0,
                       0.0, 0.0, 0.0, 545.0, 0.0, 545.0, QString()};
    d.tables.insert("Notas", table(QStringList{"ID", "ABVOLGNR", "SELLDATE", "OPM", "FUSTPRIJS", "BTWPERC"} + own + buyer + charged,
                                   {n1, n2}));
    // IDAVB ties each partij to a note ID: the first note's partijen cost 125.00 + 160.00 =
    // 285.00, its goods total, and the second note has one partij of 500.00.
    d.tables.insert("Notapartijen",
                    table({"IDAVB", "PARTIJNR", "NWAGENS", "FUSTENPERKAR", "AANTALPERFUST", "AANTALEENHEDEN",
                           "BLOEMENPERFUST", "FUSTCOUNT", "BLOEMCOUNT", "PRODUCTNAAMLU", "PRODUCTCODE", "BBPRIJS",
                           "PARTIJPRIJS", "FUSTCOUNTPRIJSNOTNULL", "FUSTKOSTEN", "ARBEIDSKOSTEN", "TOTINCLPRIJS"},
                          {{1, 1, 1, 10, 50, 500, 50, 10, 500, "Roos Avalanche", "1234", 0.25, 125.0, 10, 5.0, 0.0, 141.3},
                           {1, 2, 1, 8, 40, 320, 40, 8, 320, "Tulp Strong Gold", "2345", 0.5, 160.0, 8, 4.0, 0.0, 178.76},
                           {2, 1, 2, 20, 25, 500, 25, 20, 500, "Lelie Siberia", "3456", 1.0, 500.0, 0, 0.0, 0.0, 545.0}}));
    d.tables.insert("Instellingen", table({"LEVVOORW", "BETVOORW"}, {{"Franco Aalsmeer", "Binnen 14 dagen"}}));
    d.variables.insert("Notanr", "013428F");
    d.variables.insert("Printprijzen", prices);
    d.variables.insert("Printbetvoorw", prices);
    return d;
}

TemplateData edaData()
{
    TemplateData d;
    // One aanvoerbrief with ID 7 and two partijen linked to it through IDAVB; the second partij is
    // unsold and has no flower price.
    d.tables.insert("AVbrieven", table({"ID", "ABVOLGNR", "SELLDATE", "AANVOERDERNR"}, {{7, "4711", QDate(2026, 4, 1), 1234}}));
    d.tables.insert("AVpartijen", table({"ID", "IDAVB", "PARTIJNR", "PRODUCTCODE", "PRODUCTNAAM", "FUSTCOUNT", "AANTALPERFUST",
                                         "BLOEMCOUNT", "BLOEMPRIJS", "PARTIJPRIJS", "EDAMEMO"},
                                        {{70, 7, 1, "1234", "Roos Avalanche", 10, 50, 500, 0.3, 150.0, "Afgerekend"},
                                         {71, 7, 2, "2345", "Tulp Strong Gold", 0, 40, 0, QVariant(), 0.0, ""}}));
    // Both sales belong to partij 70: 6 containers of 50 at 0.30 give 90.00 and 4 give 60.00,
    // together the 150.00 partij price.
    d.tables.insert("AVaankopen", table({"IDPARTIJ", "KOPERNR", "KOPERNAAM", "AANTAL", "PRIJS", "TOTPRIJS"},
                                        {{70, 501, "Jansen", 6, 0.3, 90.0}, {70, 502, "de Vries", 4, 0.3, 60.0}}));
    return d;
}

// Collects every text of every page in page order, so a test can look for a line wherever the
// layout placed it.
QStringList texts(const kv::report::PreparedReport& r)
{
    QStringList out;
    for (int p = 0; p < r.pageCount(); ++p)
        for (const kv::report::PageText& t : r.page(p).texts)
            out << t.text;
    return out;
}

// An empty folder asks for the built-in template; an empty path fails the current test, but
// loading still goes ahead.
KvrTemplate standard(const QString& name)
{
    const QString path = StandardTemplatePath(QString(), name);
    EXPECT_FALSE(path.isEmpty()) << name.toStdString();
    return KvrTemplate::load(path);
}

// Pumps the event loop in 20 ms slices for up to 5 seconds, since file-change notices reach the
// preview only through events. The final call decides the result, so a condition met right at the
// deadline still counts.
bool waitFor(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A failed open ends only this helper, not the calling test, though the failure is still recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Returns an empty array when the file cannot be opened; it also reads resource paths that start
// with a colon.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(StandardTemplates, DeliveryNoteAndInvoiceFillWithTheirDatasets)
{
    struct Case
    {
        QString name;
        bool prices;
    };
    // The delivery note runs without prices and the invoices with them, so each price check below
    // is exercised both ways.
    for (const Case& c : {Case{LevNotaTemplate, false}, Case{FactuurTemplate, true}, Case{LevNotaVkeTemplate, true},
                          Case{FactuurVkeTemplate, true}}) {
        SCOPED_TRACE(c.name.toStdString());
        const QStringList t = texts(standard(c.name).render(notaData(c.prices)));
        EXPECT_TRUE(t.contains("Nota: 013428F"));
        EXPECT_TRUE(t.contains("Notanr: 013428"));
        EXPECT_TRUE(t.contains("Notanr: 013429"));
        EXPECT_TRUE(t.contains("Lelie Siberia"));
        EXPECT_TRUE(t.contains("Leveringsvoorwaarden: Franco Aalsmeer"));
        // Per note: the stuks of its own partijen; fust costs only where the note has a fust price, and only
        // where prices are printed.
        EXPECT_EQ(t.filter("Totaal nota").size(), 2);
        // 820 is the unit count of the first note's partijen alone, 500 + 320.
        EXPECT_TRUE(t.contains("820"));
        EXPECT_EQ(t.contains(QStringLiteral("Fustkosten: 18 x € 0,50 = € 9,00")), c.prices);
        // Only the first note has containers, so at most one container cost line appears.
        EXPECT_EQ(t.filter("Fustkosten:").size(), c.prices ? 1 : 0);
        EXPECT_EQ(t.contains(QStringLiteral("€ 785,00")), c.prices); // goods total of both notes
        // 321.54 + 545.00 = 866.54, with the first note's container costs inside its total.
        EXPECT_EQ(t.contains(QStringLiteral("€ 866,54")), c.prices); // total incl. VAT
        EXPECT_EQ(t.contains(QStringLiteral("Fustkosten van 18 fusten")), c.prices);
        // 25.65 + 45.00 = 70.65.
        EXPECT_EQ(t.contains(QStringLiteral("€ 70,65")), c.prices); // VAT on the goods of both notes
        EXPECT_EQ(t.contains("Partijprijs"), c.prices);
        // The unit price with the decimals it has, at least two.
        EXPECT_EQ(t.contains(QStringLiteral("€ 0,25")), c.prices);
        EXPECT_EQ(t.contains("Betalingsvoorwaarden: Binnen 14 dagen"), c.prices);
    }
}

TEST(StandardTemplates, EdaReportsFillWithTheViewersDatasets)
{
    // The note report has one total line per partij, two here, and shows the first partij's
    // 150.00.
    const QStringList note = texts(standard(EdaNoteTemplate).render(edaData()));
    EXPECT_TRUE(note.contains("EDA rapport aanvoerbrief 4711"));
    EXPECT_TRUE(note.contains("501 Jansen"));
    EXPECT_EQ(note.filter("Totaal partij").size(), 2);
    EXPECT_TRUE(note.contains(QStringLiteral("€ 150,00")));

    const QStringList day = texts(standard(EdaDayTemplate).render(edaData()));
    EXPECT_TRUE(day.contains("Aanvoerbrief 4711"));
    EXPECT_TRUE(day.contains("Tulp Strong Gold"));
    // The day report prints the flower price with four decimals.
    EXPECT_TRUE(day.contains(QStringLiteral("0,3000")));
}

TEST(StandardTemplates, InstalledFileTakesThePlaceOfTheBuiltInOne)
{
    QTemporaryDir std;
    // While the folder holds no template, the name resolves to the copy built into the program's
    // resources.
    EXPECT_EQ(StandardTemplatePath(std.path(), LevNotaTemplate), QStringLiteral(":/stdreports/levnota.kvr"));
    writeFile(std.filePath("levnota.kvr"), "<report/>");
    EXPECT_EQ(StandardTemplatePath(std.path(), LevNotaTemplate), std.filePath("levnota.kvr"));
    // An unknown name gives an empty path rather than a fallback.
    EXPECT_TRUE(StandardTemplatePath(std.path(), "onbekend.kvr").isEmpty());
}

class EditTemplate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Stands in for the desktop's file opener: it records each URL and reports success or
        // failure through opens, so no real editor starts.
        SetDesktopOpener([this](const QUrl& url) {
            opened << url;
            return opens;
        });
        request.folder = user.filePath("levnotas");
        request.standardName = LevNotaTemplate;
        request.stdReportsFolder = std.path();
        request.data = [] { return notaData(true); };
    }
    void TearDown() override
    {
        SetDesktopOpener({});
        // The QPointer turns null if the preview has already been destroyed, and deleting null
        // does nothing.
        delete preview.data();
    }

    QTemporaryDir user;
    QTemporaryDir std;
    TemplateReport request;
    QList<QUrl> opened;
    bool opens = true;
    QPointer<kv::ui::TJQPreviewForm> preview;
};

TEST_F(EditTemplate, CopiesTheStandardOpensItAndFollowsItsChanges)
{
    ScriptedDialogs dialogs;
    // The user's folder holds no template: no picker, the standard one is copied and opened.
    preview = EditTemplateReport(request);
    ASSERT_TRUE(preview);
    const QString copy = user.filePath("levnotas/levnota.kvr");
    // Exactly one file is opened, and it is the copy in the user's folder, never the built-in one.
    ASSERT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(copy)});
    EXPECT_EQ(readFile(copy), readFile(":/stdreports/levnota.kvr"));
    // A file copied out of Qt resources comes out read-only, so the owner write bit shows that the
    // copy was made editable.
    EXPECT_TRUE(QFile::permissions(copy) & QFile::WriteOwner);
    EXPECT_TRUE(texts(preview->preparedReport()).contains("Nota: 013428F"));

    // Saved in place by the editor.
    QByteArray changed = readFile(copy);
    changed.replace("Nota: [Notanr]", "Onze nota: [Notanr]");
    writeFile(copy, changed);
    // The preview reloads on the edit by itself; waitFor gives the file watcher time to notice.
    EXPECT_TRUE(waitFor([&] { return texts(preview->preparedReport()).contains("Onze nota: 013428F"); }));

    // Saved by writing a new file and renaming it over the old one.
    changed.replace("Onze nota:", "Uw nota:");
    // Removing the file and renaming a new one into place is the other way editors save; the
    // preview must keep following the path after the original file is gone.
    writeFile(copy + ".tmp", changed);
    ASSERT_TRUE(QFile::remove(copy));
    ASSERT_TRUE(QFile::rename(copy + ".tmp", copy));
    EXPECT_TRUE(waitFor([&] { return texts(preview->preparedReport()).contains("Uw nota: 013428F"); }));

    // A broken save is told, and the preview keeps the last good pages.
    writeFile(copy, "<report><band type=\"x\"/></report>");
    // An unknown band type makes the template fail to load, and exactly one error naming the file
    // is shown.
    EXPECT_TRUE(waitFor([&] { return dialogs.texts(kv::ui::Icon::Error).size() == 1; }));
    EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Error).value(0).contains("levnota.kvr"));
    // The failed reload leaves the last good rendering in place.
    EXPECT_TRUE(texts(preview->preparedReport()).contains("Uw nota: 013428F"));
}

// Answers the template picker once it shows: Return takes "Standaard", Esc cancels.
void answerPicker(int key)
{
    // Polls every 20 ms, rescheduling itself, until a modal dialog is active, then sends the key
    // to it. It must be scheduled before the call that opens the picker, because that call blocks
    // inside the dialog.
    QTimer::singleShot(20, [key] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            answerPicker(key);
            return;
        }
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    });
}

TEST_F(EditTemplate, StandardEditsTheUsersCopyOfItAndCancelDoesNothing)
{
    ScriptedDialogs dialogs;
    QDir().mkpath(request.folder);
    const QString copy = user.filePath("levnotas/levnota.kvr");
    // The user's own copy differs from the standard, so the test can tell which file was opened.
    QByteArray mine = readFile(":/stdreports/levnota.kvr");
    mine.replace("Nota: [Notanr]", "Mijn nota: [Notanr]");
    writeFile(copy, mine);

    answerPicker(Qt::Key_Escape);
    EXPECT_FALSE(EditTemplateReport(request));
    EXPECT_TRUE(opened.isEmpty());

    answerPicker(Qt::Key_Return);
    preview = EditTemplateReport(request);
    ASSERT_TRUE(preview);
    // Choosing Standaard opens the user's existing copy and leaves its bytes as they were, without
    // overwriting them with the built-in template.
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(copy)});
    EXPECT_EQ(readFile(copy), mine);
    EXPECT_TRUE(texts(preview->preparedReport()).contains("Mijn nota: 013428F"));
}

TEST_F(EditTemplate, NoProgramForTheFileIsToldAndThePreviewStillFollows)
{
    ScriptedDialogs dialogs;
    opens = false;
    preview = EditTemplateReport(request);
    ASSERT_TRUE(preview);
    // One error mentions the text editor, and a preview is still returned.
    ASSERT_EQ(dialogs.texts(kv::ui::Icon::Error).size(), 1);
    EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Error).first().contains("teksteditor"));
}

TEST(PreviewTemplate, StandardChoiceFillsThePreviewAndAMissingStandardIsTold)
{
    ScriptedDialogs dialogs;
    QTemporaryDir user;
    TemplateReport r;
    r.folder = user.path();
    r.standardName = EdaNoteTemplate;
    r.data = edaData;
    // Preview only: no opener is involved, and the template comes from the built-in standard
    // because the user's folder is empty.
    QPointer<kv::ui::TJQPreviewForm> preview = PreviewTemplateReport(r);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->preparedReport().title(), QStringLiteral("EDA aanvoerbrief"));
    EXPECT_TRUE(texts(preview->preparedReport()).contains("Totaal aanvoerbrief"));
    delete preview.data();

    r.standardName = "bestaatniet.kvr";
    EXPECT_FALSE(PreviewTemplateReport(r));
    // A standard name with no template returns no preview and shows exactly this error.
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error), QStringList{"Het standaard rapport ontwerp bestaatniet.kvr ontbreekt."});
}
