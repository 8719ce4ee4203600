// What a grower types in a note window, typed fast with the keyboard as a grower does, is what is stored, read
// back from the database; or it is refused in Dutch, naming the field. Dates and times, boxes that hold one code,
// whole numbers, and the codes a quick code of another auction brings.
#include "tests/supplynotes/avbriefform_fixture.h"

#include "core/settings/notekeys.h"
#include "core/ui/masterdataforms.h"
#include "platform/ui/grid/datagrid.h"
#include "platform/ui/grid/gridmodel.h"
#include "supplynotes/ui/notegrid.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QTableView>
#include <QTest>

using namespace kv;
using kv::test::AVBriefFormTest;
using kv::ui::Icon;

namespace {

// Keys as a user presses them, each to the control that has the focus: "{Tab}", "{Backtab}", "{Return}", "{Del}"
// and "{CtrlA}" are those keys, "{Click:name}" clicks the control of that name, any other character is typed.
void press(QWidget* window, const QString& keys)
{
    for (qsizetype i = 0; i < keys.size(); ++i) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        if (keys.at(i) == u'{') {
            const qsizetype end = keys.indexOf(u'}', i);
            const QString name = keys.mid(i + 1, end - i - 1);
            i = end;
            if (name.startsWith(u"Click:")) {
                auto* w = window->findChild<QWidget*>(name.mid(6));
                EXPECT_TRUE(w) << qPrintable(name);
                if (w)
                    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(4, w->height() / 2));
            } else if (name == u"CtrlA") {
                QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
            } else if (name == u"Backtab") {
                QTest::keyClick(target, Qt::Key_Backtab, Qt::ShiftModifier);
            } else {
                QTest::keyClick(target, name == u"Tab" ? Qt::Key_Tab : name == u"Del" ? Qt::Key_Delete : Qt::Key_Return);
            }
        } else {
            QTest::keyClick(target, keys.at(i).toLatin1());
        }
        QApplication::processEvents();
    }
}

