// Keys in the partijen grid of every note window, typed at speed: a one-line cell is stored by Return (the keyboard
// stays on it) and by Tab (it moves on), Escape drops only the edit, and no key puts a line break or a tab in a
// value; after "+" the keys typed next go into the new partij; a code no item of a list starts with is refused by
// the column's name. The stored rows are read back from the database.
#include "tests/supplynotes/avbriefform_fixture.h"
#include "tests/support/typing.h"

#include "core/ui/labelprintdlg.h"
#include "platform/db/datasetmodel.h"
#include "platform/ui/navigatorbar.h"
#include "supplynotes/ui/notegrid.h"

#include <QTableView>
#include <QTest>

using namespace kv;
using kv::test::AVBriefFormTest;

namespace {

class PartijenKeysTest : public AVBriefFormTest
{
protected:
    qint64 openNote(int veiling, const char* statements = nullptr)
    {
        const qint64 id = addNote(veiling, QStringLiteral("000301"), 1, kFust, 10);
        // A direct delivery's partij has a price.
        if (veiling == 0)
            conn.execute(QStringLiteral("UPDATE AVPARTIJEN SET BBPRIJS = 1"));
        if (statements)
            for (const QString& statement : QString::fromLatin1(statements).split(u';', Qt::SkipEmptyParts))
                conn.execute(statement);
        conn.commitRetaining();
        for (db::Dataset* list : {&mod->tbSnelcodes(), &mod->tbAflevFust()})
            if (list->isActive())
                list->refresh();
        mod->LoadSnelcodeList();
        if (veiling == 0)
            openDirectWindow(id);
        else
            openExisting(id, veiling);
        QApplication::setActiveWindow(form.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        grid = form->findChild<QTableView*>(QStringLiteral("PartijenGrid"));
        model = grid ? qobject_cast<supplynotes::RecordRowsModel*>(grid->model()) : nullptr;
        return id;
    }

    void closeNote()
    {
        if (form) {
            if (form->isVisible())
                form->CancelBtnClick();
            endEdit();
            mod->setNoteWindow(nullptr);
            form->hide();
            form.reset();
        }
        conn.rollbackRetaining();
        for (const char* table : {"AVPARTIJEN", "AVBRIEVEN", "AVBSNELCODES", "UBDLANDCODES"})
            conn.execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        conn.commitRetaining();
        dialogs.clear();
        grid = nullptr;
        model = nullptr;
    }

    // The partijen as stored: the partij posted as the navigator's post button does, read back from the table.
    QList<QVariant> stored(qint64 note, const QString& field)
    {
        QApplication::processEvents();
        if (auto* post = form->findChild<QAction*>(QStringLiteral("PartijPost")); post && post->isEnabled())
            post->trigger();
        db::Statement st(conn, QStringLiteral("SELECT %1 FROM AVPARTIJEN WHERE IDAVB = :ID ORDER BY PARTIJNR").arg(field));
        st.bind(QStringLiteral("ID"), note);
        st.execute();
        QList<QVariant> values;
        while (st.next())
            values << st.value(0).variant();
        return values;
    }

    const supplynotes::GridCell* cellAt(const QModelIndex& index) const { return model ? model->cell(index) : nullptr; }

    QTableView* grid = nullptr;
    supplynotes::RecordRowsModel* model = nullptr;
};

bool numeric(db::ColumnType type)
{
    return type == db::ColumnType::Integer || type == db::ColumnType::BigInt || type == db::ColumnType::Numeric
        || type == db::ColumnType::Float;
}

// Every cell of a one-line column of the partijen grid, of every note window: Return stores what was typed and
// keeps the keyboard on the cell, Tab stores it and moves on, Escape drops the edit only; nothing stored holds a
// line break or a tab.
TEST_F(PartijenKeysTest, aOneLineCellStoresByReturnAndTabAndEscapeDropsOnlyTheEdit)
{
    struct End
    {
        const char* key;
        bool stores;
        bool staysOnCell;
    };
    const End ends[] = {{"{Return}", true, true}, {"{Tab}", true, false}, {"{Esc}", false, true}};
    // Cells whose value moves the others (product, counts that the partij's totals follow) keep their own checks.
    const QStringList skipped{QStringLiteral("PRODUCTCODE"), QStringLiteral("PNWAGENS"), QStringLiteral("PFSTNPERWGN"),
                              QStringLiteral("BOEKBATCHNO")};
    int tried = 0;
    for (int veiling : {3, 1, 4, 0}) {
        openNote(veiling);
        ASSERT_TRUE(model);
        QList<QModelIndex> cells;
        for (int column = 0; column < model->columnCount(); ++column)
            for (int row = 0; row < model->rowsPerRecord(); ++row) {
                const QModelIndex index = model->index(row, column);
                const supplynotes::GridCell* c = cellAt(index);
                if (c && !grid->isColumnHidden(column) && (model->flags(index) & Qt::ItemIsEditable)
                    && c->editor != supplynotes::CellEditor::List && !skipped.contains(c->field))
                    cells << index;
            }
        const QList<QString> fields = [&] {
            QStringList f;
            for (const QModelIndex& index : cells)
                f << cellAt(index)->field;
            return f;
        }();
        closeNote();
        ASSERT_TRUE(fields.contains(QStringLiteral("OPM"))) << veiling;
        for (const QString& field : fields)
            for (const End& end : ends) {
                SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(veiling).arg(field, QLatin1String(end.key)).toStdString());
                const qint64 id = openNote(veiling);
                const QList<QVariant> before = stored(id, field);
                QModelIndex cell;
                for (int column = 0; column < model->columnCount() && !cell.isValid(); ++column)
                    for (int row = 0; row < model->rowsPerRecord() && !cell.isValid(); ++row)
                        if (const supplynotes::GridCell* c = cellAt(model->index(row, column)); c && c->field == field)
                            cell = model->index(row, column);
                ASSERT_TRUE(cell.isValid());
                const db::Dataset& partijen = mod->tbEditAVpartijen();
                const db::ColumnType type = partijen.fieldInfo(partijen.fieldIndex(field)).type;
                const QString typed = numeric(type) ? QStringLiteral("12") : QStringLiteral("Ab1");
                grid->scrollTo(cell);
                grid->setCurrentIndex(cell);
                grid->setFocus();
                test::pressKeys(typed + QLatin1String(end.key), grid);
                const QWidget* focused = QApplication::focusWidget();
                EXPECT_TRUE(focused && (focused == grid || grid->isAncestorOf(focused))) << "focus on " << (focused ? qPrintable(focused->metaObject()->className()) : "nothing");
                EXPECT_EQ(grid->currentIndex() == cell, end.staysOnCell);
                EXPECT_TRUE(form->isVisible());
                const QList<QVariant> now = stored(id, field);
                ASSERT_EQ(now.size(), 1);
                const QString value = now.first().toString();
                for (QChar control : {u'\r', u'\n', u'\t'})
                    EXPECT_FALSE(value.contains(control)) << qPrintable(value.toUtf8().toPercentEncoding());
                if (!end.stores)
                    EXPECT_EQ(now, before);
                else if (numeric(type))
                    EXPECT_EQ(now.first().toDouble(), 12.0);
                else
                    EXPECT_EQ(value.trimmed(), typed);
                EXPECT_EQ(dialogs.allTexts(), QStringList{});
                ++tried;
                closeNote();
            }
    }
    EXPECT_GT(tried, 0);
}

// "+" makes a new partij and the keyboard goes to its first cell: what is typed next is its quick code, in every
// note window.
TEST_F(PartijenKeysTest, afterPlusTheKeysTypedNextGoIntoTheNewPartij)
{
    // The note's numbers and partijen may change.
    reg->writeBool(QStringLiteral("LockUsedBriefNrs"), false);
    for (int veiling : {3, 1, 4, 0}) {
        SCOPED_TRACE(veiling);
        const qint64 id = openNote(veiling, "INSERT INTO AVBSNELCODES (SNELCODE, PRODUCTCODE, FUSTCODE, AANTALPERFUST) "
                                            "VALUES ('ROOS', 100, 575, 30)");
        ASSERT_TRUE(grid);
        auto* navigator = form->findChild<ui::NavigatorBar*>(QStringLiteral("PartijenNavigator"));
        ASSERT_TRUE(navigator);
        ui::NavigatorButton* plus = navigator->button(QStringLiteral("PartijInsertButton"));
        ASSERT_TRUE(plus);
        ASSERT_TRUE(plus->isVisible() && plus->isEnabled()) << plus->isVisible() << plus->isEnabled();
        // The keyboard is elsewhere in the window (the note number) when "+" is clicked.
        auto* elsewhere = form->findChild<QWidget*>(QStringLiteral("AVBnrcxDBMaskEdit"));
        if (elsewhere && elsewhere->isVisible())
            elsewhere->setFocus(Qt::MouseFocusReason);
        QTest::mouseClick(plus, Qt::LeftButton);
        QApplication::processEvents();
        ASSERT_EQ(mod->tbEditAVpartijen().recordCount(), 2);
        test::pressKeys(QStringLiteral("ROOS{Tab}"), grid);
        EXPECT_EQ(dialogs.allTexts(), QStringList{});
        // The count the quick code leaves open, before the partij is stored.
        setPartij("FUSTCOUNT", 5);
        const QList<QVariant> codes = stored(id, QStringLiteral("SNELCODE"));
        ASSERT_EQ(codes.size(), 2) << dialogs.allTexts().join(u'|').toStdString();
        EXPECT_EQ(codes.at(1).toString().trimmed(), QStringLiteral("ROOS"));
        EXPECT_EQ(stored(id, QStringLiteral("AANTALPERFUST")).value(1).toInt(), 30);
        closeNote();
    }
}

// The label window's "+" (new label): the name typed next is the new label's.
TEST_F(PartijenKeysTest, afterPlusInTheLabelWindowTheNameTypedNextIsTheNewLabels)
{
    conn.execute(QStringLiteral("INSERT INTO LEVFUSTLABELS (ID, FLABELNAME, STATUS) VALUES (77, 'Oud', 0)"));
    conn.commitRetaining();
    core::TLevFustLabelPrintDlgForm labels(*mod, *reg, dialogs);
    labels.show();
    QApplication::setActiveWindow(&labels);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&labels));
    auto* navigator = labels.findChild<ui::NavigatorBar*>(QStringLiteral("DBNavigator1"));
    ASSERT_TRUE(navigator);
    ui::NavigatorButton* plus = navigator->button(QStringLiteral("NavInsert"));
    ASSERT_TRUE(plus && plus->isEnabled());
    QTest::mouseClick(plus, Qt::LeftButton);
    QApplication::processEvents();
    auto* view = labels.findChild<QTableView*>(QStringLiteral("DBGrid1"));
    ASSERT_TRUE(view);
    test::pressKeys(QStringLiteral("Groot{Return}"), view);
    db::Dataset& rows = mod->tbLevFustLabels();
    if (rows.isEditing())
        rows.post();
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM LEVFUSTLABELS WHERE FLABELNAME = 'Groot'")).toInt(), 1);
    EXPECT_EQ(sql(QStringLiteral("SELECT FLABELNAME FROM LEVFUSTLABELS WHERE ID = 77")).toString().trimmed(),
              QStringLiteral("Oud"));
    EXPECT_EQ(dialogs.allTexts(), QStringList{});
    labels.reject();
}

