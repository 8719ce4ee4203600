/*
 * Tests that a DatasetModel mirrors a Dataset over a three-row NOTES table, and that the view and
 * widget binders keep the dataset's current row and field values in step with Qt widgets. The
 * fixture's trigger fills ID from a generator, so the rows get IDs 1 to 3 in insert order.
 * `stored` reads a value back from the table through the connection, which shows that a post
 * reached the database. ModelWatch counts the model's signals and checks each insert or remove
 * against the row count. The first test uses it to see what the model emits while the dataset's
 * controls are disabled.
 */
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/ui/databinders.h"
#include "tests/support/fbtest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>

using namespace kv::db;

namespace {

class DatasetModelTest : public kv::test::EmbeddedDbTest
{
protected:
    void SetUp() override
    {
        // When the script fails, SetUp returns before creating ds, so ds stays null for the test
        // body.
        if (!setUpWithScript(QStringLiteral(
            "CREATE TABLE NOTES (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), FLAG SMALLINT, STATUS INTEGER);"
            "CREATE GENERATOR G;"
            "SET TERM ^ ;"
            "CREATE TRIGGER NOTES_BI FOR NOTES BEFORE INSERT AS BEGIN "
            "IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(G, 1); END^"
            "SET TERM ; ^"
            "COMMIT;"
            "INSERT INTO NOTES (NAME, FLAG, STATUS) VALUES ('Rozen', 1, 0);"
            "INSERT INTO NOTES (NAME, FLAG, STATUS) VALUES ('Tulpen', 0, 2);"
            "INSERT INTO NOTES (NAME, FLAG, STATUS) VALUES ('Lelies', 0, 3);"
            "COMMIT;")))
            return;
        ds = std::make_unique<Dataset>(*conn);
        ds->setTableName(QStringLiteral("NOTES"));
        // Ordering by ID fixes the row order Rozen, Tulpen, Lelies, which the row positions and
        // recNo values below depend on.
        ds->setOrderBy(QStringLiteral("ID"));
    }

    QVariant stored(int id, const char* column)
    {
        // The column name is put into the SQL text, while the ID is bound as the :ID parameter.
        return conn->scalar(QStringLiteral("SELECT %1 FROM NOTES WHERE ID = :ID").arg(QLatin1String(column)),
                            {{QStringLiteral("ID"), id}});
    }

    std::unique_ptr<Dataset> ds;
};

// Checks that every structural signal of the model matches its row count, as a view relies on.
struct ModelWatch
{
    // `before` is taken in each about-to-be signal, so the matching done signal can compare the
    // new row count with it. For example, rows 3 to 3 inserted into 3 rows must leave 4.
    explicit ModelWatch(QAbstractItemModel& m)
    {
        QObject::connect(&m, &QAbstractItemModel::rowsAboutToBeInserted, [&] { before = m.rowCount(); });
        QObject::connect(&m, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
            ++inserts;
            consistent = consistent && m.rowCount() == before + (last - first + 1);
        });
        QObject::connect(&m, &QAbstractItemModel::rowsAboutToBeRemoved, [&] { before = m.rowCount(); });
        QObject::connect(&m, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int first, int last) {
            ++removes;
            consistent = consistent && m.rowCount() == before - (last - first + 1);
        });
        QObject::connect(&m, &QAbstractItemModel::modelReset, [&] { ++resets; });
        QObject::connect(&m, &QAbstractItemModel::dataChanged, [&] { ++changes; });
    }
    int before = 0, inserts = 0, removes = 0, resets = 0, changes = 0;
    // Once any insert or remove mismatches, `consistent` stays false for the rest of the test.
    bool consistent = true;
};

