// The master-data windows and their rules on a real database; what they write is read back with isql-fb.

#include "core/codelists/codelistimport.h"
#include "core/settings/codelistkeys.h"
#include "core/settings/notekeys.h"
#include "core/ui/codelistpicking.h"
#include "core/ui/masterdataforms.h"
#include "core/util/sysinfo.h"
#include "platform/db/transaction.h"
#include "platform/progress.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/grid/gridmodel.h"
#include "platform/ui/lookupcombo.h"
#include "platform/ui/messagedialogs.h"
#include "platform/ui/progressbox.h"
#include "tests/core/aflevdmod_fixture.h"
#include "tests/support/filedialogs.h"
#include "tests/support/typing.h"
#include "tests/support/windowsystem.h"
#include "toolkit/ui/numfld.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStatusBar>
#include <QSysInfo>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace kv::test {
namespace {

using core::masterdata::NameSearch;
using core::masterdata::VeilgroepSelection;

// With KV_SCREENSHOT_DIR set, the window as shown.
void saveScreenshot(QWidget& window, const QString& name)
{
    // Does nothing unless KV_SCREENSHOT_DIR is set. The window is sized to 1000 by 420 and events
    // are processed before the grab, which is saved under name in that folder.
    const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    window.resize(1000, 420);
    QCoreApplication::processEvents();
    window.grab().save(folder + QLatin1Char('/') + name);
}

// Answers the file dialogs that open with file, as a user picks it.
class FileDialogAnswer
{
public:
    // A 20 ms timer scans the top-level widgets and answers every visible, enabled QFileDialog
    // with file, for as long as this object lives. One object therefore answers each import in a
    // test, as with the two imports of the auction-group test. The timer fires only while an event
    // loop runs, such as the file dialog's own.
    explicit FileDialogAnswer(const QString& file)
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [file] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible() && d->isEnabled()) {
                    kv::test::pickInFileDialog(d, file, Qt::QueuedConnection);
                }
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

// Fixture whose checks read the database back with the isql-fb client, outside this program's
// attachment.
class MasterDataTest : public AflevDModTest
{
protected:
    // Runs sql through isql-fb on the test database once this program's attachment is closed; trimmed lines.
    QStringList isql(const QString& sql)
    {
        // Ends this program's side: it commits, drops mod and lists, which work over conn, and
        // closes conn. After this, nothing may use mod, lists or a window over them, so every test
        // calls isql last and closes its windows first.
        if (conn.isOpen()) {
            conn.commit();
            mod.reset();
            lists.reset();
            conn.close();
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        p.setProcessEnvironment(env);
        QStringList args{QStringLiteral("-q"), QStringLiteral("-user"), m_params.user};
        // The password is passed only when the connection parameters have one.
        if (!m_params.password.isEmpty())
            args << QStringLiteral("-password") << m_params.password;
        p.start(QStringLiteral("isql-fb"), args << m_params.database);
        // SET HEADING OFF leaves only the values, so each result row is one line; QUIT ends the
        // session after sql, and closing stdin lets the client finish.
        p.write((QStringLiteral("SET HEADING OFF;\n") + sql + QStringLiteral("\nQUIT;\n")).toUtf8());
        p.closeWriteChannel();
        // Waits up to 60 s; a timeout or any text on stderr fails the test.
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(QString::fromLocal8Bit(p.readAllStandardError()).trimmed(), QString());
        QStringList lines;
        // Blank lines are dropped and the rest trimmed, so a single-column query gives one list
        // entry per row.
        for (const QString& line : QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty())
                lines << line.trimmed();
        return lines;
    }

    void addCompany(qint64 ean, const QString& name, const QString& role, bool active)
    {
        // ACTIVE goes in as 1 or 0; commitRetaining commits the row while conn keeps its
        // transaction.
        conn.execute(QStringLiteral("INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, ROLE_CODE, ACTIVE) VALUES (:E, :N, :R, :A)"),
                     {{QStringLiteral("E"), ean}, {QStringLiteral("N"), name}, {QStringLiteral("R"), role},
                      {QStringLiteral("A"), active ? 1 : 0}});
        conn.commitRetaining();
    }
};

TEST_F(MasterDataTest, AuctionGroupSelectionCountsAsTheDatabaseDoes)
{
    // auction, location, group, type (-1: null), active
    const int rows[][5] = {{1, 1, 10, 0, 1}, {1, 1, 11, 1, 1}, {1, 1, 12, 3, 0}, {3, 2, 13, 3, 1}, {3, 2, 14, 4, 1},
                           {3, 3, 15, 0, 0}, {3, 3, 16, 5, 1}, {3, 4, 17, -1, 1}, {4, 6, 18, 2, 1}, {3, 2, 19, 1, 0}};
    // Ten groups: auctions 1, 3 and 4, one group with a NULL product type, and three inactive.
    int id = 0;
    for (const auto& r : rows)
        conn.execute(QStringLiteral("INSERT INTO VEILGROEPNRS (VEILGROEPNRID, JQVEILINGNR, VEILVESTNR, VEILGROEPNR, "
                                    "DESCRIPTION, PRODUCTTYPE, ACTIVE) VALUES (:I, :V, :L, :G, 'groep', :T, :A)"),
                     {{QStringLiteral("I"), ++id}, {QStringLiteral("V"), r[0]}, {QStringLiteral("L"), r[1]},
                      {QStringLiteral("G"), QString::number(r[2])}, {QStringLiteral("T"), r[3] < 0 ? QVariant() : QVariant(r[3])},
                      {QStringLiteral("A"), r[4]}});
    conn.commitRetaining();

    struct Case
    {
        VeilgroepSelection selection;
        const char* text; // null: not checked
    };
    // The third selection value picks product types: 10 means type 0, 11 every type but 3, 12 the
    // types above 0 except 3, and 0 adds no condition; a plain type such as 3 means that type. For
    // {3, 0, 11, false}, the auction-3 rows have types 3, 4, 0, 5, NULL and 1; SQL drops type 3
    // and the NULL, so isql counts 4 and the client filter must give 4 too.
    const Case cases[] = {
        {{3, 0, 11, false}, "(JQVeilingnr = '3') and (ProductType <> '3')"},
        {{0, 0, 0, false}, ""},
        {{1, 1, 0, true}, "(JQVeilingnr = '1') and (VeilVestnr = '1') and (Active = 'true')"},
        {{0, 0, 10, false}, "(ProductType = '0')"},
        {{0, 0, 12, false}, "((ProductType > '0') and (ProductType <> '3'))"},
        {{3, 2, 3, false}, "(JQVeilingnr = '3') and (VeilVestnr = '2') and (ProductType = '3')"},
        {{0, 0, 12, true}, nullptr},
        {{3, 0, 0, true}, nullptr},
    };
    db::Dataset& groups = mod->tbVeilgroepnrs();
    QStringList ours;
    QString sql;
    for (const Case& c : cases) {
        if (c.text) {
            EXPECT_EQ(c.selection.text(), QString::fromLatin1(c.text));
        }
        // The selection is copied into the filter lambda, so the filter does not depend on the
        // loop variable.
        groups.setClientFilter([s = c.selection](const db::Record& r) { return s.accepts(r); });
        // The first case opens the dataset; later cases re-read it under the new filter.
        if (groups.isActive())
            groups.refresh();
        else
            groups.open();
        ours << QString::number(groups.recordCount());
        // The same selection as SQL: the text becomes the WHERE clause, with 'true' turned into 1
        // because ACTIVE holds 1 or 0; an empty text counts the whole table.
        QString where = c.selection.text();
        where.replace(QStringLiteral("'true'"), QStringLiteral("1"));
        sql += QStringLiteral("SELECT COUNT(*) FROM VEILGROEPNRS%1;\n")
                   .arg(where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
    }
    // One isql run gives all eight counts, one output line per SELECT, so the two lists line up
    // case by case.
    EXPECT_EQ(ours, isql(sql));
}

TEST(NameSearchTest, StepsThroughMatchesAndStartsOverAfterTheLast)
{
    const QStringList names{QStringLiteral("Rozen BV"), QStringLiteral("Tulp & Zn"), QStringLiteral("rozenkwekerij"),
                            QStringLiteral("Lelie"), QStringLiteral("De Roos")};
    auto nameAt = [&names](int row) { return names[row]; };
    NameSearch search;
    // The first search looks at the first row too; each next one goes on after the row found.
    // After the last match the search says so (red) once, then starts at the top again.
    std::vector<int> found;
    // Blanks and case do not count in ' ROZEN ': rows 0 and 2 match. The third search finds none
    // after row 2 and gives -1; the fourth starts at the top again and gives 0.
    for (int i = 0; i < 4; ++i)
        found.push_back(search.find(QStringLiteral(" ROZEN "), int(names.size()), nameAt));
    EXPECT_EQ(found, (std::vector<int>{0, 2, -1, 0}));
    // A new text goes on after the last row found: from row 0, 'roos' is found at row 4.
    EXPECT_EQ(search.find(QStringLiteral("roos"), int(names.size()), nameAt), 4);
    // After the last row it starts at the top.
    EXPECT_EQ(search.find(QStringLiteral("Tulp"), int(names.size()), nameAt), 1);
    EXPECT_EQ(search.find(QStringLiteral("Tulp"), int(names.size()), nameAt), -1); // none after it: red
    EXPECT_EQ(search.find(QStringLiteral("Tulp"), int(names.size()), nameAt), 1);  // and from the top again
    EXPECT_EQ(search.find(QStringLiteral("   "), int(names.size()), nameAt), -1);
    EXPECT_EQ(search.lastFound(), 1); // an empty text changes nothing
}

TEST(StockColourTest, RedAtOrBelowTheMargin)
{
    using core::masterdata::stockIsLow;
    // stockIsLow(stock, margin) is true when stock is at or below margin, so stock 5 with margin 5
    // is low and 6 is not; a null stock is never low. marginFromText trims its text and gives 0
    // for anything that is not a whole number.
    EXPECT_TRUE(stockIsLow(5, 5));
    EXPECT_FALSE(stockIsLow(6, 5));
    EXPECT_TRUE(stockIsLow(-1, -1));
    EXPECT_FALSE(stockIsLow(0, -1)); // margin -1: only negative stocks
    EXPECT_TRUE(stockIsLow(-3, -1));
    EXPECT_FALSE(stockIsLow(QVariant(), 5)); // no stock kept
    EXPECT_EQ(core::masterdata::marginFromText(QStringLiteral(" 12 ")), 12);
    EXPECT_EQ(core::masterdata::marginFromText(QStringLiteral("12a")), 0);
}

TEST_F(MasterDataTest, ContainerWindowShowsLowStockInRed)
{
    // Stocks of 5, -2 and NULL against margin 5: 575 at the margin and 576 below it are red, while
    // 577 keeps no stock and is not; margin -1 leaves only 576 red.
    conn.execute(QStringLiteral("INSERT INTO AFLEVFUST (FUSTCODE, FUSTNAAM, VOORRAAD) VALUES (575, 'Emmer', 5)"));
    conn.execute(QStringLiteral("INSERT INTO AFLEVFUST (FUSTCODE, FUSTNAAM, VOORRAAD) VALUES (576, 'Doos', -2)"));
    conn.execute(QStringLiteral("INSERT INTO AFLEVFUST (FUSTCODE, FUSTNAAM, VOORRAAD) VALUES (577, 'Krat', NULL)"));
    conn.commitRetaining();
    reg->write(keys::AflevVoorraadMargin, 5);
    // Made on the heap, because closing deletes it once the deferred deletes run.
    auto* window = new core::TAflevFustForm(*mod, *reg, dialogs);
    window->show();
    // The margin field starts from the registry value written above.
    ASSERT_EQ(window->marginField()->text().toInt(), 5);
    ui::DataGrid* grid = window->grid();
    const int stock = grid->gridModel()->columnOfField(QStringLiteral("VOORRAAD"));
    // Collects column 0 of every row whose stock cell has a red foreground; the expected values
    // show that this column holds the container code.
    auto colours = [&] {
        QStringList red;
        for (int row = 0; row < grid->gridModel()->rowCount(); ++row) {
            const QVariant brush = grid->gridModel()->index(row, stock).data(Qt::ForegroundRole);
            if (brush.isValid() && brush.value<QBrush>().color() == QColor(Qt::red))
                red << grid->gridModel()->index(row, 0).data().toString();
        }
        return red;
    };
    EXPECT_EQ(colours(), (QStringList{QStringLiteral("575"), QStringLiteral("576")}));
    saveScreenshot(*window, QStringLiteral("containers-red-stock.png"));
    // Setting the margin text recolours the grid straight away, with no other step.
    window->marginField()->setText(QStringLiteral("-1"));
    EXPECT_EQ(colours(), QStringList{QStringLiteral("576")});
    EXPECT_EQ(grid->footerText(QStringLiteral("FUSTNAAM")), QStringLiteral("Totaal 3 codes"));
    window->close(); // frees itself and stores the margin
    // Runs the deferred deletion, after which the registry holds the margin set last.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(reg->read(keys::AflevVoorraadMargin), -1);
}

TEST_F(MasterDataTest, ProductWithoutCharacteristicsClearsTheQuickCodesSortCodes)
{
    conn.execute(QStringLiteral("INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM, SK1, SK2, ACTIVE) VALUES (100, 'Roos', 'S20', 'L11', 1)"));
    conn.execute(QStringLiteral("INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM, ACTIVE) VALUES (200, 'Gras', 1)"));
    // R1 starts on product 300, which has no PRODUCTCODES row, with all five characteristics and
    // their values filled.
    conn.execute(QStringLiteral("INSERT INTO AVBSNELCODES (SNELCODE, PRODUCTCODE, SK1, SK1VALUE, SK2, SK2VALUE, SK3, SK3VALUE, "
                                "SK4, SK4VALUE, SK5, SK5VALUE) VALUES ('R1', 300, 'S98', '040', 'L11', '060', 'S05', '001', "
                                "'K14', '002', 'S62', '100')"));
    conn.commitRetaining();
    {
        // Scoped so that the window is gone before isql drops the module it works on.
        core::TSnelCodesForm window(*mod, *reg, dialogs);
        window.show();
        db::Dataset& sc = mod->tbSnelcodes();
        ASSERT_TRUE(sc.locate({QStringLiteral("SNELCODE")}, {QStringLiteral("R1")}));
        // A product with two characteristics: those two, the others and their values cleared.
        ASSERT_TRUE(sc.edit());
        sc.fieldByName(QStringLiteral("PRODUCTCODE")).setValue(100);
        EXPECT_EQ(sc.value(QStringLiteral("SK1")).toString().trimmed(), QStringLiteral("S20"));
        EXPECT_EQ(sc.value(QStringLiteral("SK2VALUE")).toString().trimmed(), QStringLiteral("060"));
        EXPECT_TRUE(sc.value(QStringLiteral("SK3VALUE")).isNull());
        // A product without characteristics clears SK1-SK4 and their values; SK5 is not the product's.
        sc.fieldByName(QStringLiteral("PRODUCTCODE")).setValue(200);
        for (int n = 1; n <= 4; ++n) {
            EXPECT_TRUE(sc.value(QStringLiteral("SK%1").arg(n)).toString().trimmed().isEmpty()) << n;
            EXPECT_TRUE(sc.value(QStringLiteral("SK%1VALUE").arg(n)).isNull()) << n;
        }
        EXPECT_EQ(sc.value(QStringLiteral("SK5VALUE")).toString().trimmed(), QStringLiteral("100"));
        ASSERT_TRUE(sc.post());
        window.reject();
    }
    // The IIF folds three checks into one word, so the row reads 'leeg 100' only when SK1,
    // SK1VALUE and SK4VALUE are all NULL and SK5VALUE still holds 100; the cleared SK1 must be
    // stored as NULL, not as blanks.
    EXPECT_EQ(isql(QStringLiteral("SELECT TRIM(IIF(SK1 IS NULL AND SK1VALUE IS NULL AND SK4VALUE IS NULL, 'leeg', 'gevuld')) "
                                  "|| ' ' || TRIM(SK5VALUE) FROM AVBSNELCODES WHERE SNELCODE = 'R1';")),
              QStringList{QStringLiteral("leeg 100")});
}

TEST_F(MasterDataTest, PickerOnAnInactiveBuyerShowsAllAndGivesItsEan)
{
    // Three buyers, the middle one inactive, with the registry set to show active buyers only.
    addCompany(8712345000001, QStringLiteral("Actief BV"), QStringLiteral("B"), true);
    addCompany(8712345000002, QStringLiteral("Slapend BV"), QStringLiteral("B"), false);
    addCompany(8712345000003, QStringLiteral("Zeker BV"), QStringLiteral("B"), true);
    reg->write(keys::ActiveEANcomOnly, true);
    core::TKoperNummersForm picker(*mod, *reg, dialogs);
    picker.setPicker(true);
    // Locating an inactive EAN turns the active-only box off and writes false to the registry, so
    // all three rows show and the inactive buyer is current.
    picker.LocateEAN = 8712345000002;
    picker.show();
    EXPECT_FALSE(picker.activeOnlyBox()->isChecked());
    EXPECT_FALSE(reg->read(keys::ActiveEANcomOnly));
    EXPECT_EQ(picker.grid()->shownRowCount(), 3);
    EXPECT_EQ(picker.currentEAN().toLongLong(), 8712345000002);
    auto* select = picker.findChild<QPushButton*>(QStringLiteral("SelecteerBtn"));
    ASSERT_TRUE(select && select->isVisible());
    // Selecteer accepts the picker, with the current row's EAN as chosenEAN.
    select->click();
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.chosenEAN().toLongLong(), 8712345000002);
}

// A long company list is read with a box that can stop it: "Annuleer" leaves the buyer list unopened, nothing
// chosen; read whole, the window shows every company.
TEST_F(MasterDataTest, ALongCompanyListShowsItsBoxAndAnnuleerLeavesThePickerUnopened)
{
    // SET TERM lets the EXECUTE BLOCK contain semicolons; the block inserts 3000 buyers numbered
    // from 8700000000000.
    conn.executeScript(QStringLiteral("SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 3000) DO BEGIN "
                                      "INSERT INTO EANCOMNRS (EAN, COMPANY_NAME, ROLE_CODE, \"ACTIVE\") VALUES "
                                      "(8700000000000 + :I, 'Koper ' || :I, 'B', 1); I = I + 1; END END^\n"
                                      "SET TERM ; ^\nCOMMIT;"));
    // Records every progress caption and, while stop is set, cancels each box at its first poll.
    struct StoppingDialogs : test::ScriptedDialogs
    {
        std::unique_ptr<kv::Progress> createProgress(const QString& caption) override
        {
            captions << caption;
            auto progress = std::make_unique<kv::HeadlessProgress>(caption);
            if (stop)
                progress->setPollHook([](kv::HeadlessProgress& p) { p.cancel(); });
            return progress;
        }
        QStringList captions;
        bool stop = true;
    } stopping;
    // Were it to open, it would be closed.
    QTimer closer;
    // Every 50 ms any modal window is closed, so a picker that did open cannot hang the test.
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* window = QApplication::activeModalWidget())
            window->close();
    });
    closer.start(50);
    // A stopped read gives nullopt: one box captioned ' Moment, inlezen....', no message, and no
    // buyer chosen.
    EXPECT_EQ(core::TKoperNummersForm::pickBuyer(*mod, *reg, stopping, {}, nullptr, QStringLiteral("8700000000001")),
              std::nullopt);
    EXPECT_EQ(stopping.captions, QStringList{QStringLiteral(" Moment, inlezen....")});
    EXPECT_TRUE(stopping.allTexts().isEmpty());
    closer.stop();

    // With stop off, the read runs to the end and the window shows all 3000 buyers.
    stopping.stop = false;
    core::TKoperNummersForm window(*mod, *reg, stopping);
    window.show();
    EXPECT_EQ(window.grid()->shownRowCount(), 3000);
}

