// The program speaks Dutch whatever the environment says: Qt's own button texts, numbers and dates,
// and an empty date shows empty in a bound date box and in a grid.

#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/language.h"
#include "platform/ui/databinders.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/grid/gridmodel.h"
#include "platform/ui/messagedialogs.h"
#include "platform/ui/typedboxes.h"
#include "tests/support/fbtest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kv;

// gtest uses this overload to print QString values in failed checks as quoted text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Set in the child started by EnglishEnvironmentStillGetsDutch, so the child skips that test
// instead of starting another child.
constexpr char kChildVariable[] = "KV_DUTCH_TEXTS_CHILD";

class DutchTexts : public ::testing::Test
{
protected:
    // Switches the running application to Dutch once for the whole suite. The suite setup fails if
    // useDutchLanguage reports false.
    static void SetUpTestSuite() { ASSERT_TRUE(useDutchLanguage(*QCoreApplication::instance())); }
};

// Texts of the buttons of the modal dialog shown by ask(), after which it is closed with reject.
QStringList buttonsOf(const std::function<void()>& ask)
{
    // Filled by a zero-delay timer that fires inside ask's modal loop. Unlike BoxProbe it does not
    // retry when no modal is up yet. The list is sorted so the buttons' layout order does not
    // matter.
    QStringList texts;
    QTimer::singleShot(0, [&texts] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
            if (b->isVisible())
                texts << b->text().remove(QLatin1Char('&'));
        // A message box is closed, which answers with its escape button. Any other dialog is
        // rejected.
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            box->close();
        else
            static_cast<QDialog*>(modal)->reject();
    });
    ask();
    texts.sort();
    return texts;
}

} // namespace

TEST_F(DutchTexts, StandardButtonsAndTheInputBoxReadDutch)
{
    ui::MessageDialogs dialogs;
    EXPECT_EQ(buttonsOf([&] { dialogs.yesNoCancel(QStringLiteral("Opslaan?")); }),
              (QStringList{QStringLiteral("Annuleren"), QStringLiteral("Ja"), QStringLiteral("Nee")}));
    EXPECT_EQ(buttonsOf([&] {
                  dialogs.ask(ui::Icon::Question, ui::Button::Yes | ui::Button::No | ui::Button::Ignore,
                              QStringLiteral("Voor beeldveilen"));
              }),
              (QStringList{QStringLiteral("Ja"), QStringLiteral("Nee"), QStringLiteral("Negeren")}));
    // The program's own OK/Cancel dialog names its cancel button "Annuleer".
    EXPECT_EQ(buttonsOf([&] { dialogs.inputBox(QStringLiteral("Nieuwe lijst"), QStringLiteral("Naam:"), {}); }),
              (QStringList{QStringLiteral("Annuleer"), QStringLiteral("OK")}));
}