TEST_F(DatasetModelTest, ModelShowsRowsFollowsAndWritesTheDataset)
{
    // FLAG is hidden before the model is built, so the model shows three of the four columns and
    // columnOfField gives -1 for FLAG.
    ds->setFieldVisible(QStringLiteral("FLAG"), false);
    DatasetModel model(ds.get());
    ModelWatch watch(model);
    ds->open();
    // Opening the dataset resets the model exactly once.
    EXPECT_EQ(watch.resets, 1);
    ASSERT_EQ(model.rowCount(), 3);
    ASSERT_EQ(model.columnCount(), 3);
    const int name = model.columnOfField(QStringLiteral("NAME"));
    ASSERT_GE(name, 0);
    EXPECT_EQ(model.columnOfField(QStringLiteral("FLAG")), -1);
    EXPECT_EQ(model.data(model.index(1, name)).toString(), QStringLiteral("Tulpen"));
    ds->setDisplayLabel(QStringLiteral("NAME"), QStringLiteral("Naam"));
    EXPECT_EQ(model.headerData(name, Qt::Horizontal).toString(), QStringLiteral("Naam"));
    EXPECT_TRUE(model.setHeaderData(name, Qt::Horizontal, QStringLiteral("Omschrijving")));
    EXPECT_EQ(model.headerData(name, Qt::Horizontal).toString(), QStringLiteral("Omschrijving"));
    EXPECT_TRUE(model.flags(model.index(0, name)) & Qt::ItemIsEditable);

    // The current row both ways.
    int current = -1;
    QObject::connect(&model, &DatasetModel::currentRowChanged, [&](int row) { current = row; });
    ds->last();
    EXPECT_EQ(current, 2);
    // Model rows count from 0 and recNo counts from 1, so model row 0 is recNo 1.
    model.setCurrentRow(0);
    EXPECT_EQ(ds->recNo(), 1);

    // Editing through the model moves the dataset and puts it in edit state.
    ASSERT_TRUE(model.setData(model.index(2, name), QStringLiteral("Lelies wit")));
    EXPECT_EQ(ds->recNo(), 3);
    EXPECT_EQ(ds->state(), DatasetState::Edit);
    EXPECT_GE(watch.changes, 1);
    ASSERT_TRUE(ds->post());
    EXPECT_EQ(stored(3, "NAME").toString(), QStringLiteral("Lelies wit"));

    ASSERT_TRUE(ds->append());
    EXPECT_EQ(model.rowCount(), 4);
    ASSERT_TRUE(ds->cancel());
    ds->first();
    ASSERT_TRUE(ds->remove());
    // The cancelled append removed its row again and remove() took another, which makes two
    // removes against one insert.
    EXPECT_EQ(watch.inserts, 1);
    EXPECT_EQ(watch.removes, 2);
    EXPECT_TRUE(watch.consistent);
    EXPECT_EQ(model.rowCount(), 2);

    ds->refresh();
    // refresh() resets the model instead of signalling row by row.
    EXPECT_EQ(watch.resets, 2);

    // Disabled controls: no model signal at all; then, the same rows holding new values, one change of them all
    // (a view keeps its place), no reset.
    const int changesBefore = watch.changes;
    // While disabled, edits, posts and a cancelled append emit nothing. On enable the row count is
    // unchanged, so one dataChanged covers all rows.
    ds->disableControls();
    for (ds->first(); !ds->eof(); ds->next()) {
        ASSERT_TRUE(ds->edit());
        ds->fieldByName(QStringLiteral("STATUS")).setValue(9);
        ASSERT_TRUE(ds->post());
    }
    ASSERT_TRUE(ds->append());
    ASSERT_TRUE(ds->cancel());
    EXPECT_EQ(watch.resets, 2);
    EXPECT_EQ(watch.changes, changesBefore);
    EXPECT_EQ(watch.inserts, 1);
    ds->enableControls();
    EXPECT_EQ(watch.resets, 2);
    EXPECT_EQ(watch.changes, changesBefore + 1);
    EXPECT_EQ(model.data(model.index(1, model.columnOfField(QStringLiteral("STATUS")))).toInt(), 9);
    // A row goes while disabled: one reset.
    ds->disableControls();
    ds->first();
    ASSERT_TRUE(ds->remove());
    ds->enableControls();
    EXPECT_EQ(watch.resets, 3);
    EXPECT_EQ(model.rowCount(), 1);

    ds->close();
    // Closing the dataset leaves the model with no rows.
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(DatasetModelTest, ViewCurrentRowAndDatasetStayTogether)
{
    DatasetModel model(ds.get());
    ds->open();
    QTableView view;
    view.setModel(&model);
    // Binding links the view's current index and the dataset's record in both directions.
    kv::ui::bindCurrentRow(&view, &model);
    EXPECT_EQ(view.currentIndex().row(), 0);
    ds->setRecNo(3);
    EXPECT_EQ(view.currentIndex().row(), 2);
    view.setCurrentIndex(model.index(1, 1));
    EXPECT_EQ(ds->recNo(), 2);
    ds->refresh(); // the reset keeps the view on the dataset's row
    EXPECT_EQ(view.currentIndex().row(), 1);
}

TEST_F(DatasetModelTest, BindersShowAndWriteTheCurrentRow)
{
    ds->open();
    QLineEdit nameEdit;
    QCheckBox flagBox;
    QComboBox statusBox;
    // The item data 0, 2 and 3 are STATUS values. bindComboData picks the item whose data matches,
    // so Rozen's STATUS 0 shows "Nieuw".
    statusBox.addItem(QStringLiteral("Nieuw"), 0);
    statusBox.addItem(QStringLiteral("Verzonden"), 2);
    statusBox.addItem(QStringLiteral("Geveild"), 3);
    kv::ui::bindLineEdit(&nameEdit, ds.get(), QStringLiteral("NAME"));
    kv::ui::bindCheckBox(&flagBox, ds.get(), QStringLiteral("FLAG"));
    kv::ui::bindComboData(&statusBox, ds.get(), QStringLiteral("STATUS"));

    EXPECT_EQ(nameEdit.text(), QStringLiteral("Rozen"));
    EXPECT_TRUE(flagBox.isChecked());
    EXPECT_EQ(statusBox.currentText(), QStringLiteral("Nieuw"));
    ds->next();
    EXPECT_EQ(nameEdit.text(), QStringLiteral("Tulpen"));
    EXPECT_FALSE(flagBox.isChecked());
    EXPECT_EQ(statusBox.currentText(), QStringLiteral("Verzonden"));

    // Typing puts the dataset in edit state; the text is written at the post even without leaving the control.
    nameEdit.setText(QStringLiteral("Tulpen geel"));
    // setText does not emit textEdited, so the test emits it to stand for typing.
    emit nameEdit.textEdited(nameEdit.text());
    EXPECT_EQ(ds->state(), DatasetState::Edit);
    // Tulpen has FLAG 0, so the click makes it 1.
    flagBox.click();
    EXPECT_EQ(ds->fieldByName(QStringLiteral("FLAG")).asInt(), 1);
    statusBox.setCurrentIndex(2);
    // setCurrentIndex does not emit activated. Item 2 carries data 3, which the post must store as
    // STATUS.
    emit statusBox.activated(2);
    ASSERT_TRUE(ds->post());
    EXPECT_EQ(stored(2, "NAME").toString(), QStringLiteral("Tulpen geel"));
    EXPECT_EQ(stored(2, "FLAG").toInt(), 1);
    EXPECT_EQ(stored(2, "STATUS").toInt(), 3);

    // A cancelled edit shows the stored value again.
    nameEdit.setText(QStringLiteral("weg"));
    emit nameEdit.textEdited(nameEdit.text());
    ASSERT_TRUE(ds->cancel());
    // After the cancel the edit shows "Tulpen geel" again, the value posted above, and not the
    // typed "weg".
    EXPECT_EQ(nameEdit.text(), QStringLiteral("Tulpen geel"));

    // Read-only dataset: read-only controls.
    Dataset ro(*conn);
    ro.setTableName(QStringLiteral("NOTES"));
    // A read-only dataset makes its bound line edit read-only and its check box disabled.
    ro.setReadOnly(true);
    ro.open();
    QLineEdit roEdit;
    QCheckBox roBox;
    kv::ui::bindLineEdit(&roEdit, &ro, QStringLiteral("NAME"));
    kv::ui::bindCheckBox(&roBox, &ro, QStringLiteral("FLAG"));
    EXPECT_TRUE(roEdit.isReadOnly());
    EXPECT_FALSE(roBox.isEnabled());
    // The read-only binding leaves nameEdit, which is bound to ds, writable.
    EXPECT_FALSE(nameEdit.isReadOnly());
}

TEST_F(DatasetModelTest, TextTypedIntoAnEditableComboIsWrittenWithoutChoosingAnItem)
{
    ds->open();
    QComboBox nameBox;
    nameBox.setEditable(true);
    nameBox.addItem(QStringLiteral("Rozen"));
    kv::ui::bindComboText(&nameBox, ds.get(), QStringLiteral("NAME"));
    EXPECT_EQ(nameBox.currentText(), QStringLiteral("Rozen"));

    nameBox.lineEdit()->setText(QStringLiteral("Lelies"));
    emit nameBox.lineEdit()->textEdited(nameBox.lineEdit()->text());
    EXPECT_EQ(ds->state(), DatasetState::Edit);
    // After editingFinished the field holds the typed text, though no item was chosen and "Lelies"
    // is not in the list.
    emit nameBox.lineEdit()->editingFinished();
    EXPECT_EQ(ds->fieldByName(QStringLiteral("NAME")).asString(), QStringLiteral("Lelies"));
    ASSERT_TRUE(ds->post());
    EXPECT_EQ(stored(1, "NAME").toString(), QStringLiteral("Lelies"));
}

} // namespace