TEST_F(MasterDataTest, CompanyWindowNamesTheCountriesAsTheCodeListHasThem)
{
    addCompany(8712345000001, QStringLiteral("Rozen BV"), QStringLiteral("B"), true);
    // Both country codes are set on the company; NL has a row in UBDLANDCODES, DE does not yet.
    conn.execute(QStringLiteral("UPDATE EANCOMNRS SET COUNTRY_CODE = 'NL', COUNTRY_CODE_LEV = 'DE'"));
    conn.execute(QStringLiteral("INSERT INTO UBDLANDCODES (UDBCODE, LAND) VALUES ('NL', 'Nederland')"));
    conn.commitRetaining();
    auto cell = [](core::TKoperNummersForm& window, const char* field) {
        ui::GridModel* model = window.grid()->gridModel();
        return model->index(0, model->columnOfField(QLatin1String(field)));
    };
    {
        core::TKoperNummersForm window(*mod, *reg, dialogs);
        window.show();
        // LAND is looked up from the code list and is read-only; LAND_LEV stays empty while DE has
        // no row.
        EXPECT_EQ(cell(window, "LAND").data().toString(), QStringLiteral("Nederland"));
        EXPECT_EQ(cell(window, "LAND_LEV").data().toString(), QString());
        EXPECT_FALSE(cell(window, "LAND").flags() & Qt::ItemIsEditable);
        window.reject();
    }
    // A country list imported meanwhile shows when the window opens again.
    conn.execute(QStringLiteral("INSERT INTO UBDLANDCODES (UDBCODE, LAND) VALUES ('DE', 'Duitsland')"));
    conn.commitRetaining();
    // The new window shows Duitsland without any refresh by the test.
    core::TKoperNummersForm again(*mod, *reg, dialogs);
    again.show();
    EXPECT_EQ(cell(again, "LAND_LEV").data().toString(), QStringLiteral("Duitsland"));
}

