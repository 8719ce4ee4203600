// What a user types in a date, time or whole-number box is stored as typed or refused, naming the box: the one
// reading of typed dates and times, the boxes that take it, and whole numbers in cells and boxes, on a real
// database.
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/dberror.h"
#include "platform/text/typedmoment.h"
#include "platform/ui/databinders.h"
#include "platform/ui/typedboxes.h"
#include "tests/support/fbtest.h"
#include "tests/support/scripteddialogs.h"

#include <QApplication>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;
using kv::ui::Icon;

namespace {

TEST(TypedMoment, ReadsEveryDutchFormAndCompletesNothing)
{
    const int year = 2027;
    const QDate jan5(year, 1, 5);
    const struct
    {
        const char* typed;
        MomentKind kind;
        QVariant read; // invalid: refused
    } cases[] = {
        // Day, month, year with '-', '/', '.' or nothing between; a year of two digits is this century's.
        {"05-01-2027", MomentKind::Date, jan5},
        {"5-1-27", MomentKind::Date, jan5},
        {"05/01/2027", MomentKind::Date, jan5},
        {"5.1.2027", MomentKind::Date, jan5},
        {"050127", MomentKind::Date, jan5},
        {"05012027", MomentKind::Date, jan5},
        {" 17-01-2027 ", MomentKind::Date, QDate(2027, 1, 17)},
        {"29-02-2028", MomentKind::Date, QDate(2028, 2, 29)},
        // Nothing is completed, moved or guessed.
        {"05-01", MomentKind::Date, {}},
        {"0501", MomentKind::Date, {}},
        {"5012027", MomentKind::Date, {}},
        {"31-02-2027", MomentKind::Date, {}},
        {"05-13-2027", MomentKind::Date, {}},
        {"05-01-227", MomentKind::Date, {}},
        {"05-01-0202", MomentKind::Date, {}},
        {"14-12-3101x", MomentKind::Date, {}},
        {"05-01-2027 18:00", MomentKind::Date, {}},
        // Times: hours and minutes with ':' or '.' or nothing, seconds optional, or whole hours.
        {"18:00", MomentKind::Time, QTime(18, 0)},
        {"8.05", MomentKind::Time, QTime(8, 5)},
        {"1800", MomentKind::Time, QTime(18, 0)},
        {"830", MomentKind::Time, QTime(8, 30)},
        {"18", MomentKind::Time, QTime(18, 0)},
        {"18:00:30", MomentKind::Time, QTime(18, 0, 30)},
        {"24:00", MomentKind::Time, {}},
        {"18:5", MomentKind::Time, {}},
        {"18:60", MomentKind::Time, {}},
        // A date and its time; a date alone is no date and time.
        {"04-01-2027 18:00", MomentKind::DateTime, QDateTime(QDate(year, 1, 4), QTime(18, 0))},
        {"4-1-27  1800", MomentKind::DateTime, QDateTime(QDate(year, 1, 4), QTime(18, 0))},
        {"04012027 18.00", MomentKind::DateTime, QDateTime(QDate(year, 1, 4), QTime(18, 0))},
        {"04-01-2027", MomentKind::DateTime, {}},
        {"04-01-2027 18:00 uur", MomentKind::DateTime, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::optional<QVariant> read = typedMoment(QString::fromLatin1(c.typed), c.kind);
        if (!c.read.isValid()) {
            EXPECT_FALSE(read) << read.value_or(QVariant()).toString().toStdString();
            continue;
        }
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, c.read);
        // Shown again in the box's own form, which reads back as the same moment.
        EXPECT_EQ(typedMoment(momentText(*read, c.kind), c.kind), read);
    }
    // An empty box holds no value.
    ASSERT_TRUE(typedMoment(QStringLiteral("  "), MomentKind::Date));
    EXPECT_TRUE(typedMoment(QStringLiteral("  "), MomentKind::Date)->isNull());
    EXPECT_EQ(momentRefusal(QStringLiteral("31-02-2027"), MomentKind::Date, QStringLiteral("Veildatum")),
              QStringLiteral("'31-02-2027' is geen geldige datum voor \"Veildatum\". Typ dag-maand-jaar, bijvoorbeeld "
                             "05-01-2027."));
}

TEST(TypedNumber, AWholeNumberFieldRefusesAFractionNamingTheField)
{
    using db::ColumnType;
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
    const auto cLocale = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
    EXPECT_EQ(db::valueFromText(QStringLiteral("12"), ColumnType::Integer, QStringLiteral("Fstn")), QVariant(qlonglong(12)));
    EXPECT_EQ(db::valueFromText(QStringLiteral("12,0"), ColumnType::Integer, QStringLiteral("Fstn")), QVariant(qlonglong(12)));
    EXPECT_EQ(db::valueFromText(QStringLiteral("8712345000002"), ColumnType::BigInt), QVariant(qlonglong(8712345000002)));
    EXPECT_EQ(db::valueFromText(QStringLiteral("12,5"), ColumnType::Numeric, QStringLiteral("Prijs")), QVariant(12.5));
    const struct
    {
        const char* typed;
        ColumnType type;
        const char* refusal;
    } refused[] = {
        {"10,5", ColumnType::Integer, "\"Fstn\" is een heel getal; '10,5' is dat niet."},
        {"12.5", ColumnType::BigInt, "\"Fstn\" is een heel getal; '12.5' is dat niet."},
        {"Tul", ColumnType::Integer, "'Tul' is geen geldig getal voor \"Fstn\"."},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.typed);
        try {
            db::valueFromText(QString::fromLatin1(r.typed), r.type, QStringLiteral("Fstn"));
            ADD_FAILURE() << "taken";
        } catch (const db::DbError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(r.refusal));
        }
    }
}

