/*
 * Drives the note-number series window on an embedded database. The fixture puts the supplier
 * number and host in a registry under the test directory. It gives the window a progress factory
 * that records lines and open state, and a SOAP transport that counts calls and answers with
 * series S1, S2 and so on. Tests click the window's named child widgets, then read its labels, its
 * grid, and rows as another transaction sees them.
 */
#include "supplynotes/ui/fhbriefnummers.h"

#include "core/services/auctionmessaging.h"
#include "messaging/ui/connectprogressform.h"
#include "platform/db/transaction.h"
#include "platform/db/statement.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/grid/datagrid.h"
#include "tests/support/fbtest.h"
#include "tests/support/captions.h"
#include "tests/support/scripteddialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kv::supplynotes;

namespace {

const QString kTable = QStringLiteral(
    "CREATE TABLE FHBRIEFNRS (REEKSID INTEGER NOT NULL PRIMARY KEY, DATEOBTAINED DATE, REEKS CHAR(4), "
    "AANVOERDERNUMMER VARCHAR(10), BEGINVOLGNUMMER CHAR(3), LASTUSEDVNR CHAR(3), LASTUSEDDATE DATE, MAXVOLGNR CHAR(3), "
    "STATUS INTEGER, EXPIREDATE DATE);\n"
    "CREATE GENERATOR FHBRIEFNRS_REEKSID_GEN;\n"
    "SET TERM ^ ;\n"
    "CREATE TRIGGER BI_FHBRIEFNRS_REEKSID FOR FHBRIEFNRS ACTIVE BEFORE INSERT POSITION 0 AS BEGIN "
    "IF (NEW.REEKSID IS NULL) THEN NEW.REEKSID = GEN_ID(FHBRIEFNRS_REEKSID_GEN, 1); END^\n"
    "SET TERM ; ^\n");

// Records what the window asks of its progress display: lines go to the list and show/close set
// the flag, both through pointers into the fixture. Retry and enabling are ignored.
struct RecordingProgress : kv::core::messaging::ConnectProgress
{
    QStringList* lines;
    bool* open;
    RecordingProgress(QStringList* l, bool* o) : lines(l), open(o) {}
    void show() override { *open = true; }
    void close() override { *open = false; }
    void addLine(const QString& line) override { lines->append(line); }
    void setRetryHandler(std::function<void()>) override {}
    void SetControlsEnabled(bool) override {}
};

// A bare envelope without namespaces holding one series with the given code;
// FetchShowsSeriesAndLog shows that the window stores it.
QByteArray seriesReply(const QByteArray& code)
{
    return "<Envelope><Body><R><Briefnummers><Reeks>" + code + "</Reeks><Einddatum>20271231</Einddatum></Briefnummers>"
           "</R></Body></Envelope>";
}

class FHBriefnummersWindow : public kv::test::EmbeddedDbTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(setUpWithScript(kTable));
        conn->commit();
        // Keeps the settings under the test's own directory, with separate user and machine roots.
        registry = std::make_unique<kv::settings::TYqRegistry>(
            kv::settings::SettingsRoots{dir().filePath(QStringLiteral("user")), dir().filePath(QStringLiteral("machine"))});
        registry->writeString(QStringLiteral("FHaanvoerdernr"), QStringLiteral("012345"));
        registry->writeString(QStringLiteral("FHbriefnrsHost"), QStringLiteral("https://fh.test"));
        window = std::make_unique<TfFHbriefnummers>(*conn, registry.get(), [this](QWidget*) {
            return std::make_unique<RecordingProgress>(&lines, &progressOpen);
        });
        // Answers call n with series "S" followed by n, so the first fetch stores S1.
        window->transport = [this](const kv::soap::SoapCall&) {
            ++calls;
            return seriesReply(QByteArray("S") + QByteArray::number(calls));
        };
    }
    template <class T> T* child(const char* name) { return window->findChild<T*>(QString::fromLatin1(name)); }
    // Inserts a series directly, starting at 0A with no expiry date, then commits while keeping
    // the transaction open so the window reads it.
    void addSeries(const char* code, const char* last, const char* max = "ZZ")
    {
        conn->execute(QStringLiteral("INSERT INTO FHBRIEFNRS (REEKS, AANVOERDERNUMMER, BEGINVOLGNUMMER, LASTUSEDVNR, "
                                     "MAXVOLGNR, STATUS) VALUES (:R, '012345', '0A', :L, :M, 0)"),
                      {{QStringLiteral("R"), QLatin1String(code)}, {QStringLiteral("L"), QLatin1String(last)},
                       {QStringLiteral("M"), QLatin1String(max)}});
        conn->commitRetaining();
    }
    // What another workstation sees: committed rows only.
    QString committed(const QString& sql)
    {
        // Reads through a transaction of its own, so uncommitted changes on the connection's main
        // transaction are not seen; the value is trimmed of CHAR padding.
        const std::unique_ptr<kv::db::Transaction> tx = conn->newTransaction(true);
        const QVariant v = conn->scalar(sql, {}, tx.get());
        tx->commit();
        return v.toString().trimmed();
    }

    std::unique_ptr<kv::settings::TYqRegistry> registry;
    std::unique_ptr<TfFHbriefnummers> window;
    QStringList lines;
    bool progressOpen = false;
    int calls = 0;
};

} // namespace