TEST_F(MasterDataTest, CompanyWindowSearchesRefusesBadMailAndMakesAllInactive)
{
    addCompany(8712345000001, QStringLiteral("Rozen BV"), QStringLiteral("B"), true);
    addCompany(8712345000002, QStringLiteral("Tulpen BV"), QStringLiteral("C"), true);
    addCompany(8712345000003, QStringLiteral("Rozenhof"), QStringLiteral("B"), true);
    {
        core::TKoperNummersForm window(*mod, *reg, dialogs);
        window.show();
        QLineEdit* search = window.searchField();
        // Matches ignore case: 'rozen' first finds Rozen BV and sets searchState to 1, and the
        // next search goes on to Rozenhof.
        search->setText(QStringLiteral("rozen"));
        window.search();
        saveScreenshot(window, QStringLiteral("companies.png"));
        EXPECT_EQ(window.currentEAN().toLongLong(), 8712345000001);
        EXPECT_EQ(search->property("searchState").toInt(), 1);
        window.search();
        EXPECT_EQ(window.currentEAN().toLongLong(), 8712345000003);
        // Changing the text resets searchState to 0; 'Lelie' matches nothing and gives 2.
        search->setText(QStringLiteral("Lelie"));
        EXPECT_EQ(search->property("searchState").toInt(), 0);
        window.search();
        EXPECT_EQ(search->property("searchState").toInt(), 2);

        // Two addresses separated by ';' pass; a bad one is refused with the editor left open.
        ui::DataGrid* grid = window.grid();
        QTableView* view = grid->view();
        const int mail = grid->gridModel()->columnOfField(QStringLiteral("EMAIL"));
        // The accepted pair goes in first, then the refused text. commitEditor returns false for
        // the refused text and its editor is discarded, leaving the record in edit with the good
        // addresses, which the post below stores.
        for (const auto& [text, accepted] : {std::pair{"a@b.nl; c.d@e-f.com", true}, std::pair{"geen adres", false}}) {
            view->setCurrentIndex(grid->gridModel()->index(0, mail));
            view->edit(view->currentIndex());
            auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(view->currentIndex()));
            ASSERT_TRUE(editor);
            editor->setText(QString::fromLatin1(text));
            EXPECT_EQ(grid->commitEditor(), accepted) << text;
            if (!accepted)
                grid->discardEditor();
        }
        // The refusal names the company whose address it is.
        const QString company = mod->tbEANcom().value(QStringLiteral("COMPANY_NAME")).toString().trimmed();
        ASSERT_FALSE(company.isEmpty());
        EXPECT_TRUE(dialogs.anyContains(QStringLiteral("\"geen adres\" van bedrijf ") + company))
            << dialogs.allTexts().join(u'|').toStdString();
        ASSERT_TRUE(mod->tbEANcom().post());

        // "Actief" is a check box.
        const QModelIndex active = grid->gridModel()->index(1, grid->gridModel()->columnOfField(QStringLiteral("ACTIVE")));
        EXPECT_TRUE(active.flags() & Qt::ItemIsUserCheckable);
        EXPECT_EQ(active.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        // Unticking row 1 through the model puts 0 in ACTIVE of tbEANcom's record, which the post
        // stores.
        EXPECT_TRUE(grid->gridModel()->setData(active, Qt::Unchecked, Qt::CheckStateRole));
        EXPECT_EQ(mod->tbEANcom().value(QStringLiteral("ACTIVE")).toInt(), 0);
        ASSERT_TRUE(mod->tbEANcom().post());

        // Alles inactief asks first; with Yes every company is made inactive, so the count check
        // reads '3 0', three rows with an ACTIVE sum of zero.
        dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::Yes, QStringLiteral("Bedrijfscodes deactiveren"));
        window.findChild<QAction*>(QStringLiteral("AllesInactiefAction"))->trigger();
        window.reject();
    }
    EXPECT_EQ(isql(QStringLiteral("SELECT COUNT(*) || ' ' || SUM(ACTIVE) FROM EANCOMNRS;"
                                  "SELECT EMAIL FROM EANCOMNRS WHERE EMAIL IS NOT NULL;")),
              (QStringList{QStringLiteral("3 0"), QStringLiteral("a@b.nl; c.d@e-f.com")}));
}

