// The lists window and the list picker on a real embedded database.

#include "core/dmod/lists.h"
#include "core/schema/firstrun.h"
#include "core/ui/listselectform.h"
#include "core/ui/listsform.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/messagedialogs.h"
#include "platform/ui/progressbox.h"
#include "tests/core/fullschema.h"
#include "tests/support/scripteddialogs.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

using kv::ui::Button;
using kv::ui::Icon;

namespace {

// The texts the grid shows in its visible columns, row by row.
QStringList shownNames(QTableView* grid)
{
    QStringList names;
    const QAbstractItemModel* m = grid->model();
    for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < m->columnCount(); ++c)
            if (!grid->isColumnHidden(c))
                names << m->index(r, c).data().toString();
    return names;
}

// The one column the lists grid shows (the name); -1 when none.
int shownColumn(const QTableView* grid)
{
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (!grid->isColumnHidden(c))
            return c;
    return -1;
}

class ListsFormsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        params.database = m_dir.filePath(QStringLiteral("test.fdb"));
        ASSERT_TRUE(QFile::copy(kv::test::fullSchemaDatabase(), params.database));
        QFile::setPermissions(params.database, QFile::ReadOwner | QFile::WriteOwner);
        conn.open(params);
        for (const char* name : {"Week 1", "Week 2", "Week 3"})
            ids << conn.scalar(QStringLiteral("INSERT INTO AVBLISTMASTER (LISTDESCR) VALUES (:N) RETURNING ID"),
                           {{QStringLiteral("N"), QString::fromLatin1(name)}})
                       .toLongLong();
        conn.commitRetaining();
        reg = std::make_unique<kv::settings::TYqRegistry>(kv::settings::SettingsRoots {
            m_dir.filePath(QStringLiteral("config")), m_dir.filePath(QStringLiteral("machine"))});
        reg->writeString(QStringLiteral("LastListID"), QString::number(ids[1]));
        kv::core::ListsEnvironment env;
        env.connection = &conn;
        env.registry = reg.get();
        env.dialogs = &dialogs;
        env.noOtherUsers = [] { return true; };
        mod = std::make_unique<kv::core::TJQEABDMod>(std::move(env));
        mod->OpenLists();
    }

    void TearDown() override
    {
        mod.reset();
        conn.close();
    }

    qint64 listCount() { return conn.scalar(QStringLiteral("SELECT COUNT(*) FROM AVBLISTMASTER")).toLongLong(); }

    QTemporaryDir m_dir;
    kv::db::ConnectParams params;
    kv::db::Connection conn;
    std::unique_ptr<kv::settings::TYqRegistry> reg;
    kv::test::ScriptedDialogs dialogs;
    std::unique_ptr<kv::core::TJQEABDMod> mod;
    QList<qint64> ids;
};

TEST_F(ListsFormsTest, PickerNeverOffersCurrentList)
{
    kv::ui::TSchedLijstSelectForm form(conn, mod->currentListId());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Selecteer Lijst"));
    EXPECT_EQ(shownNames(form.grid()), (QStringList {QStringLiteral("Week 1"), QStringLiteral("Week 3")}));
    for (int c = 0; c < form.grid()->model()->columnCount(); ++c) {
        if (!form.grid()->isColumnHidden(c)) {
            EXPECT_EQ(form.grid()->model()->headerData(c, Qt::Horizontal).toString(), QStringLiteral("Lijst"));
        }
    }

    // Shown again for another current list: that one is left out instead.
    form.setCurrentListId(ids[0]);
    EXPECT_EQ(shownNames(form.grid()), (QStringList {QStringLiteral("Week 2"), QStringLiteral("Week 3")}));

    // A double-click chooses the row and closes with OK.
    form.show();
    const QModelIndex second = form.grid()->model()->index(1, form.grid()->model()->columnCount() - 1);
    form.grid()->setCurrentIndex(second);
    emit form.grid()->doubleClicked(second);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.chosenListId(), ids[2]);
}