// A row with a date, a date and time, a time and a count, edited through boxes in a window with a label each.
class TypedBoxesTest : public test::EmbeddedDbTest
{
protected:
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
    void SetUp() override
    {
        // Numbers as the program reads them: in Dutch.
        QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
        if (!setUpWithScript(QStringLiteral("CREATE TABLE NOTES (ID INTEGER NOT NULL PRIMARY KEY, SELLDATE DATE, "
                                            "DELIVERY TIMESTAMP, SENDTIME TIME, CARTS INTEGER);"
                                            "COMMIT;"
                                            "INSERT INTO NOTES VALUES (1, '2026-12-07', '2026-12-06 18:00', '06:30', 2);"
                                            "COMMIT;")))
            return;
        ds = std::make_unique<db::Dataset>(*conn);
        ds->setTableName(QStringLiteral("NOTES"));
        ds->open();
        auto* form = new QFormLayout(&window);
        lead = new QLineEdit(&window);
        sellDate = new ui::MomentEdit(MomentKind::Date, &window);
        delivery = new ui::MomentEdit(MomentKind::DateTime, &window);
        sendTime = new ui::MomentEdit(MomentKind::Time, &window);
        carts = new ui::WholeNumberBox(&window);
        carts->setRange(0, 999);
        other = new QLineEdit(&window);
        form->addRow(QStringLiteral("Kenmerk"), lead);
        form->addRow(QStringLiteral("Veildatum"), sellDate);
        form->addRow(QStringLiteral("Afleverdatum/tijd"), delivery);
        form->addRow(QStringLiteral("Zendtijd"), sendTime);
        form->addRow(QStringLiteral("Karren"), carts);
        form->addRow(QStringLiteral("Opmerking"), other);
        ui::bindMomentEdit(sellDate, ds.get(), QStringLiteral("SELLDATE"));
        ui::bindMomentEdit(delivery, ds.get(), QStringLiteral("DELIVERY"));
        ui::bindMomentEdit(sendTime, ds.get(), QStringLiteral("SENDTIME"));
        ui::bindSpinBox(carts, ds.get(), QStringLiteral("CARTS"));
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QVariant stored(const char* column)
    {
        return conn->scalar(QStringLiteral("SELECT %1 FROM NOTES WHERE ID = 1").arg(QLatin1String(column)));
    }

    // Keys to the window as the keyboard gives them, to whatever has the focus: the box is entered by Tab
    // from the control above it (or by a click), the old text selected; "{Tab}", "{Backtab}", "{Return}",
    // "{Del}", "{CtrlA}" and "{Click}" (a click on the box below the others) are those, any other character
    // is typed.
    void type(QWidget* box, const QString& keys, bool byClick = false)
    {
        if (byClick) {
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        } else {
            const QList<QWidget*> order{lead, sellDate, delivery, sendTime, carts, other};
            order.at(order.indexOf(box) - 1)->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
        }
        EXPECT_TRUE(box->hasFocus() || box->isAncestorOf(QApplication::focusWidget()));
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (keys.at(i) == u'{') {
                const qsizetype end = keys.indexOf(u'}', i);
                const QString name = keys.mid(i + 1, end - i - 1);
                i = end;
                if (name == u"Click")
                    QTest::mouseClick(other, Qt::LeftButton);
                else if (name == u"CtrlA")
                    QTest::keyClick(window.windowHandle(), Qt::Key_A, Qt::ControlModifier);
                else if (name == u"Backtab")
                    QTest::keyClick(window.windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
                else
                    QTest::keyClick(window.windowHandle(), name == u"Tab"   ? Qt::Key_Tab
                                                           : name == u"Del" ? Qt::Key_Delete
                                                                            : Qt::Key_Return);
            } else {
                QTest::keyClick(window.windowHandle(), keys.at(i).toLatin1());
            }
        }
        QApplication::processEvents();
    }

    std::unique_ptr<db::Dataset> ds;
    QWidget window;
    QLineEdit* lead = nullptr;
    ui::MomentEdit* sellDate = nullptr;
    ui::MomentEdit* delivery = nullptr;
    ui::MomentEdit* sendTime = nullptr;
    ui::WholeNumberBox* carts = nullptr;
    QLineEdit* other = nullptr;
    test::ScriptedDialogs dialogs;
};

TEST_F(TypedBoxesTest, ADateOrTimeTypedIsStoredAsTypedHoweverTheEditEnds)
{
    if (!ds)
        GTEST_SKIP();
    const struct
    {
        const char* what;
        const char* column;
        const char* keys;
        QVariant stored;
        bool byClick = false;
    } cases[] = {
        {"date, Tab", "SELLDATE", "05-01-2027{Tab}", QDate(2027, 1, 5)},
        {"date, Return", "SELLDATE", "17-01-2027{Return}", QDate(2027, 1, 17)},
        {"date, Shift+Tab", "SELLDATE", "5/1/27{Backtab}", QDate(2027, 1, 5)},
        {"date, a click elsewhere", "SELLDATE", "5.1.2027{Click}", QDate(2027, 1, 5)},
        {"date without marks", "SELLDATE", "18022027{Tab}", QDate(2027, 2, 18)},
        {"date typed after a click into it, Ctrl+A", "SELLDATE", "{CtrlA}31122026{Tab}", QDate(2026, 12, 31), true},
        {"date and time", "DELIVERY", "04-01-2027 18:00{Tab}", QDateTime(QDate(2027, 1, 4), QTime(18, 0))},
        {"date and time, Return", "DELIVERY", "4-1-27 6.30{Return}", QDateTime(QDate(2027, 1, 4), QTime(6, 30))},
        {"time", "SENDTIME", "18:45{Tab}", QTime(18, 45)},
        {"time, a click elsewhere", "SENDTIME", "0715{Click}", QTime(7, 15)},
        {"emptied", "SELLDATE", "{CtrlA}{Del}{Tab}", QVariant()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget* box = QByteArray(c.column) == "SELLDATE" ? static_cast<QWidget*>(sellDate)
                       : QByteArray(c.column) == "DELIVERY" ? static_cast<QWidget*>(delivery)
                                                            : static_cast<QWidget*>(sendTime);
        const QString keys = QString::fromLatin1(c.keys);
        type(box, keys, c.byClick);
        // One press of Tab (or the click) left the box; Return stays in it.
        EXPECT_EQ(box->hasFocus(), keys.endsWith(QStringLiteral("{Return}")));
        ASSERT_TRUE(ds->post());
        if (c.stored.isValid())
            EXPECT_EQ(stored(c.column), c.stored);
        else
            EXPECT_TRUE(stored(c.column).isNull());
        EXPECT_EQ(dialogs.allTexts(), QStringList{});
    }
    // Typed and posted before the box is left (a shortcut of the window): what was typed is stored.
    type(sellDate, QStringLiteral("{CtrlA}09-02-2027"));
    ASSERT_TRUE(ds->post());
    EXPECT_EQ(stored("SELLDATE"), QDate(2027, 2, 9));
}

TEST_F(TypedBoxesTest, TextThatIsNoDateOrWholeNumberIsRefusedNamingTheBoxAndNothingIsStored)
{
    if (!ds)
        GTEST_SKIP();
    const struct
    {
        QWidget* box;
        const char* keys;
        const char* column;
        QVariant old;
        const char* refusal;
    } cases[] = {
        {sellDate, "05-01{Tab}", "SELLDATE", QDate(2026, 12, 7),
         "'05-01' is geen geldige datum voor \"Veildatum\". Typ dag-maand-jaar, bijvoorbeeld 05-01-2027."},
        {sellDate, "31-02-2027{Return}", "SELLDATE", QDate(2026, 12, 7),
         "'31-02-2027' is geen geldige datum voor \"Veildatum\". Typ dag-maand-jaar, bijvoorbeeld 05-01-2027."},
        {delivery, "04-01-2027{Tab}", "DELIVERY", QDateTime(QDate(2026, 12, 6), QTime(18, 0)),
         "'04-01-2027' is geen geldige datum met tijd voor \"Afleverdatum/tijd\". Typ dag-maand-jaar uren:minuten, "
         "bijvoorbeeld 04-01-2027 18:00."},
        {sendTime, "25:00{Click}", "SENDTIME", QTime(6, 30),
         "'25:00' is geen geldige tijd voor \"Zendtijd\". Typ uren:minuten, bijvoorbeeld 18:00."},
        {carts, "10,5{Tab}", "CARTS", 2, "\"Karren\" is een heel getal; '10,5' is dat niet."},
        {carts, "1000{Return}", "CARTS", 2, "\"Karren\" is een heel getal van 0 tot en met 999; '1000' is dat niet."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        type(c.box, QString::fromLatin1(c.keys));
        EXPECT_EQ(dialogs.texts(Icon::Error), QStringList{QString::fromUtf8(c.refusal)});
        // The box keeps what was typed, and the keyboard.
        EXPECT_TRUE(c.box->hasFocus() || c.box->isAncestorOf(QApplication::focusWidget()));
        const QString typed = QString::fromLatin1(c.keys).section(u'{', 0, 0);
        if (auto* moment = qobject_cast<ui::MomentEdit*>(c.box))
            EXPECT_EQ(moment->text(), typed);
        // A post with the text still there is refused with the same words; nothing changed is stored.
        dialogs.clear();
        try {
            ds->post();
            ADD_FAILURE() << "posted";
        } catch (const db::DbError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.refusal));
        }
        EXPECT_EQ(stored(c.column), c.old);
        ds->cancel();
        dialogs.clear();
    }
    // Refused by a post, then typed again as the date the row holds: the next post goes.
    type(sellDate, QStringLiteral("05-01{Tab}"));
    EXPECT_THROW(ds->post(), db::DbError);
    ASSERT_TRUE(sellDate->hasFocus());
    QTest::keyClick(window.windowHandle(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(sellDate, QStringLiteral("07-12-2026"));
    QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
    EXPECT_TRUE(ds->post());
    EXPECT_EQ(stored("SELLDATE"), QDate(2026, 12, 7));
    EXPECT_EQ(dialogs.texts(Icon::Error).size(), 1);
}

// A box that holds one code takes a code typed into it whole, entered by a click or by Tab.
TEST(SelectWholeOnEntry, ACodeTypedReplacesTheOneTheBoxHeld)
{
    QWidget window;
    auto* layout = new QFormLayout(&window);
    auto* before = new QLineEdit(&window);
    auto* code = new QLineEdit(QStringLiteral("123456"), &window);
    layout->addRow(QStringLiteral("Iets"), before);
    layout->addRow(QStringLiteral("Aanvoerdernr."), code);
    ui::selectWholeOnEntry(code);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::mouseClick(code, Qt::LeftButton, {}, QPoint(code->width() - 6, code->height() / 2));
    QTest::keyClicks(code, QStringLiteral("654321"));
    EXPECT_EQ(code->text(), QStringLiteral("654321"));
    before->setFocus();
    QTest::keyClick(&window, Qt::Key_Tab);
    QApplication::processEvents();
    QTest::keyClicks(code, QStringLiteral("777"));
    EXPECT_EQ(code->text(), QStringLiteral("777"));
}

} // namespace