// A code that no item of a list-only cell starts with is refused by the column's name, not dropped; the partij keeps
// its value.
TEST_F(PartijenKeysTest, aCodeNoItemOfAListStartsWithIsRefusedByTheColumnsName)
{
    struct Case
    {
        const char* what;
        int veiling;
        const char* field;
        const char* keys;
        const char* caption;
    };
    const Case cases[] = {
        {"country, empty list", 3, "COUNTRYOFORIGINCODE", "NL{Tab}", "Land.v.Herk."},
        {"country, empty list, Return", 4, "COUNTRYOFORIGINCODE", "NL{Return}", "Land.v.Herk."},
        {"information code", 3, "INFOCODE", "ABCD{Tab}", "Inf.code"},
        {"position A", 1, "PKA", "X{Tab}", "Keurkenmerken"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 id = openNote(c.veiling);
        ASSERT_TRUE(model);
        const QList<QVariant> before = stored(id, QLatin1String(c.field));
        QModelIndex cell;
        for (int column = 0; column < model->columnCount() && !cell.isValid(); ++column)
            for (int row = 0; row < model->rowsPerRecord() && !cell.isValid(); ++row)
                if (const supplynotes::GridCell* g = cellAt(model->index(row, column)); g && g->field == QLatin1String(c.field))
                    cell = model->index(row, column);
        ASSERT_TRUE(cell.isValid());
        grid->setColumnHidden(cell.column(), false);
        grid->scrollTo(cell);
        grid->setCurrentIndex(cell);
        grid->setFocus();
        test::pressKeys(QLatin1String(c.keys), grid);
        const QStringList errors = dialogs.texts(ui::Icon::Error);
        ASSERT_EQ(errors.size(), 1) << dialogs.allTexts().join(u'|').toStdString();
        EXPECT_TRUE(errors.first().contains(QLatin1String(c.caption))) << errors.first().toStdString();
        EXPECT_TRUE(errors.first().contains(QString::fromLatin1(c.keys).section(u'{', 0, 0))) << errors.first().toStdString();
        EXPECT_EQ(stored(id, QLatin1String(c.field)), before);
        closeNote();
    }
}

} // namespace