// After an import or "Alles actief" every open company list shows every company again, each read once: those the
// import read (its table's lists) are not read again when the window closes, the others are.
TEST_F(MasterDataTest, AfterAnImportOrAllActiveEveryCompanyListIsReadOnce)
{
    addCompany(8712345000001, QStringLiteral("Rozen BV"), QStringLiteral("B"), false);
    addCompany(8712345000002, QStringLiteral("Tulpen BV"), QStringLiteral("C"), true);
    // The work datasets and every company list are opened, so each later read shows in readCount.
    mod->OpenWorkDatasets();
    for (db::Dataset* list : mod->companyLists())
        if (!list->isActive())
            list->open();
    // reads gives each list's readCount in the order of companyLists, added subtracts two such
    // snapshots list by list, and once holds a 1 for every list.
    const auto reads = [this] {
        QList<quint64> counts;
        for (db::Dataset* list : mod->companyLists())
            counts << list->readCount();
        return counts;
    };
    const auto added = [](const QList<quint64>& before, const QList<quint64>& after) {
        QList<quint64> out;
        for (qsizetype i = 0; i < after.size(); ++i)
            out << after[i] - before[i];
        return out;
    };
    const QList<quint64> once(mod->companyLists().size(), 1);

    core::MasterDataImports imports;
    // RefreshTable on EANCOMNRS reads the lists on that table inside the import, so closing the
    // window must not read them a second time.
    imports.companies = [this](QWidget*) {
        // As the program's import does: its rows, then the lists on its table read again.
        addCompany(8712345000003, QStringLiteral("Nieuw BV"), QStringLiteral("B"), true);
        kv::HeadlessProgress progress;
        mod->RefreshTable(QStringLiteral("EANCOMNRS"), progress);
        return true;
    };
    QList<quint64> before = reads();
    {
        core::TKoperNummersForm window(*mod, *reg, dialogs, imports);
        window.show();
        before = reads(); // the window read its table as it showed
        window.findChild<QPushButton*>(QStringLiteral("ImportBtn"))->click();
        window.reject();
    }
    // Across the import and the close, every list went up by exactly one read, and the new company
    // ending in 003 is in tbEANkopersLU.
    EXPECT_EQ(added(before, reads()), once);
    EXPECT_TRUE(mod->tbEANkopersLU().locate({QStringLiteral("EAN")}, {8712345000003LL}));

    {
        core::TKoperNummersForm window(*mod, *reg, dialogs);
        window.show();
        before = reads();
        // Alles actief with Yes also gives one read per list, and the company ending in 001,
        // inserted inactive, is now found in tbEANkopersLU.
        dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::Yes, QStringLiteral("Bedrijfscodes activeren"));
        window.findChild<QAction*>(QStringLiteral("AllesActiefAction"))->trigger();
        window.reject();
    }
    EXPECT_EQ(added(before, reads()), once);
    EXPECT_TRUE(mod->tbEANkopersLU().locate({QStringLiteral("EAN")}, {8712345000001LL})) << "active now";
}

// "Alles actief" stopped with Annuleer changes nothing.
TEST_F(MasterDataTest, AllActiveStoppedChangesNothing)
{
    addCompany(8712345000001, QStringLiteral("Rozen BV"), QStringLiteral("B"), false);
    // Cancels only the box captioned ' Moment, bijwerken....'; any other progress box runs on.
    struct StoppingDialogs : test::ScriptedDialogs
    {
        std::unique_ptr<kv::Progress> createProgress(const QString& caption) override
        {
            auto progress = std::make_unique<kv::HeadlessProgress>(caption);
            if (caption == QStringLiteral(" Moment, bijwerken...."))
                progress->setPollHook([](kv::HeadlessProgress& p) { p.cancel(); });
            return progress;
        }
    } stopping;
    {
        core::TKoperNummersForm window(*mod, *reg, stopping);
        window.show();
        // Yes starts the update, which the box then stops: no error follows, and SUM(ACTIVE) stays
        // 0.
        stopping.expect(ui::Button::Yes | ui::Button::No, ui::Button::Yes, QStringLiteral("Bedrijfscodes activeren"));
        window.findChild<QAction*>(QStringLiteral("AllesActiefAction"))->trigger();
        EXPECT_TRUE(stopping.texts(ui::Icon::Error).isEmpty()) << "a stop is no error";
        window.reject();
    }
    EXPECT_EQ(isql(QStringLiteral("SELECT SUM(ACTIVE) FROM EANCOMNRS;")), QStringList{QStringLiteral("0")});
}