TEST_F(FHBriefnummersWindow, FetchShowsSeriesAndLog)
{
    kv::test::ScriptedDialogs dialogs;
    window->show();
    // No help file on this platform: no Help button.
    EXPECT_FALSE(child<QPushButton>("HelpBtn")->isVisible());
    EXPECT_EQ(child<QLabel>("AvailableLabel")->text(), QStringLiteral("0"));
    EXPECT_EQ(child<QLineEdit>("AanvoerdernrEdit")->text(), QStringLiteral("012345"));
    EXPECT_TRUE(child<QCheckBox>("AutoFetchCheckBox")->isChecked());

    QTest::mouseClick(child<QPushButton>("GetNewRangeBitBtn"), Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    // The progress display gets the connect line, one line for the added series from S1's first to
    // its last number, the success line and the disconnect line, and is closed afterwards.
    EXPECT_EQ(lines, (QStringList{"Verbinding maken met FloraHolland server", "Nrs. S100A t/m S10ZZ toegevoegd",
                                  "Ontvangen briefnummers succesvol voltooid.", "Beeindigen verbinding..."}));
    EXPECT_FALSE(progressOpen);
    EXPECT_EQ(child<QLabel>("AvailableLabel")->text(), QStringLiteral("759"));
    // Shows the series code joined with its last used number: S1 with the fresh value 0@.
    EXPECT_EQ(child<QLabel>("LastUsedLabel")->text(), QStringLiteral("S10@"));
    auto* grid = child<kv::ui::DataGrid>("SeriesGrid");
    auto* model = grid->view()->model();
    ASSERT_EQ(model->rowCount(), 1);
    // The status column shows the series' free numbers rather than the stored status value.
    EXPECT_EQ(model->index(0, grid->columnOfField(QStringLiteral("STATUS"))).data().toString(), QStringLiteral("759 beschikbaar"));
    EXPECT_EQ(model->index(0, grid->columnOfField(QStringLiteral("REEKS"))).data().toString().trimmed(), QStringLiteral("S1"));
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(FHBriefnummersWindow, HandOutFetchesAutomaticallyAndOkSaves)
{
    kv::test::ScriptedDialogs dialogs;
    bool marginAsked = false;
    // Empty stock: one automatic fetch; the margin (200) is then met.
    ASSERT_TRUE(window->GetBriefnrs(window->BriefNrDataArray, 2, marginAsked, true));
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(window->BriefNrDataArray.size(), 2);
    // The second number of the fresh S1 is 0B, which is written back as LASTUSEDVNR. 759 is above
    // the margin of 200, so marginAsked stays false.
    EXPECT_EQ(window->BriefNrDataArray[1].Briefnr, QStringLiteral("S10B"));
    EXPECT_EQ(window->BriefNrDataArray[1].Aanvoerdernr, QStringLiteral("012345"));
    EXPECT_FALSE(marginAsked);
    EXPECT_EQ(conn->scalar(QStringLiteral("SELECT LASTUSEDVNR FROM FHBRIEFNRS")).toString(), QStringLiteral("0B"));

    // Marks the series used so the delete-used button has a row to remove.
    conn->execute(QStringLiteral("UPDATE FHBRIEFNRS SET STATUS = 1"));
    QTest::mouseClick(child<QPushButton>("DeleteUsedBtn"), Qt::LeftButton);
    EXPECT_EQ(conn->scalar(QStringLiteral("SELECT COUNT(*) FROM FHBRIEFNRS")).toInt(), 0);

    child<QLineEdit>("AanvoerdernrEdit")->setText(QStringLiteral("654321"));
    child<QCheckBox>("AutoFetchCheckBox")->setChecked(false);
    QTest::mouseClick(child<QPushButton>("OKBtn"), Qt::LeftButton);
    EXPECT_EQ(registry->readString(QStringLiteral("FHaanvoerdernr"), {}), QStringLiteral("654321"));
    // The read's default is true, so a false shows that the setting was written; the margin 200 is
    // saved too, though it was not changed here.
    EXPECT_FALSE(registry->readBool(QStringLiteral("FHautoophalen"), true));
    EXPECT_EQ(registry->readInteger(QStringLiteral("FHnrsmargin"), 0), 200);
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

// A series of a copied database with numbers of two formats: every count says so in a box, the window opens and
// works, nothing is fetched, and "-" takes the series away without asking about numbers left.
TEST_F(FHBriefnummersWindow, SeriesOfTwoFormatsIsReportedAndTheWindowStillOpens)
{
    // A last used value in another format than the start 0A and the maximum ZZ.
    addSeries("K7B3", "005");
    const QString incompatible = QStringLiteral("Incompatible FHvnr formats");
    kv::test::ScriptedDialogs dialogs;
    window->show();
    EXPECT_TRUE(window->isVisible());
    // The count fails with the format error, so the label shows 0 and one error box appears while
    // the window opens.
    EXPECT_EQ(child<QLabel>("AvailableLabel")->text(), QStringLiteral("0"));
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error), QStringList{incompatible});

    QTest::mouseClick(child<QPushButton>("GetNewRangeBitBtn"), Qt::LeftButton);
    // The fetch is refused before the transport: no call is made and one more error box appears.
    EXPECT_EQ(calls, 0);
    bool asked = false;
    EXPECT_FALSE(window->GetBriefnrs(window->BriefNrDataArray, 1, asked, false));
    // The hand-out gives false and repeats the same error behind its own prefix.
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error),
              (QStringList{incompatible, incompatible, QStringLiteral("Kan geen aanvoerbriefnummers uitgeven:\r\n") + incompatible}));

    QTest::mouseClick(child<QToolButton>("NavDelete"), Qt::LeftButton);
    // Deleting this series asks nothing and adds no error box, unlike the unused-numbers question
    // for a normal series in the next test.
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error).size(), 3);
    QTest::mouseClick(child<QPushButton>("OKBtn"), Qt::LeftButton);
    // OK commits the delete: another transaction sees no row left.
    EXPECT_EQ(committed(QStringLiteral("SELECT COUNT(*) FROM FHBRIEFNRS")), QStringLiteral("0"));
}