TEST_F(ListsFormsTest, ListsWindowEditsTheLists)
{
    kv::ui::TABlijstForm form(*mod);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Aanvoerbrieflijsten"));
    EXPECT_EQ(shownNames(form.grid()),
        (QStringList {QStringLiteral("Week 1"), QStringLiteral("Week 2"), QStringLiteral("Week 3")}));
    EXPECT_EQ(form.grid()->currentIndex().row(), 1); // the current list

    // Navigator: the grid row is the current list.
    form.findChild<QToolButton*>(QStringLiteral("NavLast"))->click();
    EXPECT_EQ(mod->currentListId(), ids[2]);
    EXPECT_EQ(form.grid()->currentIndex().row(), 2);

    // A new list through "+".
    dialogs.expectInput(QStringLiteral("Week 4"), QStringLiteral("Lijstnaam"));
    form.findChild<QToolButton*>(QStringLiteral("NavInsert"))->click();
    EXPECT_EQ(mod->currentListName(), QStringLiteral("Week 4"));
    EXPECT_EQ(listCount(), 4);

    // Renaming in place to a name that exists is refused and the old name comes back.
    const int nameColumn = shownColumn(form.grid());
    ASSERT_GE(nameColumn, 0);
    EXPECT_EQ(form.grid()->model()->headerData(nameColumn, Qt::Horizontal).toString(), QStringLiteral("Lijstnaam"));
    ASSERT_TRUE(form.grid()->model()->setData(form.grid()->model()->index(3, nameColumn), QStringLiteral("Week 1")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs.texts(Icon::Error).contains(QStringLiteral("Lijst naam bestaat reeds, vul unieke naam in.")));
    EXPECT_EQ(mod->currentListName(), QStringLiteral("Week 4"));
    EXPECT_FALSE(mod->tbAVBlistmaster().isEditing());

    // A plain rename is stored.
    ASSERT_TRUE(form.grid()->model()->setData(form.grid()->model()->index(3, nameColumn), QStringLiteral("Week 5")));
    QCoreApplication::processEvents();
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM AVBLISTMASTER WHERE LISTDESCR = 'Week 5'")).toInt(), 1);

    // Delete through the navigator asks first.
    dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("\"Week 5\" verwijderen?"));
    form.findChild<QToolButton*>(QStringLiteral("NavDelete"))->click();
    EXPECT_EQ(listCount(), 3);

    // Closing with a pending edit that cannot be stored drops the edit and closes.
    mod->tbAVBlistmaster().first();
    mod->tbAVBlistmaster().edit();
    mod->tbAVBlistmaster().fieldByName(QStringLiteral("LISTDESCR")).setValue(QStringLiteral("Week 2"));
    form.show();
    form.reject();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(mod->tbAVBlistmaster().isEditing());
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM AVBLISTMASTER WHERE LISTDESCR = 'Week 1'")).toInt(), 1);
    dialogs.verifyDone();
}

// A list name typed with characters the database cannot hold, new or in place, is refused by name; nothing is stored.
TEST_F(ListsFormsTest, ListNamesTheDatabaseCannotHoldAreRefused)
{
    kv::ui::TABlijstForm form(*mod);
    dialogs.expectInput(QStringLiteral("\u0141\u00f3d\u017a"), QStringLiteral("Lijstnaam"));
    form.findChild<QToolButton*>(QStringLiteral("NavInsert"))->click();
    const int nameColumn = shownColumn(form.grid());
    ASSERT_GE(nameColumn, 0);
    ASSERT_TRUE(form.grid()->model()->setData(form.grid()->model()->index(0, nameColumn), QStringLiteral("\u03a9 1")));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.texts(Icon::Error),
              (QStringList{QStringLiteral("Het veld \"Lijstnaam\" bevat tekens die de database niet kan bewaren: \"\u0141\", "
                                          "\"\u017a\".\r\nVervang of verwijder deze tekens."),
                           QStringLiteral("Het veld \"Lijstnaam\" bevat tekens die de database niet kan bewaren: \"\u03a9\"."
                                          "\r\nVervang of verwijder deze tekens.")}));
    EXPECT_FALSE(mod->tbAVBlistmaster().isEditing());
    EXPECT_EQ(listCount(), 3);
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM AVBLISTMASTER WHERE LISTDESCR = 'Week 1'")).toInt(), 1);
    dialogs.verifyDone();
}

// A name typed in place that another list has gives its box once, with the program's own boxes (each holds a loop of
// its own while it waits), and the old name comes back.
TEST_F(ListsFormsTest, ADuplicateNameTypedInPlaceGivesItsBoxOnce)
{
    kv::ui::MessageDialogs boxes;
    kv::ui::ScopedDialogs useBoxes(&boxes);
    mod.reset();
    kv::core::ListsEnvironment env;
    env.connection = &conn;
    env.registry = reg.get();
    env.dialogs = &boxes;
    env.noOtherUsers = [] { return true; };
    mod = std::make_unique<kv::core::TJQEABDMod>(std::move(env));
    mod->OpenLists();

    QStringList shown;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown << box->text();
            box->accept();
        }
    });
    answer.start();

    kv::ui::TABlijstForm form(*mod);
    form.show();
    QApplication::processEvents();
    const int nameColumn = shownColumn(form.grid());
    ASSERT_GE(nameColumn, 0);
    const QModelIndex third = form.grid()->model()->index(2, nameColumn);
    form.grid()->setCurrentIndex(third);
    form.grid()->edit(third);
    QApplication::processEvents();
    auto* editor = form.grid()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->setText(QStringLiteral("Week 1"));
    QTest::keyClick(editor, Qt::Key_Return);
    for (int i = 0; i < 30; ++i)
        QTest::qWait(10);
    // Leaving the window asks nothing more.
    form.findChild<QToolButton*>(QStringLiteral("NavFirst"))->click();
    for (int i = 0; i < 30; ++i)
        QTest::qWait(10);
    answer.stop();
    EXPECT_EQ(shown, QStringList{QStringLiteral("Lijst naam bestaat reeds, vul unieke naam in.")});
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT LISTDESCR FROM AVBLISTMASTER WHERE ID = :I"), {{QStringLiteral("I"), ids[2]}})
                  .toString(),
              QStringLiteral("Week 3"));
}