// A name typed with characters the database cannot hold ("Koperslijst", the products) is refused by its column
// and kept in the grid, in whichever master-data window; nothing reaches the database as '?'. Mended, it goes in.
TEST_F(MasterDataTest, TypedNamesTheDatabaseCannotHoldAreRefusedByTheirColumn)
{
    addCompany(8712345000001, QStringLiteral("Koper BV"), QStringLiteral("B"), true);
    addCompany(8712345000002, QStringLiteral("Tulpen BV"), QStringLiteral("B"), true);
    conn.execute(QStringLiteral("INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM, ACTIVE) VALUES (100, 'Roos', 1)"));
    conn.execute(QStringLiteral("INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM, ACTIVE) VALUES (200, 'Tulp', 1)"));
    conn.commitRetaining();
    // Polish letters, Greek letters and an emoji. The expected refusal lists each character the
    // database cannot hold, in the order typed, and ó is not among them.
    const QString typed = QStringLiteral("Hurtownia \u0141\u00f3d\u017a \u03a9\u03bc\u03ad\u03b3\u03b1 \U0001F337");
    const QString named = QStringLiteral("bevat tekens die de database niet kan bewaren: \"\u0141\", \"\u017a\", \"\u03a9\", "
                                         "\"\u03bc\", \"\u03ad\", \"\u03b3\", \"\u03b1\", \"\U0001F337\".");
    struct Case
    {
        // Each case makes a fresh master-data window and names the field under test and the column
        // caption the refusal must use.
        std::function<std::unique_ptr<core::MasterDataForm>()> window;
        const char* field;
        const char* caption;
    };
    const Case cases[] = {
        {[&] { return std::make_unique<core::TKoperNummersForm>(*mod, *reg, dialogs); }, "COMPANY_NAME", "Bedrijfsnaam"},
        {[&] { return std::make_unique<core::TProductCodesForm>(*mod, *reg, dialogs); }, "PRODUCTNAAM", "Productnaam"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // Cleared for each case, so the error count starts at zero for each window.
        dialogs.clear();
        std::unique_ptr<core::MasterDataForm> window = c.window();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ui::DataGrid* grid = window->grid();
        QTableView* view = grid->view();
        const QModelIndex cell = grid->gridModel()->index(0, grid->gridModel()->columnOfField(QLatin1String(c.field)));
        // As a user would: click the cell, press F2 to edit, select all, type, press Return to
        // commit the editor, then press Down to leave the row, which posts it.
        auto typeInCell = [&](const QString& text) {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
            QTest::keyClick(view, Qt::Key_F2);
            auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(view->currentIndex()));
            ASSERT_TRUE(editor);
            editor->selectAll();
            kv::test::typeText(editor, text);
            QTest::keyClick(editor, Qt::Key_Return);
            QTest::keyClick(view, Qt::Key_Down);
        };
        typeInCell(typed);
        // Exactly one refusal, beginning with the caption and the list of characters.
        ASSERT_EQ(dialogs.texts(ui::Icon::Error).size(), 1) << dialogs.allTexts().join(u'\n').toStdString();
        EXPECT_TRUE(dialogs.texts(ui::Icon::Error).first().startsWith(
            QStringLiteral("Het veld \"%1\" ").arg(QLatin1String(c.caption)) + named))
            << dialogs.texts(ui::Icon::Error).first().toStdString();
        // The record stays in Edit and the cell keeps the typed text, so nothing was posted, not
        // even with '?' in place of the characters.
        EXPECT_EQ(window->table().state(), db::DatasetState::Edit);
        EXPECT_EQ(cell.data().toString(), typed);
        // The mended text posts: no new error appears and the dataset is back in Browse.
        typeInCell(QStringLiteral("Hurtownia Lodz Omega"));
        EXPECT_EQ(dialogs.texts(ui::Icon::Error).size(), 1) << dialogs.allTexts().join(u'\n').toStdString();
        EXPECT_EQ(window->table().state(), db::DatasetState::Browse);
        window->reject();
    }
    // The first rows, Koper BV and Roos, now hold the mended name; Tulpen BV and Tulp are
    // untouched.
    EXPECT_EQ(isql(QStringLiteral("SELECT COMPANY_NAME FROM EANCOMNRS ORDER BY 1;"
                                  "SELECT PRODUCTNAAM FROM PRODUCTCODES ORDER BY 1;")),
              (QStringList{QStringLiteral("Hurtownia Lodz Omega"), QStringLiteral("Tulpen BV"),
                           QStringLiteral("Hurtownia Lodz Omega"), QStringLiteral("Tulp")}));
}

// A sort value typed with characters the database cannot hold, still pending when the window closes, is dropped
// with the refusal shown, not without a word.
TEST_F(MasterDataTest, APendingSortValueTheDatabaseCannotHoldIsRefusedAloudOnClosing)
{
    conn.execute(QStringLiteral("INSERT INTO SORTCODES (CODE, OMSCHRIJVING) VALUES ('S20', 'Lengte')"));
    conn.execute(QStringLiteral("INSERT INTO SKVALUES (SKCODE, SKVALUE, SKVALUEDESCR) VALUES ('S20', '060', 'Lang')"));
    conn.commitRetaining();
    core::TSortCodesForm window(*mod, *reg, dialogs, {});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Tab 1 holds ValuesGrid.
    window.findChild<QTabWidget*>(QStringLiteral("PageControl"))->setCurrentIndex(1);
    auto* values = window.findChild<ui::DataGrid*>(QStringLiteral("ValuesGrid"));
    ASSERT_TRUE(values);
    QTableView* view = values->view();
    const QModelIndex cell = values->gridModel()->index(0, values->gridModel()->columnOfField(QStringLiteral("SKVALUEDESCR")));
    ASSERT_TRUE(cell.isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    QTest::keyClick(view, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(view->currentIndex()));
    ASSERT_TRUE(editor);
    editor->selectAll();
    // Return commits the editor, but no row change follows, so the value is still pending when the
    // window is rejected.
    kv::test::typeText(editor, QStringLiteral("D\u0142ugi"));
    QTest::keyClick(editor, Qt::Key_Return);
    window.reject();
    // Closing shows exactly this refusal, with the line asking to replace or remove the
    // characters, and the database keeps Lang.
    EXPECT_EQ(dialogs.texts(ui::Icon::Error),
              QStringList{QStringLiteral("Het veld \"Omschrijving\" bevat tekens die de database niet kan bewaren: \"\u0142\".\r\n"
                                         "Vervang of verwijder deze tekens.")});
    EXPECT_EQ(isql(QStringLiteral("SELECT SKVALUEDESCR FROM SKVALUES;")), QStringList{QStringLiteral("Lang")});
}

TEST_F(MasterDataTest, AuctionGroupWindowImportRulesAndGroupOrder)
{
    int id = 0;
    // Three groups of auction 3 at location 2, numbered 100, 12A and 9.
    for (const char* group : {"100", "12A", "9"})
        conn.execute(QStringLiteral("INSERT INTO VEILGROEPNRS (VEILGROEPNRID, JQVEILINGNR, VEILVESTNR, VEILGROEPNR, PRODUCTTYPE, "
                                    "ACTIVE) VALUES (:I, 3, 2, :G, 0, 1)"),
                     {{QStringLiteral("I"), ++id}, {QStringLiteral("G"), QString::fromLatin1(group)}});
    conn.commitRetaining();
    int imported = 0;
    core::MasterDataImports imports;
    // Counts the calls instead of importing.
    imports.auctionGroups = [&imported](QWidget*, int, int, int, int) {
        ++imported;
        return true;
    };
    core::TVeilgroepenForm window(*mod, *reg, dialogs, imports);
    window.show();
    EXPECT_EQ(window.auctionBox()->findText(QStringLiteral("Plantion")), -1);
    window.import(1);
    // Without an auction and location chosen, import refuses with an error and calls nothing.
    EXPECT_EQ(dialogs.texts(ui::Icon::Error), QStringList{QStringLiteral("Voor importeren moet u eerst een veiling en vestiging kiezen")});
    // Choosing auction 1 enables the location box and the plants import; with location 1 chosen,
    // import then calls the counting hook once.
    window.auctionBox()->setCurrentIndex(window.auctionBox()->findData(1));
    EXPECT_TRUE(window.locationBox()->isEnabled());
    EXPECT_TRUE(window.importPlantsButton()->isEnabled());
    EXPECT_EQ(window.importFlowersButton()->text(), QStringLiteral("Import Bloemen"));
    window.locationBox()->setCurrentIndex(window.locationBox()->findData(1));
    window.import(2);
    EXPECT_EQ(imported, 1);
    window.auctionBox()->setCurrentIndex(window.auctionBox()->findData(3));
    // Another auction resets the location to index 0 and, as checked below, disables the plants
    // import.
    EXPECT_EQ(window.locationBox()->currentIndex(), 0);
    // The group numbers sort by their leading number.
    ui::DataGrid* grid = window.grid();
    // Sorted by leading number, 9 comes before 12A and 12A before 100, where text order would put
    // 100 first.
    grid->sortBy(QStringLiteral("VEILGROEPNR"), Qt::AscendingOrder);
    QStringList order;
    for (int row = 0; row < grid->gridModel()->rowCount(); ++row)
        order << grid->gridModel()->index(row, grid->gridModel()->columnOfField(QStringLiteral("VEILGROEPNR"))).data().toString();
    EXPECT_EQ(order, (QStringList{QStringLiteral("9"), QStringLiteral("12A"), QStringLiteral("100")}));
    EXPECT_FALSE(window.importPlantsButton()->isEnabled());
    // The status bar counts the three groups shown.
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral(" Totaal 3 veilgroepen"));
    window.reject();
}