class TypedInputTest : public AVBriefFormTest
{
protected:
    // Numbers and dates as the program reads them: in Dutch.
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
        AVBriefFormTest::SetUp();
    }
    void TearDown() override
    {
        grids.reset();
        AVBriefFormTest::TearDown();
        QLocale::setDefault(QLocale::c());
    }

    // Enters the control as a grower does: by Tab from the control before it (the old text then selected), or
    // by a click into it.
    void enter(const char* name, bool byClick)
    {
        auto* w = form->findChild<QWidget*>(QLatin1String(name));
        ASSERT_TRUE(w) << name;
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        if (byClick) {
            // A click into the box's text (a drop-down's text is its line edit).
            QWidget* text = w;
            if (auto* box = qobject_cast<QComboBox*>(w); box && box->lineEdit())
                text = box->lineEdit();
            QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(text->width() / 2, text->height() / 2));
        } else {
            w->setFocus(Qt::TabFocusReason);
        }
        QApplication::processEvents();
        ASSERT_TRUE(w->hasFocus() || w->isAncestorOf(QApplication::focusWidget())) << name;
    }

    // OK on the note, when what was typed left it open: true when it closed.
    bool ok()
    {
        if (form->isVisible())
            click("OKBtn");
        QApplication::processEvents();
        return !form->isVisible();
    }

    QVariant stored(qint64 id, const char* column)
    {
        return sql(QStringLiteral("SELECT %1 FROM AVBRIEVEN WHERE ID = :ID").arg(QLatin1String(column)),
                   {{QStringLiteral("ID"), id}});
    }

    void closeNote()
    {
        if (form && form->isVisible())
            form->CancelBtnClick();
        if (form) {
            endEdit();
            mod->setNoteWindow(nullptr);
            form->hide();
            form.reset();
        }
        dialogs.clear();
    }

    // A master-data window on its rows, the cell of field (with that caption, when given) of the row key current
    // and focused; the grid's view, or null.
    template <class Form>
    QTableView* openGrid(db::Dataset& rows, const QString& keyField, const QVariant& key, const QString& field,
                         const QString& caption = {})
    {
        for (db::Dataset* table : {&rows, &mod->tbProductcodes(), &mod->tbAllProductCodes()})
            if (table->isActive())
                table->refresh();
        auto window = std::make_unique<Form>(*mod, *reg, dialogs);
        window->show();
        QApplication::setActiveWindow(window.get());
        if (!QTest::qWaitForWindowActive(window.get()))
            return nullptr;
        ui::DataGrid* data = window->grid();
        grids = std::move(window);
        const ui::GridModel* model = data->gridModel();
        if (!rows.locate({keyField}, {key}))
            return nullptr;
        for (int column = 0; column < model->columnCount(); ++column) {
            const ui::GridColumn& col = model->columns()[size_t(column)];
            if (col.field.compare(field, Qt::CaseInsensitive) == 0 && (caption.isEmpty() || col.caption == caption)) {
                const QModelIndex cell = model->index(model->rowOfSource(data->currentSourceRow()), column);
                data->view()->scrollTo(cell);
                data->view()->setCurrentIndex(cell);
                data->view()->setFocus();
                return data->view();
            }
        }
        return nullptr;
    }

    void closeGrid(db::Dataset& rows)
    {
        if (rows.isEditing())
            rows.cancel();
        if (auto* dialog = qobject_cast<QDialog*>(grids.get()))
            dialog->reject();
        grids.reset();
        conn.rollbackRetaining();
        dialogs.clear();
    }

    std::unique_ptr<QWidget> grids;

    // The partijen grid's cell of field in the first partij, current and focused.
    QTableView* partijCell(const QString& field)
    {
        auto* grid = form->findChild<QTableView*>(QStringLiteral("PartijenGrid"));
        auto* model = grid ? qobject_cast<supplynotes::RecordRowsModel*>(grid->model()) : nullptr;
        if (!model)
            return nullptr;
        for (int row = 0; row < 2 && row < model->rowCount(); ++row)
            for (int column = 0; column < model->columnCount(); ++column)
                if (const supplynotes::GridCell* c = model->cell(model->index(row, column));
                    c && c->field == field && c->editor != supplynotes::CellEditor::None) {
                    QApplication::setActiveWindow(form.get());
                    grid->setCurrentIndex(model->index(row, column));
                    grid->setFocus();
                    return grid;
                }
        return nullptr;
    }
};