// Archiving and importing a list of thousands of notes take a while: on the program's shared box (which has no
// "Annuleer" of its own) each shows its progress with "Annuleer", the windows keep painting, and Annuleer leaves
// no archive file and nothing of the new list.
TEST_F(ListsFormsTest, ArchivingAndImportingAListShowTheirBoxWithAnnuleerAndAStopLeavesNothing)
{
    // 1,500 notes of two partijen, each with a purchase.
    conn.execute(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE A BIGINT; DECLARE P BIGINT; DECLARE K INTEGER; BEGIN "
        "WHILE (I < 1500) DO BEGIN I = I + 1; "
        "INSERT INTO AVBRIEVEN (IDSCHED, AANVOERDERNR, ABVOLGNR, JQVEILINGNR, SELLDATE, ABTYPE) "
        "VALUES (%1, 1, :I, 2, '2026-03-04', 0) RETURNING ID INTO :A; K = 0; "
        "WHILE (K < 2) DO BEGIN K = K + 1; "
        "INSERT INTO AVPARTIJEN (IDAVB, PARTIJNR, PRODUCTCODE, FUSTCOUNT, FUSTCODE, AANTALPERFUST, PFUSTPRIJS) "
        "VALUES (:A, :K, 100, 3, 0, 50, 1.25) RETURNING ID INTO :P; "
        "INSERT INTO AANKOPEN (IDPARTIJ, KOPERNR, AANTAL, PRIJS, VEILDATUM) VALUES (:P, 501, 10, 0.5, '2026-03-05'); "
        "END END END").arg(ids[1]));
    conn.commitRetaining();
    const auto notes = [this] { return conn.scalar(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")).toLongLong(); };

    // The program's shared box, as it is made.
    kv::ui::TProgressBox box;
    box.setCancelVisible(false);
    mod.reset();
    kv::core::ListsEnvironment env;
    env.connection = &conn;
    env.registry = reg.get();
    env.dialogs = &dialogs;
    env.progress = &box;
    env.tempFolder = m_dir.filePath(QStringLiteral("tmp"));
    env.noOtherUsers = [] { return true; };
    mod = std::make_unique<kv::core::TJQEABDMod>(std::move(env));
    mod->OpenLists();
    ASSERT_EQ(mod->currentListId(), ids[1]);

    // Annuleer pressed as soon as the box offers it, once the copy has begun.
    QString stopIn;
    QStringList seen;
    QTimer user;
    user.setInterval(5);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!box.isVisible() || !box.cancelButton()->isVisible())
            return;
        seen << box.caption();
        if (box.caption() == stopIn && box.position() > 5)
            box.cancelButton()->click();
    });
    user.start();

    const QString abl = m_dir.filePath(QStringLiteral("week2.abl"));
    stopIn = QStringLiteral("Wacht, archiveren Lijst....");
    EXPECT_FALSE(mod->ExportList(abl, QStringLiteral("Week 2")));
    EXPECT_TRUE(seen.contains(stopIn)) << seen.join(u'|').toStdString();
    EXPECT_FALSE(QFile::exists(abl));
    EXPECT_TRUE(QDir(m_dir.filePath(QStringLiteral("tmp"))).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_TRUE(dialogs.allTexts().isEmpty()) << dialogs.allTexts().join(u'|').toStdString();

    // Made whole when not stopped; then its import stopped during the copy.
    stopIn.clear();
    ASSERT_TRUE(mod->ExportList(abl, QStringLiteral("Week 2")));
    ASSERT_TRUE(QFile::exists(abl));
    dialogs.clear();
    seen.clear();
    stopIn = QStringLiteral("Wacht, importeren Lijst....");
    EXPECT_FALSE(mod->ImportList(abl));
    EXPECT_TRUE(seen.contains(stopIn)) << seen.join(u'|').toStdString();
    EXPECT_EQ(listCount(), 3);
    EXPECT_EQ(notes(), 1500);
    EXPECT_TRUE(dialogs.allTexts().isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_FALSE(box.isVisible());

    // Not stopped, the import is whole.
    stopIn.clear();
    EXPECT_TRUE(mod->ImportList(abl));
    EXPECT_EQ(listCount(), 4);
    EXPECT_EQ(notes(), 3000);
    user.stop();
}

} // namespace