// Clicks and keys as a user gives them: a key goes to the cell that has the focus and nowhere else.
TEST_F(MasterDataTest, SpaceOnAnotherRowsActiveBoxLeavesTheNameAlone)
{
    conn.execute(QStringLiteral("INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM, ACTIVE) VALUES (100, 'Roos', 0)"));
    conn.execute(QStringLiteral("INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM, ACTIVE) VALUES (200, 'Tulp', 0)"));
    conn.execute(QStringLiteral("INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM, ACTIVE) VALUES (300, 'Lelie', 0)"));
    conn.commitRetaining();
    {
        core::TProductCodesForm window(*mod, *reg, dialogs);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ui::DataGrid* grid = window.grid();
        QTableView* view = grid->view();
        ui::GridModel* model = grid->gridModel();
        auto rowOf = [&](const char* name) {
            for (int row = 0; row < model->rowCount(); ++row)
                if (model->index(row, model->columnOfField(QStringLiteral("PRODUCTNAAM"))).data().toString() == QLatin1String(name))
                    return row;
            return -1;
        };
        const int name = model->columnOfField(QStringLiteral("PRODUCTNAAM"));
        const int active = model->columnOfField(QStringLiteral("ACTIVE"));
        // The name of the first product, then the box of the second.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(model->index(rowOf("Roos"), name)).center());
        const QRect cell = view->visualRect(model->index(rowOf("Tulp"), active));
        // The option describes a centred check box in that cell, so the style gives the rectangle
        // of the indicator itself and the click lands on the box.
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.rect = cell;
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        option.displayAlignment = Qt::AlignCenter;
        const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
        // The click ticks Tulp and makes its box the focused cell.
        EXPECT_EQ(model->index(rowOf("Tulp"), active).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        // Space goes to the box that has the focus: it is unticked again.
        QTest::keyClick(view, Qt::Key_Space);
        EXPECT_EQ(model->index(rowOf("Tulp"), active).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        // Roos, clicked earlier, is not changed by the Space.
        EXPECT_EQ(model->index(rowOf("Roos"), name).data().toString(), QStringLiteral("Roos"));
        // A row change saves what there is.
        QTest::keyClick(view, Qt::Key_Down);
        window.reject();
    }
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();
    // After the two toggles Tulp is back at 0, and no name is touched.
    EXPECT_EQ(isql(QStringLiteral("SELECT PRODUCTCODE || ' ' || PRODUCTNAAM || ' ' || ACTIVE FROM PRODUCTCODES ORDER BY 1;")),
              (QStringList{QStringLiteral("100 Roos 0"), QStringLiteral("200 Tulp 0"), QStringLiteral("300 Lelie 0")}));
}

// Two imports of one auction's file, the second for one product type: the groups of the first are found
// again, also those of the other types, and nothing stops on a group that is there already.
TEST_F(MasterDataTest, AuctionGroupImportForATypeAfterOneForAllFindsTheGroupsItMade)
{
    QTemporaryDir folder;
    const QString csv = folder.filePath(QStringLiteral("groepen.csv"));
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Four groups in the file, with CRLF line ends and one quoted description.
        f.write("10;Tulpen groot\r\n11;\"Rozen kort\"\r\n12;Gerbera\r\n13;Lelies\r\n");
    }
    // The importer works over conn, the scripted dialogs and the registry, and reads from the
    // temporary folder. The factory lambda holds its own copy of env, so later changes to env do
    // not reach it.
    core::CodeListEnvironment env;
    env.connection = &conn;
    env.dialogs = &dialogs;
    env.registry = reg.get();
    env.codeListFolder = folder.path();
    const core::MasterDataImports imports =
        core::codeListMasterDataImports(folder.path(), [env] { return core::CodeListImporter(env); });
    // One answer object serves both imports below.
    FileDialogAnswer answer(csv);
    {
        core::TVeilgroepenForm window(*mod, *reg, dialogs, imports);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.auctionBox()->setCurrentIndex(window.auctionBox()->findText(QStringLiteral("FloraHolland")));
        window.locationBox()->setCurrentIndex(window.locationBox()->findText(QStringLiteral("NLD Naaldwijk")));
        // The first import, for all product types, adds 4 groups. The second, for Tulpen, adds 0
        // and changes 3, after which the window shows 1 group.
        window.productTypeBox()->setCurrentIndex(window.productTypeBox()->findText(QStringLiteral("Alle ProductTypen")));
        QTest::mouseClick(window.importFlowersButton(), Qt::LeftButton);
        window.productTypeBox()->setCurrentIndex(window.productTypeBox()->findText(QStringLiteral("Tulpen")));
        QTest::mouseClick(window.importFlowersButton(), Qt::LeftButton);
        EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral(" Totaal 1 veilgroepen"));
        window.reject();
    }
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();
    EXPECT_EQ(dialogs.texts(ui::Icon::Information),
              (QStringList{QStringLiteral("Veilgroepen update:\r\n4 records toegevoegd\r\n0 records aangepast (of dubbel in lijst)"),
                           QStringLiteral("Veilgroepen update:\r\n0 records toegevoegd\r\n3 records aangepast (of dubbel in lijst)")}));
    // Each group appears once with one product type, so the second import found the groups of the
    // first rather than adding them again.
    EXPECT_EQ(isql(QStringLiteral("SELECT TRIM(VEILGROEPNR) || ' ' || PRODUCTTYPE || ' ' || TRIM(DESCRIPTION) FROM VEILGROEPNRS "
                                  "WHERE JQVEILINGNR = 3 AND VEILVESTNR = 2 ORDER BY 1;")),
              (QStringList{QStringLiteral("10 1 Tulpen groot"), QStringLiteral("11 4 Rozen kort"), QStringLiteral("12 0 Gerbera"),
                           QStringLiteral("13 5 Lelies")}));
}

// An import lets events through while it runs (its progress box moves): a second click on an import button
// meanwhile starts no import inside the first.
TEST_F(MasterDataTest, ASecondClickOnAnImportButtonWhileOneRunsDoesNothing)
{
    int runs = 0;
    QPushButton* again = nullptr;
    // Runs inside the import. The window must be disabled at that point; it is then clicked twice,
    // once as a mouse click and once by a direct click, and processEvents delivers anything the
    // clicks queued.
    auto clickAgain = [&] {
        ++runs;
        EXPECT_FALSE(again->window()->isEnabled());
        QTest::mouseClick(again, Qt::LeftButton);
        again->click();
        QCoreApplication::processEvents();
    };
    core::MasterDataImports imports;
    imports.products = [&](QWidget*) {
        clickAgain();
        return true;
    };
    imports.auctionGroups = [&](QWidget*, int, int, int, int) {
        clickAgain();
        return true;
    };
    {
        core::TProductCodesForm window(*mod, *reg, dialogs, imports);
        window.show();
        again = window.findChild<QPushButton*>(QStringLiteral("ImportBtn"));
        ASSERT_TRUE(again);
        QTest::mouseClick(again, Qt::LeftButton);
        // One run only: the clicks during the import started no second import, and the window is
        // enabled again afterwards.
        EXPECT_EQ(runs, 1);
        EXPECT_TRUE(window.isEnabled());
        window.reject();
    }
    {
        core::TVeilgroepenForm window(*mod, *reg, dialogs, imports);
        window.show();
        // Auction 3 and location 2 are chosen so that the flowers import may start.
        window.auctionBox()->setCurrentIndex(window.auctionBox()->findData(3));
        window.locationBox()->setCurrentIndex(window.locationBox()->findData(2));
        again = window.importFlowersButton();
        QTest::mouseClick(again, Qt::LeftButton);
        EXPECT_EQ(runs, 2);
        EXPECT_TRUE(window.isEnabled());
        window.reject();
    }
    // No dialog at all, not even a refusal of the second click.
    EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();
}