// Every date and time box of the note windows, typed the Dutch way at speed and ended as a grower ends it.
TEST_F(TypedInputTest, aDateOrTimeTypedInANoteIsStoredAsTyped)
{
    const QDate jan5(2027, 1, 5);
    const struct
    {
        const char* what;
        int veiling;
        const char* box;
        const char* column;
        const char* keys;
        QVariant stored;
        bool byClick = false;
    } cases[] = {
        {"FH sale date, Tab", 3, "SellDate", "SELLDATE", "05-01-2027{Tab}", jan5},
        {"FH sale date, short, Return", 3, "SellDate", "SELLDATE", "5-1-27{Return}", jan5},
        {"FH sale date with slashes, Shift+Tab", 3, "SellDate", "SELLDATE", "05/01/2027{Backtab}", jan5},
        {"FH sale date with points, a click on another box", 3, "SellDate", "SELLDATE", "5.1.2027{Click:AVBnrcxDBMaskEdit}", jan5},
        {"FH sale date without marks", 3, "SellDate", "SELLDATE", "17012027{Tab}", QDate(2027, 1, 17)},
        {"FH sale date, clicked into and Ctrl+A", 3, "SellDate", "SELLDATE", "{CtrlA}17-01-2027{Tab}", QDate(2027, 1, 17), true},
        {"FH delivery", 3, "DeliveryDateTime", "DELIVERYDATETIME", "04-01-2027 18:00{Tab}",
         QDateTime(QDate(2027, 1, 4), QTime(18, 0))},
        {"FH delivery, clicked into and Ctrl+A", 3, "DeliveryDateTime", "DELIVERYDATETIME", "{CtrlA}4-1-27 6.30{Tab}",
         QDateTime(QDate(2027, 1, 4), QTime(6, 30)), true},
        {"FH Aalsmeer sale date", 1, "SellDate", "SELLDATE", "05-01-2027{Tab}", jan5},
        {"Plantion sale date", 4, "SellDate", "SELLDATE", "05-01-2027{Tab}", jan5},
        {"Plantion delivery, Return", 4, "DeliveryDateTime", "DELIVERYDATETIME", "04-01-2027 18:00{Return}",
         QDateTime(QDate(2027, 1, 4), QTime(18, 0))},
        {"direct delivery date", 0, "SellDate", "SELLDATE", "05-01-2027{Tab}", jan5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 id = openNew(c.veiling);
        fillValid(c.veiling);
        enter(c.box, c.byClick);
        press(form.get(), QString::fromLatin1(c.keys));
        // Tab left the box at the first press.
        if (QByteArray(c.keys).endsWith("{Tab}"))
            EXPECT_FALSE(form->findChild<QWidget*>(QLatin1String(c.box))->hasFocus());
        ASSERT_TRUE(ok()) << dialogs.allTexts().join(u'|').toStdString();
        endEdit();
        EXPECT_EQ(stored(id, c.column), c.stored);
        EXPECT_TRUE(dialogs.texts(Icon::Error).isEmpty()) << dialogs.texts(Icon::Error).join(u'|').toStdString();
        closeNote();
    }
}

// A date that is none (no year, a day out of its month) or a delivery without its time: refused naming the box,
// the window stays open and the note keeps its date.
TEST_F(TypedInputTest, aDateThatIsNoneIsRefusedNamingItsBox)
{
    const struct
    {
        const char* box;
        const char* keys;
        const char* caption;
    } cases[] = {
        {"SellDate", "05-01{Tab}", "Veildatum"},
        {"SellDate", "31-02-2027{Return}", "Veildatum"},
        {"DeliveryDateTime", "04-01-2027{Tab}", "Afleverdatum/tijd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const qint64 id = openNew(3);
        fillValid(3);
        const char* column = QByteArray(c.box) == "SellDate" ? "SELLDATE" : "DELIVERYDATETIME";
        const QVariant old = mod->tbEditAVbrieven().value(QLatin1String(column));
        const QVariant storedBefore = stored(id, column);
        enter(c.box, false);
        press(form.get(), QString::fromLatin1(c.keys));
        const QStringList errors = dialogs.texts(Icon::Error);
        ASSERT_EQ(errors.size(), 1) << dialogs.allTexts().join(u'|').toStdString();
        EXPECT_TRUE(errors[0].contains(QStringLiteral("voor \"%1\"").arg(QLatin1String(c.caption)))) << errors[0].toStdString();
        EXPECT_TRUE(form->findChild<QWidget*>(QLatin1String(c.box))->hasFocus());
        // OK refuses it too, with the same words; nothing is stored.
        dialogs.clear();
        EXPECT_FALSE(ok());
        EXPECT_EQ(dialogs.texts(Icon::Error), errors);
        EXPECT_EQ(stored(id, column), storedBefore);
        EXPECT_EQ(mod->tbEditAVbrieven().value(QLatin1String(column)), old);
        closeNote();
    }
}

// A box that holds one code takes a code typed into it whole; a supplier number is one of the auction's.
TEST_F(TypedInputTest, aSupplierNumberTypedReplacesTheOneShownAndMustBeTheAuctions)
{
    for (int nr : {123456, 654321})
        conn.execute(QStringLiteral("INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR, BEDRNAAM) VALUES (4, :N, 'Kwekerij')"),
                     {{QStringLiteral("N"), nr}});
    conn.commitRetaining();
    const struct
    {
        const char* keys;
        bool byClick;
        QVariant stored; // null: refused on OK
    } cases[] = {
        {"654321{Tab}", true, 654321},
        {"654321{Tab}", false, 654321},
        {"777{Tab}", true, QVariant()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const qint64 id = openNew(4);
        fillValid(4);
        setNote("AANVOERDERNR", 123456);
        enter("AanvNrcxDBLookupComboBox", c.byClick);
        press(form.get(), QString::fromLatin1(c.keys));
        if (c.stored.isNull()) {
            EXPECT_FALSE(ok());
            EXPECT_EQ(dialogs.texts(Icon::Error),
                      QStringList{QStringLiteral("\"Aanvoerdernr.\" 777 is geen aanvoerdernummer van deze veiling.\r\nKies "
                                                 "een aanvoerdernummer uit de lijst, of voeg het toe in de "
                                                 "afleveringsinstellingen.")});
            EXPECT_NE(stored(id, "AANVOERDERNR").toInt(), 777);
        } else {
            ASSERT_TRUE(ok()) << dialogs.allTexts().join(u'|').toStdString();
            endEdit();
            EXPECT_EQ(stored(id, "AANVOERDERNR").toInt(), c.stored.toInt());
        }
        closeNote();
    }
}

// A number with a fraction in a whole-number box or cell is refused naming it; nothing is rounded, cut or glued.
TEST_F(TypedInputTest, aFractionInAWholeNumberFieldIsRefusedNamingIt)
{
    const struct
    {
        const char* what;
        const char* field; // a box of the window, or a cell of the partijen grid ("cell:FIELD")
        const char* keys;
        const char* refusal;
    } cases[] = {
        {"carts", "NWAGENS", "{CtrlA}10,5{Tab}", "\"Karren\" is een heel getal; '10,5' is dat niet."},
        {"containers per cart", "FUSTENPERKAR", "{CtrlA}10,5{Tab}", "\"Per Kar\" is een heel getal; '10,5' is dat niet."},
        {"containers of the partij", "cell:FUSTCOUNT", "10,5{Tab}", "\"Fstn\" is een heel getal; '10,5' is dat niet."},
        // The code holds three characters: what is left of 10,5 is still refused.
        {"container code typed in its drop-down", "cell:FUSTCODE", "10,5{Tab}", "is een heel getal; '10,' is dat niet."},
        {"number per container", "cell:AANTALPERFUST", "12,5{Return}", "is een heel getal; '12,5' is dat niet."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 id = openNew(3);
        fillValid(3);
        setNote("GPCODE", QStringLiteral("GP"));
        setNote("NWAGENS", 1);
        setNote("FUSTENPERKAR", 10);
        form->UpdateGPFustControls();
        const QString field = QString::fromLatin1(c.field);
        const bool cell = field.startsWith(u"cell:");
        const QString column = cell ? field.mid(5) : field;
        const int old = (cell ? mod->tbEditAVpartijen() : mod->tbEditAVbrieven()).value(column).toInt();
        if (cell)
            ASSERT_TRUE(partijCell(column));
        else
            enter(c.field, false);
        press(form.get(), QString::fromLatin1(c.keys));
        const QStringList errors = dialogs.texts(Icon::Error);
        ASSERT_EQ(errors.size(), 1) << dialogs.allTexts().join(u'|').toStdString();
        EXPECT_TRUE(errors[0].endsWith(QString::fromUtf8(c.refusal))) << errors[0].toStdString();
        // What is kept is the old value, never 10, 11 or 105.
        dialogs.clear();
        if (form->isVisible() && ok()) {
            endEdit();
            const QString table = cell ? QStringLiteral("AVPARTIJEN WHERE IDAVB") : QStringLiteral("AVBRIEVEN WHERE ID");
            EXPECT_EQ(sql(QStringLiteral("SELECT %1 FROM %2 = :ID").arg(column, table), {{QStringLiteral("ID"), id}}).toInt(), old);
        }
        closeNote();
    }
}

// A quick code made with FloraHolland's values, applied to a Plantion note: OK refuses the supplier number and
// the auction group that are not Plantion's, naming each.
TEST_F(TypedInputTest, aQuickCodeOfAnotherAuctionCannotPutItsCodesOnANote)
{
    conn.execute(QStringLiteral("INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR, BEDRNAAM) VALUES (3, 123456, 'Kwekerij')"));
    conn.execute(QStringLiteral("INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR, BEDRNAAM) VALUES (4, 654321, 'Kwekerij')"));
    conn.execute(QStringLiteral("INSERT INTO VEILGROEPNRS (JQVEILINGNR, VEILVESTNR, VEILGROEPNR, DESCRIPTION, PRODUCTTYPE, "
                                "ACTIVE) VALUES (4, 6, '30', 'Planten', 0, 1)"));
    conn.execute(QStringLiteral("INSERT INTO AVBSNELCODES (SNELCODE, AANVOERDERNR, VEILGROEPNR, AANTALPERFUST) "
                                "VALUES ('FHROOS', 123456, '12', 30)"));
    conn.commitRetaining();
    // The quick code's empty fields leave the note's as they are.
    reg->write(keys::SCnullcopy, false);
    if (mod->tbSnelcodes().isActive())
        mod->tbSnelcodes().refresh();
    mod->LoadSnelcodeList();
    const qint64 id = openNew(4);
    fillValid(4);
    setNote("AANVOERDERNR", 654321);
    setNote("VEILGROEPNR", QStringLiteral("30"));
    setNote("VEILVESTNR", 6);
    ASSERT_TRUE(partijCell(QStringLiteral("SNELCODE")));
    press(form.get(), QStringLiteral("FHROOS{Tab}"));
    ASSERT_EQ(mod->tbEditAVbrieven().value(QStringLiteral("AANVOERDERNR")).toInt(), 123456);

    EXPECT_FALSE(ok());
    EXPECT_EQ(dialogs.texts(Icon::Error).value(0).section(u'\r', 0, 0),
              QStringLiteral("\"Aanvoerdernr.\" 123456 is geen aanvoerdernummer van deze veiling."));
    dialogs.clear();
    setNote("AANVOERDERNR", 654321);
    EXPECT_FALSE(ok());
    EXPECT_EQ(dialogs.texts(Icon::Error).value(0).section(u'\r', 0, 0),
              QStringLiteral("\"Veilgroep\" 12 is geen veilgroep van deze veiling."));
    EXPECT_NE(stored(id, "VEILGROEPNR").toString().trimmed(), QStringLiteral("12"));

    // With Plantion's own codes the note goes.
    dialogs.clear();
    setNote("VEILGROEPNR", QStringLiteral("30"));
    form->UpdateVeilgroepFilter();
    ASSERT_TRUE(ok()) << dialogs.allTexts().join(u'|').toStdString();
    endEdit();
    EXPECT_EQ(stored(id, "AANVOERDERNR").toInt(), 654321);
    EXPECT_EQ(stored(id, "VEILGROEPNR").toString().trimmed(), QStringLiteral("30"));
}

// The cells of the master-data grids store a whole number, a date or a product as typed, or refuse it naming
// their column; the quick codes' product lists are the note's, which follow "ActiveArtikelCodesOnly".
TEST_F(TypedInputTest, aMasterDataCellStoresWhatIsTypedOrRefusesNamingItsColumn)
{
    // A product list just imported: every product inactive.
    conn.execute(QStringLiteral("INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM, ACTIVE) VALUES (9001, 'Tulp', 0)"));
    conn.execute(QStringLiteral("INSERT INTO PRODUCTCODES (PRODUCTCODE, PRODUCTNAAM, ACTIVE) VALUES (9002, 'Zinnia', 0)"));
    conn.execute(QStringLiteral("INSERT INTO AFLEVFUST (FUSTCODE, FUSTNAAM, VOORRAAD) VALUES (581, 'Zak', 40)"));
    conn.execute(QStringLiteral("INSERT INTO AVBSNELCODES (SNELCODE, SELLDATE, AANTALPERFUST, ABTYPE, PRODUCTCODE) "
                                "VALUES ('R1', '2026-12-07', 50, 0, 100)"));
    conn.commitRetaining();
    enum class Window { Fust, Snelcodes };
    const struct
    {
        const char* what;
        Window window;
        const char* field;
        const char* caption;
        const char* keys;
        QVariant stored;       // what the row holds after the keys
        const char* refusal;   // or the refusal
        bool activeOnly = false;
    } cases[] = {
        {"container stock", Window::Fust, "VOORRAAD", nullptr, "25{Return}", 25, nullptr},
        {"container stock with a fraction", Window::Fust, "VOORRAAD", nullptr, "12,5{Return}", 40,
         "\"Voorraad\" is een heel getal; '12,5' is dat niet."},
        {"quick code count with a fraction", Window::Snelcodes, "AANTALPERFUST", nullptr, "10,5{Tab}", 50,
         "\"Aantalperfust\" is een heel getal; '10,5' is dat niet."},
        {"quick code sale", Window::Snelcodes, "ABTYPE", nullptr, "Klok{Tab}", 0,
         "'Klok' is geen geldig getal voor \"Verkoop\"."},
        {"quick code date", Window::Snelcodes, "SELLDATE", nullptr, "05-01-2027{Tab}", QDate(2027, 1, 5), nullptr},
        {"quick code date without marks", Window::Snelcodes, "SELLDATE", nullptr, "050127{Return}", QDate(2027, 1, 5), nullptr},
        {"quick code date without a year", Window::Snelcodes, "SELLDATE", nullptr, "5-1{Tab}", QDate(2026, 12, 7),
         "'5-1' is geen geldige datum voor \"Veildatum\". Typ dag-maand-jaar, bijvoorbeeld 05-01-2027."},
        {"quick code product by its name, all products listed", Window::Snelcodes, "PRODUCTCODE", "Productnaam",
         "Tulp{Tab}", 9001, nullptr},
        {"quick code product by its code, all products listed", Window::Snelcodes, "PRODUCTCODE", "Productcode",
         "9002{Tab}", 9002, nullptr},
        {"quick code product by a name of no product", Window::Snelcodes, "PRODUCTCODE", "Productnaam", "Roos{Tab}", 100,
         "'Roos' staat niet in de lijst van Productnaam."},
        {"quick code product by the name of an inactive one, active only", Window::Snelcodes, "PRODUCTCODE",
         "Productnaam", "Tulp{Tab}", 100, "'Tulp' staat niet in de lijst van Productnaam.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reg->write(keys::ActiveArtikelCodesOnly, c.activeOnly);
        db::Dataset& rows = c.window == Window::Fust ? mod->tbAflevFust() : mod->tbSnelcodes();
        const QString keyField = c.window == Window::Fust ? QStringLiteral("FUSTCODE") : QStringLiteral("SNELCODE");
        const QVariant key = c.window == Window::Fust ? QVariant(581) : QVariant(QStringLiteral("R1"));
        const QString caption = c.caption ? QString::fromLatin1(c.caption) : QString();
        QTableView* view = c.window == Window::Fust
                               ? openGrid<core::TAflevFustForm>(rows, keyField, key, QLatin1String(c.field), caption)
                               : openGrid<core::TSnelCodesForm>(rows, keyField, key, QLatin1String(c.field), caption);
        ASSERT_TRUE(view) << c.field;
        press(view->window(), QString::fromLatin1(c.keys));
        if (c.refusal)
            EXPECT_EQ(dialogs.texts(Icon::Error), QStringList{QString::fromUtf8(c.refusal)});
        else
            EXPECT_EQ(dialogs.allTexts(), QStringList{});
        EXPECT_EQ(rows.value(keyField).toString().trimmed(), key.toString());
        const QVariant value = rows.value(QLatin1String(c.field));
        if (c.stored.typeId() == QMetaType::QDate)
            EXPECT_EQ(value.toDate(), c.stored.toDate());
        else
            EXPECT_EQ(value.toLongLong(), c.stored.toLongLong());
        closeGrid(rows);
    }
}

} // namespace