// Shift, Alt and Ctrl together make the series editable; what is edited or deleted is committed when the window
// closes, not before.
TEST_F(FHBriefnummersWindow, SecretKeysMakeTheGridEditableAndCloseCommits)
{
    addSeries("K7B3", "0@");
    addSeries("K8C4", "0@");
    kv::test::ScriptedDialogs dialogs;
    window->show();
    auto* grid = child<kv::ui::DataGrid>("SeriesGrid");
    QTableView* view = grid->view();
    const QModelIndex cell = view->model()->index(0, grid->columnOfField(QStringLiteral("LASTUSEDVNR")));
    EXPECT_FALSE(view->model()->flags(cell) & Qt::ItemIsEditable);
    // One key event with Control as the key and Shift and Alt as modifiers has all three down at
    // once.
    QTest::keyClick(view, Qt::Key_Control, Qt::ShiftModifier | Qt::AltModifier);
    ASSERT_TRUE(view->model()->flags(cell) & Qt::ItemIsEditable);
    // What is typed in it is named as its headers show it.
    EXPECT_EQ(kv::test::misnamedTypedTexts(*window), QStringList());

    view->setCurrentIndex(cell);
    // F2 opens the cell's line editor in the viewport; typing after selectAll replaces 0@ with 0K.
    QTest::keyClick(view, Qt::Key_F2);
    auto* editor = view->viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("0K"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate hands the text over from the event loop.
    QCoreApplication::processEvents();
    QTest::mouseClick(child<QToolButton>("NavLast"), Qt::LeftButton);
    // Deleting K8C4, which still has all 759 numbers, asks first; the scripted answer is Yes.
    dialogs.expect(kv::ui::Button::Yes | kv::ui::Button::No, kv::ui::Button::Yes,
                   QStringLiteral("Reeks K8C4 heeft nog 759 ongebruikte aanvoerbriefnummers."));
    QTest::mouseClick(child<QToolButton>("NavDelete"), Qt::LeftButton);
    dialogs.verifyDone();
    // Before OK, neither the delete nor the edit is visible to another transaction.
    EXPECT_EQ(committed(QStringLiteral("SELECT COUNT(*) FROM FHBRIEFNRS")), QStringLiteral("2"));
    EXPECT_EQ(committed(QStringLiteral("SELECT LASTUSEDVNR FROM FHBRIEFNRS WHERE REEKS = 'K7B3'")), QStringLiteral("0@"));

    QTest::mouseClick(child<QPushButton>("OKBtn"), Qt::LeftButton);
    EXPECT_EQ(committed(QStringLiteral("SELECT COUNT(*) FROM FHBRIEFNRS")), QStringLiteral("1"));
    EXPECT_EQ(committed(QStringLiteral("SELECT LASTUSEDVNR FROM FHBRIEFNRS WHERE REEKS = 'K7B3'")), QStringLiteral("0K"));
    // Shown again, the grid is read-only.
    window->show();
    EXPECT_FALSE(view->model()->flags(view->model()->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
}

// A failed fetch from the modal series window: the program's connection window takes clicks ("Hervat" fetches
// again, "Sluiten" closes it) and does not cover the supplier number.
TEST_F(FHBriefnummersWindow, ConnectionWindowAnswersWhileTheSeriesWindowIsModal)
{
    kv::test::ScriptedDialogs dialogs;
    kv::messaging::TFormConnectProgress* progress = nullptr;
    // Uses the real connection window, made by the factory with the series window as parent, and
    // keeps a pointer to it for the clicks below.
    TfFHbriefnummers modal(*conn, registry.get(), [&](QWidget* parent) {
        auto made = std::make_unique<kv::messaging::TFormConnectProgress>(nullptr, registry.get(), parent);
        progress = made.get();
        return made;
    });
    // Every fetch throws a transport error, so calls counts the attempts.
    modal.transport = [this](const kv::soap::SoapCall&) -> QByteArray {
        ++calls;
        throw kv::soap::SoapError(QStringLiteral("Verbinding geweigerd"));
    };
    bool shown = false;
    bool closed = false;
    // Starts true, so the test fails if the geometry is never measured.
    bool covers = true;
    // Queued with delay 0, this runs once exec() has started the modal loop, so every click here
    // happens while the series window is modal.
    QTimer::singleShot(0, &modal, [&] {
        QTest::mouseClick(modal.findChild<QPushButton*>(QStringLiteral("GetNewRangeBitBtn")), Qt::LeftButton);
        if (progress && progress->isVisible()) {
            shown = true;
            auto* supplier = modal.findChild<QLineEdit*>(QStringLiteral("AanvoerdernrEdit"));
            // Compares the connection window's frame with the supplier field's rectangle in screen
            // coordinates.
            covers = progress->frameGeometry().intersects(QRect(supplier->mapToGlobal(QPoint(0, 0)), supplier->size()));
            // Clicks through the window system, where a window blocked by a modal one gets none.
            const auto clickOn = [&progress](const char* name) {
                auto* button = progress->findChild<QPushButton*>(QLatin1String(name));
                QTest::mouseClick(progress->windowHandle(), Qt::LeftButton, {},
                                  button->mapTo(progress, button->rect().center()));
            };
            // "Hervat" makes a second fetch, which fails like the first; "Sluiten" then hides the
            // window.
            clickOn("RestartSendReceiveBtn");
            clickOn("CloseBtn");
            closed = !progress->isVisible();
        }
        // Clicking OK ends exec(), so the checks below run.
        modal.findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
    });
    modal.exec();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(covers);
    // Two calls, one from the button and one from "Hervat", and two error boxes.
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(closed);
    EXPECT_EQ(dialogs.texts(kv::ui::Icon::Error).size(), 2);
}