TEST_F(MasterDataTest, ContainerPricesAndQuickCodeProductNamesAreShownAndChosen)
{
    conn.execute(QStringLiteral("INSERT INTO AFLEVFUST (FUSTCODE, FUSTNAAM, PRIJS) VALUES (575, 'Emmer', 1.25)"));
    conn.execute(QStringLiteral("INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM, ACTIVE) VALUES (100, 'Roos', 1)"));
    conn.execute(QStringLiteral("INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM, ACTIVE) VALUES (200, 'Gras', 1)"));
    conn.execute(QStringLiteral("INSERT INTO AVBSNELCODES (SNELCODE, PRODUCTCODE) VALUES ('R1', 100)"));
    conn.commitRetaining();
    {
        auto* window = new core::TAflevFustForm(*mod, *reg, dialogs);
        window->show();
        ui::GridModel* model = window->grid()->gridModel();
        const int price = model->columnOfField(QStringLiteral("PRIJS"));
        ASSERT_GE(price, 0);
        EXPECT_EQ(model->headerData(price, Qt::Horizontal).toString(), QStringLiteral("Prijs"));
        // The price shows with two decimals in the current locale.
        EXPECT_EQ(model->index(0, price).data().toString(), QLocale().toString(1.25, 'f', 2));
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    {
        core::TSnelCodesForm window(*mod, *reg, dialogs);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ui::GridModel* model = window.grid()->gridModel();
        int nameColumn = -1;
        // The product-name column is found by its header, Productnaam.
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal).toString() == QLatin1String("Productnaam"))
                nameColumn = c;
        ASSERT_GE(nameColumn, 0);
        EXPECT_EQ(model->index(0, nameColumn).data().toString(), QStringLiteral("Roos"));
        // Chosen by its name, the product's code goes into the quick code.
        QTableView* view = window.grid()->view();
        view->setCurrentIndex(model->index(0, nameColumn));
        // F2 opens a LookupCombo of the products by name; choosing Gras puts its code, 200, into
        // the quick code.
        QTest::keyClick(view, Qt::Key_F2);
        auto* box = qobject_cast<ui::LookupCombo*>(view->indexWidget(view->currentIndex()));
        ASSERT_TRUE(box);
        int gras = -1;
        for (int row = 0; row < box->rowCount(); ++row)
            if (box->columnText(row, 0) == QLatin1String("Gras"))
                gras = row;
        ASSERT_GE(gras, 0);
        box->setCurrentIndex(gras);
        ASSERT_TRUE(window.grid()->commitEditor());
        EXPECT_EQ(model->index(0, nameColumn).data().toString(), QStringLiteral("Gras"));
        ASSERT_TRUE(mod->tbSnelcodes().post());
        window.reject();
    }
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();
    EXPECT_EQ(isql(QStringLiteral("SELECT PRODUCTCODE FROM AVBSNELCODES WHERE SNELCODE = 'R1';")), QStringList{QStringLiteral("200")});
}

// The summary of an import by hand follows the work: its progress box is gone by then.
TEST_F(MasterDataTest, AnImportsSummaryIsNotHiddenUnderItsProgressBox)
{
    QTemporaryDir folder;
    const QString cp = folder.filePath(QStringLiteral("CP20240301.txt"));
    {
        QFile f(cp);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Two products, one name quoted.
        f.write("1;100;x;x;'Roos';x;x;x;x;x;\r\n1;200;x;x;Gras;x;x;x;x;x;\r\n");
    }
    // Made by the scripted dialogs, which the last check asks whether any message came while the
    // box was up.
    std::unique_ptr<kv::Progress> box = dialogs.createProgress(QStringLiteral("Voortgang"));
    core::CodeListEnvironment env;
    env.connection = &conn;
    env.dialogs = &dialogs;
    env.progress = box.get();
    env.registry = reg.get();
    env.codeListFolder = folder.path();
    const core::MasterDataImports imports =
        core::codeListMasterDataImports(folder.path(), [env] { return core::CodeListImporter(env); });
    FileDialogAnswer answer(cp);
    {
        core::TProductCodesForm window(*mod, *reg, dialogs, imports);
        window.show();
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("ImportBtn")), Qt::LeftButton);
        EXPECT_EQ(window.grid()->shownRowCount(), 2);
        window.reject();
    }
    // The summary counts two added and none changed, and it did not come while the progress box
    // was up.
    EXPECT_EQ(dialogs.texts(ui::Icon::Information),
              QStringList{QStringLiteral("Productcodelijst update:\r\n2 productcode records toegevoegd\r\n"
                                         "0 productcode records aangepast (of dubbel in lijst)")});
    EXPECT_EQ(dialogs.textsUnderProgress(), QStringList{});
}

// A product-code (CP) or company (CC) file of count lines, its codes from first on.
QString writeLongCodeList(const QString& folder, bool products, qint64 first, int count)
{
    // The file is named CP or CC followed by first, so products from 1000 give CP1000.txt. It has
    // count lines, with codes first to first + count - 1; an empty path means the file could not
    // be opened.
    const QString file = QDir(folder).filePath(QStringLiteral("%1%2.txt").arg(products ? "CP" : "CC").arg(first));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    QByteArray text;
    for (qint64 code = first; code < first + count; ++code) {
        const QByteArray number = QByteArray::number(code);
        text += products ? "1;" + number + ";x;x;'Product " + number + "';x;x;x;x;x;\r\n"
                         : "1;" + number + ";Bedrijf " + number + ";;;;;K;;;;;;;;;;;;NL\r\n";
    }
    f.write(text);
    return file;
}

// An import by hand on the window's own progress box, the window shown modally as the main window shows it.
class LongImportTest : public MasterDataTest
{
protected:
    // The stop tests expect an import of this many lines to be stopped before it ends.
    static constexpr int kLines = 100000;

    void SetUp() override
    {
        MasterDataTest::SetUp();
        // A real progress box from MessageDialogs, a TProgressBox, so it is a window that can be
        // seen, made active and clicked.
        progress = ui::MessageDialogs().createProgress(QString());
        box = dynamic_cast<ui::TProgressBox*>(progress.get());
        ASSERT_TRUE(box);
        env.connection = &conn;
        env.dialogs = &dialogs;
        env.progress = progress.get();
        env.registry = reg.get();
        env.codeListFolder = folder.path();
        // The lambda captures this, so each importer is made from env as it stands at that moment.
        imports = core::codeListMasterDataImports(folder.path(), [this] { return core::CodeListImporter(env); });
    }

    std::unique_ptr<core::MasterDataForm> window(bool products)
    {
        if (products)
            return std::make_unique<core::TProductCodesForm>(*mod, *reg, dialogs, imports);
        return std::make_unique<core::TKoperNummersForm>(*mod, *reg, dialogs, imports);
    }