TEST_F(DutchTexts, NumbersAndDatesAreDutch)
{
    EXPECT_EQ(QLocale().name(), QStringLiteral("nl_NL"));
    EXPECT_EQ(QLocale().toString(1.5, 'f', 2), QStringLiteral("1,50"));
    // shownText shows dates as dd-MM-yyyy and times as hh:mm, with a decimal comma and no grouping
    // of integers. A null QVariant, an invalid date and an invalid datetime all show empty.
    const struct
    {
        QVariant value;
        const char* text;
    } cases[] = {
        {QDate(2026, 12, 7), "07-12-2026"},
        {QDateTime(QDate(2026, 12, 7), QTime(21, 0)), "07-12-2026 21:00"},
        {QTime(6, 5), "06:05"},
        {2.25, "2,25"},
        {12345, "12345"},
        {QStringLiteral("Rozen"), "Rozen"},
        {QVariant(), ""},
        {QDate(), ""},
        {QDateTime(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shownText(c.value), QString::fromLatin1(c.text)) << c.value.toString().toStdString();
}

// The same checks in a process whose environment asks for American English.
TEST_F(DutchTexts, EnglishEnvironmentStillGetsDutch)
{
    // Guard so the child, which inherits this variable, does not start a child of its own.
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "the child itself";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    // LANG, LC_ALL and LANGUAGE are all set to English, so neither the locale nor the translation
    // lookup can fall back to Dutch by accident.
    env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
    env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en_US"));
    child.setProcessEnvironment(env);
    // Runs this same test binary filtered to the two tests above. The output must report both as
    // passed.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=DutchTexts.StandardButtons*:DutchTexts.NumbersAndDates*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 2 tests"))) << out.toStdString();
}

namespace {

class DutchDates : public test::EmbeddedDbTest
{
protected:
    static void SetUpTestSuite() { useDutchLanguage(*QCoreApplication::instance()); }

    void SetUp() override
    {
        // If the embedded database cannot be prepared, setUpWithScript returns false and ds stays
        // null. Row 1 has a null date and row 2 a date.
        if (!setUpWithScript(QStringLiteral("CREATE TABLE NOTES (ID INTEGER NOT NULL PRIMARY KEY, SELLDATE DATE);"
                                            "COMMIT;"
                                            "INSERT INTO NOTES VALUES (1, NULL);"
                                            "INSERT INTO NOTES VALUES (2, '2026-12-07');"
                                            "COMMIT;")))
            return;
        ds = std::make_unique<db::Dataset>(*conn);
        ds->setTableName(QStringLiteral("NOTES"));
        ds->setOrderBy(QStringLiteral("ID"));
        // Ordering by ID makes row 0 the null-date row and row 1 the dated one, both in the
        // dataset and in the grid.
        ds->open();
    }

    // Reads straight from the database, past the dataset, to see what was really stored.
    QVariant stored(int id)
    {
        return conn->scalar(QStringLiteral("SELECT SELLDATE FROM NOTES WHERE ID = :I"), {{QStringLiteral("I"), id}});
    }

    std::unique_ptr<db::Dataset> ds;
};

} // namespace

TEST_F(DutchDates, EmptyDateInABoundDateEditShowsEmptyAndStaysEmpty)
{
    // The edit binds to the current row, ID 1 with a null date, so it starts empty.
    ui::MomentEdit edit(MomentKind::Date);
    ui::bindMomentEdit(&edit, ds.get(), QStringLiteral("SELLDATE"));
    EXPECT_EQ(edit.text(), QString());

    ASSERT_TRUE(ds->locate({QStringLiteral("ID")}, {2}));
    EXPECT_EQ(edit.text(), QStringLiteral("07-12-2026"));

    // Back on the empty row, then a change elsewhere: the date is still no date.
    ASSERT_TRUE(ds->locate({QStringLiteral("ID")}, {1}));
    EXPECT_EQ(edit.text(), QString());
    // ID 1 becomes 3 and is posted. The untouched null date must stay null and not be written as
    // some default date.
    ASSERT_TRUE(ds->edit());
    ds->fieldByName(QStringLiteral("ID")).setValue(3);
    ASSERT_TRUE(ds->post());
    EXPECT_TRUE(stored(3).isNull());

    // A date typed and emptied again.
    QTest::keyClicks(&edit, QStringLiteral("8-12-2026"));
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(edit.text(), QStringLiteral("08-12-2026"));
    ASSERT_TRUE(ds->post());
    EXPECT_EQ(stored(3).toDate(), QDate(2026, 12, 8));
    // Selecting all, deleting and pressing Return must store null and leave the edit empty.
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_Delete);
    QTest::keyClick(&edit, Qt::Key_Return);
    ASSERT_TRUE(ds->post());
    EXPECT_TRUE(stored(3).isNull());
    EXPECT_EQ(edit.text(), QString());
}

TEST_F(DutchDates, GridShowsDatesTheDutchWayAndAnEmptyDateEmpty)
{
    db::DatasetModel model(ds.get());
    ui::DataGrid grid;
    ui::GridColumn id;
    id.field = QStringLiteral("ID");
    ui::GridColumn date;
    date.field = QStringLiteral("SELLDATE");
    date.caption = QStringLiteral("Veildatum");
    grid.setColumns({id, date});
    grid.setSourceModel(&model);
    // Column 1 is SELLDATE, because the columns were set as ID, then the date.
    const auto cell = [&](int row) { return grid.gridModel()->index(row, 1).data().toString(); };
    EXPECT_EQ(cell(0), QString());
    EXPECT_EQ(cell(1), QStringLiteral("07-12-2026"));

    // Grouping adds rows that pair the column caption with the value, so every cell is scanned for
    // that text.
    grid.groupBy(QStringLiteral("SELLDATE"));
    QStringList shown;
    for (int r = 0; r < grid.gridModel()->rowCount(); ++r)
        for (int c = 0; c < grid.gridModel()->columnCount(); ++c)
            shown << grid.gridModel()->index(r, c).data().toString();
    EXPECT_TRUE(shown.join(u'|').contains(QStringLiteral("Veildatum: 07-12-2026"))) << shown.join(u'|').toStdString();
    EXPECT_FALSE(shown.join(u'|').contains(QStringLiteral("1752")));
}