    // Runs the window modally, clicks "I" and picks file; duringRun is called once while the import counts its
    // lines. Returns the rows the grid shows after the import.
    int runImport(core::MasterDataForm& form, const QString& file, const std::function<void()>& duringRun)
    {
        FileDialogAnswer answer(file);
        bool done = false;
        QTimer watch;
        watch.setInterval(5);
        // Every 5 ms the box is checked. The first time it is visible with a '(' in its caption,
        // taken as the import counting its lines, duringRun is called, and only that once.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!done && box->isVisible() && box->caption().contains(u'(')) {
                done = true;
                duringRun();
            }
        });
        watch.start();
        int shown = -1;
        QTimer::singleShot(0, &form, [&] {
            clickAsUser(form.findChild<QPushButton*>(QStringLiteral("ImportBtn")));
            shown = form.grid()->shownRowCount();
            form.reject();
        });
        form.exec();
        EXPECT_TRUE(done) << "the import ended before it was seen running";
        return shown;
    }

    // Rows of table whose key lies in [first, first + kLines), as committed.
    int committedRows(bool products, qint64 first)
    {
        // Counted in a new transaction of its own, not in conn's running one.
        const std::unique_ptr<db::Transaction> tx = conn.newTransaction();
        const QString sql = products
                                ? QStringLiteral("SELECT COUNT(*) FROM PRODUCTCODES WHERE PRODUCTCODE BETWEEN :A AND :B")
                                : QStringLiteral("SELECT COUNT(*) FROM EANCOMNRS WHERE EAN BETWEEN :A AND :B");
        // BETWEEN is inclusive, so B is first + kLines - 1: exactly the codes this run's file
        // holds.
        const db::Params range{{QStringLiteral("A"), first}, {QStringLiteral("B"), first + kLines - 1}};
        return conn.scalar(sql, range, tx.get()).toInt();
    }

    int tableRows(bool products)
    {
        const std::unique_ptr<db::Transaction> tx = conn.newTransaction();
        const QString sql =
            products ? QStringLiteral("SELECT COUNT(*) FROM PRODUCTCODES") : QStringLiteral("SELECT COUNT(*) FROM EANCOMNRS");
        return conn.scalar(sql, {}, tx.get()).toInt();
    }

    QTemporaryDir folder;
    std::unique_ptr<kv::Progress> progress;
    ui::TProgressBox* box = nullptr;
    core::CodeListEnvironment env;
    core::MasterDataImports imports;
};

// "Annuleer" and Escape on the progress box stop an import started in "Productcodes" or "Bedrijfscodes", shown
// modally: the rows that went in stay and the window shows them; the product import reports what it did, the
// company list keeps its date.
TEST_F(LongImportTest, AnnuleerAndEscapeOnTheBoxStopTheImportOfAModalWindow)
{
    struct Case
    {
        bool products;
        bool escape;
    };
    int run = 0;
    for (const Case c : {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}}) {
        SCOPED_TRACE(std::string(c.products ? "Productcodes" : "Bedrijfscodes") + (c.escape ? ", Escape" : ", Annuleer"));
        // run goes on across all four cases, so each file's codes lie in a range of kLines of
        // their own: products from 1000 and 101000, companies from 8700000000000 + 200000 and +
        // 300000.
        const qint64 first = (c.products ? 1000 : Q_INT64_C(8700000000000)) + qint64(run++) * kLines;
        const QString file = writeLongCodeList(folder.path(), c.products, first, kLines);
        ASSERT_FALSE(file.isEmpty());
        dialogs.clear();
        const std::unique_ptr<core::MasterDataForm> form = window(c.products);
        // For Escape, waits up to 30 s for the box to be the active window and sends the key to
        // its window; otherwise Annuleer is clicked as a user would.
        const int shown = runImport(*form, file, [&] {
            if (c.escape) {
                // The user presses Escape in the box once it is the active window.
                EXPECT_TRUE(QTest::qWaitFor([this] { return box->isActiveWindow(); }, 30000));
                QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
            } else {
                clickAsUser(box->cancelButton());
            }
        });
        // Some but not all of the file's rows are committed, and after the stop the grid shows the
        // whole table.
        const int added = committedRows(c.products, first);
        EXPECT_GT(added, 0);
        EXPECT_LT(added, kLines);
        EXPECT_EQ(shown, tableRows(c.products));
        EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();
        if (c.products)
            EXPECT_EQ(dialogs.texts(ui::Icon::Information),
                      QStringList{QStringLiteral("Productcodelijst update:\r\n%1 productcode records toegevoegd\r\n"
                                                 "0 productcode records aangepast (of dubbel in lijst)")
                                      .arg(added)});
        else
            EXPECT_TRUE(dialogs.texts(ui::Icon::Information).isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();
        // A stopped company list is no import of the list: its date stays.
        EXPECT_FALSE(reg->exists(keys::EANcomcodeListDateTime));
    }
}

// Closing a master-data window from its title bar while its import runs asks whether to stop the import: "Nee"
// lets it run on, "Ja" stops it; the window stays throughout and shows what went in.
TEST_F(LongImportTest, ClosingAWindowWhileItsImportRunsAsksAndKeepsTheWindow)
{
    const qint64 first = 5000;
    const QString file = writeLongCodeList(folder.path(), true, first, kLines);
    ASSERT_FALSE(file.isEmpty());
    const std::unique_ptr<core::MasterDataForm> form = window(true);
    bool shownAfterNo = false;
    bool shownAfterYes = false;
    const int shown = runImport(*form, file, [&] {
        // First No: the window stays and the import goes on. Then Yes: the import stops, and the
        // window still stays. Each question must contain 'afbreken'.
        dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::No, QStringLiteral("afbreken"));
        closeAsUser(form.get());
        shownAfterNo = form->isVisible();
        dialogs.expect(ui::Button::Yes | ui::Button::No, ui::Button::Yes, QStringLiteral("afbreken"));
        closeAsUser(form.get());
        shownAfterYes = form->isVisible();
    });
    dialogs.verifyDone();
    EXPECT_TRUE(shownAfterNo);
    EXPECT_TRUE(shownAfterYes);
    // The import stopped partway after the Yes, and the summary reports the rows that went in.
    const int added = committedRows(true, first);
    EXPECT_GT(added, 0);
    EXPECT_LT(added, kLines);
    EXPECT_EQ(shown, tableRows(true));
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();
    EXPECT_EQ(dialogs.texts(ui::Icon::Information),
              QStringList{QStringLiteral("Productcodelijst update:\r\n%1 productcode records toegevoegd\r\n"
                                         "0 productcode records aangepast (of dubbel in lijst)")
                              .arg(added)});
}

TEST(SystemInfoTest, ThisComputerUnderTheWindowsLabels)
{
    const util::SystemFacts facts = util::ReadSystemFacts(QDir::tempPath());
    // The checks expect a Linux kernel and this machine's host name.
    EXPECT_TRUE(facts.kernel.startsWith(QStringLiteral("Linux "))) << facts.kernel.toStdString();
    EXPECT_EQ(facts.host, QSysInfo::machineHostName());
    EXPECT_FALSE(facts.cpu.isEmpty());
    const QStringList lines = util::SystemInfoLines({QStringLiteral("Kolvanta EAB"), QStringLiteral("10.1.11.0"), QStringLiteral("10.1"),
                                                     QStringLiteral("/data/JQEAB.FDB"), QStringLiteral("/home/kweker/JQEAB.FDB")},
                                                    facts);
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines[0], QStringLiteral("Kolvanta EAB 10.1.11.0"));
    EXPECT_EQ(lines[1], QStringLiteral("Database version : 10.1"));
    EXPECT_EQ(lines[3], QStringLiteral("  locaal : /home/kweker/JQEAB.FDB"));
    EXPECT_TRUE(lines[4].isEmpty());
    EXPECT_TRUE(lines[8].startsWith(QStringLiteral("RAM          : ")) && lines[8].endsWith(QStringLiteral(" GB")));
    EXPECT_TRUE(lines[9].startsWith(QStringLiteral("DriveC       : ")) && lines[9].endsWith(QStringLiteral("vrij)")));
}

} // namespace
} // namespace kv::test
