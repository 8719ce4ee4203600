// Every text a user types for the database is stored as typed, or refused before anything is stored, in Dutch,
// naming the field as the window shows it and the characters the database lacks: one table over the windows'
// paths that store text.

#include "tests/supplynotes/directmail_fixture.h"

#include "core/codelists/codelistdownload.h"
#include "core/dmod/globaldmod.h"
#include "core/ui/afloptform.h"
#include "core/ui/formnetoptions.h"
#include "core/ui/masterdataforms.h"
#include "core/ui/jqinstalgform.h"
#include "pictures/ui/beeldenform.h"
#include "pictures/ui/imagessettingsform.h"
#include "platform/capture/capturedevices.h"
#include "platform/settings/appsettings.h"
#include "platform/ui/grid/datagrid.h"
#include "supplynotes/ui/dirlevemailform.h"
#include "supplynotes/ui/notegrid.h"
#include "tests/support/captions.h"
#include "tests/support/typing.h"
#include "toolkit/print/printerobject.h"
#include "toolkit/print/printsystem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using namespace kv;
using kv::test::typeText;

namespace {

const QString kTyped = QStringLiteral("P\u0142atno\u015b\u0107 \u65e5");
const QString kLacking = QStringLiteral("\"\u0142\", \"\u015b\", \"\u0107\", \"\u65e5\"");

// The whole text of one refusal dialog: the first loop compares it with QStringList::contains,
// which matches a dialog text only when it is equal to this string, \r\n and closing sentence
// included.
QString refusal(const QString& caption, const QString& characters)
{
    return QStringLiteral("Het veld \"%1\" bevat tekens die de database niet kan bewaren: %2.\r\nVervang of verwijder deze tekens.")
        .arg(caption, characters);
}

// The line of a refusal that names a text the settings files keep enciphered.
QString secretLine(const QString& caption, const QString& characters)
{
    // A single line, not a whole dialog; its caller checks it with QString::contains, so one
    // refusal may carry several such lines.
    return QStringLiteral("Het veld \"%1\" bevat tekens die niet versleuteld bewaard kunnen worden: %2.").arg(caption, characters);
}

// Capture devices that report no video inputs, formats or scanners, so the picture settings window
// can open on a machine with no capture hardware.
class NoDevices : public kv::capture::CaptureDevices
{
public:
    QStringList videoInputs() override { return {}; }
    QList<kv::capture::VideoFormat> videoFormats(int, int) override { return {}; }
    QList<kv::capture::ScannerDevice> scannerDevices() override { return {}; }
};

// The bytes of a file, or an empty array when it cannot be opened; a settings file that stays
// absent therefore hashes the same before and after a case.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class StoredTextTest : public kv::test::DirectLevMailTest
{
protected:
    // Sets up app settings under the test folder, a backup folder, and known database rows that
    // the cases read back or look up.
    void SetUp() override
    {
        DirectLevMailTest::SetUp();
        // A fatal failure or skip in the base setup leaves the fixture incomplete, so nothing
        // below may run on it.
        if (HasFatalFailure() || IsSkipped())
            return;
        app = std::make_unique<settings::AppSettings>(
            settings::SettingsRoots{m_dir.filePath(QStringLiteral("config")), m_dir.filePath(QStringLiteral("machine"))});
        app->setUp();
        // The backup folder must exist before its path is written as a setting, since the settings
        // windows are given this folder.
        QDir().mkpath(backups());
        app->Reg().write(keys::AutoBUpath, backups());
        // The UPDATE below needs a SETTINGS row to change; a row with BTWPERC 9 is made only when
        // the table is empty.
        if (sql(QStringLiteral("SELECT COUNT(*) FROM SETTINGS")).toInt() == 0)
            conn.execute(QStringLiteral("INSERT INTO SETTINGS (BTWPERC) VALUES (9)"));
        // A known terms text, so that settingsStored and the third test have a fixed value to
        // compare before and after a case.
        conn.execute(QStringLiteral("UPDATE SETTINGS SET BETVOORW = 'Binnen 14 dagen'"));
        // Supplier 4711 under auction number 3: the delivery settings cases locate JQVEILINGNR 3,
        // and settingsStored reads this row's BEDRNAAM.
        conn.execute(QStringLiteral("INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR, BEDRNAAM) VALUES (3, 4711, 'Kwekerij')"));
        conn.commitRetaining();
    }

    void TearDown() override
    {
        // The windows made here are destroyed before the base fixture tears down, while the
        // connection, dialogs and settings their environments point at are still set up.
        settingsWindow.reset();
        global.reset();
        DirectLevMailTest::TearDown();
    }

    // The delivery settings window, shown on page.
    core::TAflOptForm& openSettings(const char* page)
    {
        // The environment holds pointers into this fixture, so the window must not outlive it;
        // TearDown resets it first.
        core::AflOptEnvironment env;
        env.connection = &conn;
        env.settings = app.get();
        env.delivery = &delivery;
        env.dialogs = &dialogs;
        env.printer = &printer;
        env.countries = &countries;
        // The scheduled-run hook always reports true.
        env.scheduledRun = [] { return true; };
        // Each call replaces settingsWindow, so a window opened by an earlier case is destroyed
        // here.
        settingsWindow = std::make_unique<core::TAflOptForm>(std::move(env));
        settingsWindow->initialize();
        settingsWindow->show();
        // The window is made active and waited on so keys typed into its controls reach them.
        QApplication::setActiveWindow(settingsWindow.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(settingsWindow.get()));
        // The page is found by its object name; a name with no such child gives a null widget.
        settingsWindow->PageControl1()->setCurrentWidget(settingsWindow->findChild<QWidget*>(QLatin1String(page)));
        return *settingsWindow;
    }

    // The mail-text window of the open note: work runs in it, then Ok; what Ok left open is closed with Annuleer.
    void inMailWindow(const std::function<void(supplynotes::TDirLevEmailForm&)>& work)
    {
        bool shown = false;
        // The handler is registered before the click that opens the modal window, since the window
        // runs modally and the click only returns once it closes.
        whenModalShows<supplynotes::TDirLevEmailForm>([&](supplynotes::TDirLevEmailForm* window) {
            shown = true;
            work(*window);
            // When Ok refuses the text the window stays visible; Annuleer then closes it so the
            // modal loop ends and the click at the end returns.
            window->findChild<QPushButton*>(QStringLiteral("OkButton"))->click();
            if (window->isVisible())
                window->findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
        });
        click("EditMailTextBtn");
        // Fails when the mail-text window never showed, so the work never ran.
        EXPECT_TRUE(shown);
    }

    template <class W>
    static W* typeInto(QWidget& window, const char* name, const QString& text)
    {
        // A missing control is reported with its name through EXPECT (this returns a pointer, so
        // ASSERT cannot be used) and yields nullptr.
        auto* w = window.findChild<W*>(QLatin1String(name));
        EXPECT_TRUE(w) << name;
        if (!w)
            return nullptr;
        w->setFocus();
        typeText(w, text);
        return w;
    }

    // Types text into the cell of field on the partij's row of the partijen grid, as a user does, and ends with Return.
    void typeInPartijCell(const QString& field, int partijRow, const QString& text)
    {
        auto* grid = form->findChild<QTableView*>(QStringLiteral("PartijenGrid"));
        ASSERT_TRUE(grid);
        auto* model = qobject_cast<supplynotes::RecordRowsModel*>(grid->model());
        ASSERT_TRUE(model);
        QModelIndex cell;
        // Searches only the two model rows 2·partijRow and 2·partijRow+1 (partij 1 gives rows 2
        // and 3), taking the first cell whose GridCell names field.
        for (int r = partijRow * 2; r < partijRow * 2 + 2 && !cell.isValid(); ++r)
            for (int c = 0; c < model->columnCount() && !cell.isValid(); ++c)
                if (const supplynotes::GridCell* gc = model->cell(model->index(r, c)); gc && gc->field == field)
                    cell = model->index(r, c);
        ASSERT_TRUE(cell.isValid()) << field.toStdString();
        grid->setFocus();
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        QLineEdit* editor = nullptr;
        // The open cell editor is taken as the last visible QLineEdit on the view's viewport.
        for (auto* e : grid->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                editor = e;
        ASSERT_TRUE(editor) << field.toStdString();
        editor->setFocus();
        // Selecting all first makes the typed text replace the cell's value instead of adding to
        // it.
        editor->selectAll();
        typeText(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The view commits a Return queued.
        QPointer<QLineEdit> open(editor);
        // QPointer turns null if the view deletes the editor, so the wait never touches a freed
        // widget; it waits up to 5000 ms for the editor to close.
        EXPECT_TRUE(QTest::qWaitFor([&open] { return !open || !open->isVisible(); }, 5000)) << field.toStdString();
    }

    // The trailing slash is part of the path written as the backup setting and handed to the
    // windows.
    QString backups() const { return m_dir.filePath(QStringLiteral("backups/")); }

    // The network settings window for an administrator, over a global module that is not connected.
    std::unique_ptr<core::TFormNetOptions> networkSettings()
    {
        // The global module is kept in a member because the window only gets a pointer to it;
        // TearDown resets it after the window is gone.
        core::GlobalDmodEnvironment globalEnv;
        globalEnv.settings = app.get();
        globalEnv.dialogs = &dialogs;
        globalEnv.dbaseFolder = m_dir.filePath(QStringLiteral("dbase"));
        globalEnv.backupFolder = backups();
        global = std::make_unique<core::TJQglobalDmod>(std::move(globalEnv));
        core::NetOptionsEnvironment env;
        env.settings = app.get();
        env.dialogs = &dialogs;
        env.defaultPicturesFolder = m_dir.filePath(QStringLiteral("beelden"));
        // Opens as an administrator.
        env.isUserAdmin = [] { return true; };
        auto window = std::make_unique<core::TFormNetOptions>(env);
        window->setGlobal(global.get());
        // Non-modal, so show() returns and the test can drive the window.
        window->setWindowModality(Qt::NonModal);
        window->show();
        return window;
    }

    // The general settings window with the code-list server's group.
    std::unique_ptr<core::TJQInstAlgForm> generalSettings()
    {
        core::InstAlgEnvironment env;
        env.settings = app.get();
        env.dialogs = &dialogs;
        env.backupFolder = backups();
        env.printSystem = &printers;
        auto window = std::make_unique<core::TJQInstAlgForm>(env);
        // Adds the code-list server's settings group, which holds the CodeListPasswordEdit the
        // third test types into.
        window->addSettingGroup(core::CodeListServerSettings());
        window->show();
        return window;
    }

    std::unique_ptr<pictures::TImagesSettingsForm> pictureSettings()
    {
        pictures::ImagesSettingsEnvironment env;
        env.connection = &conn;
        env.settings = app.get();
        env.dialogs = &dialogs;
        env.aflev = mod.get();
        // The picture settings get NoDevices, so they list no cameras or scanners.
        env.devices = &noDevices;
        env.folders.pictures = m_dir.filePath(QStringLiteral("beelden/"));
        env.folders.postbox = m_dir.filePath(QStringLiteral("beeldenpostbus/"));
        env.folders.imports = m_dir.filePath(QStringLiteral("Afbeeldingen/"));
        auto window = std::make_unique<pictures::TImagesSettingsForm>(std::move(env));
        window->show();
        return window;
    }

    // The picture archive on its pictures (rows of IMAGES the test made).
    std::unique_ptr<pictures::TBeeldenForm> pictureArchive()
    {
        const QString folder = m_dir.filePath(QStringLiteral("beelden/"));
        QDir().mkpath(folder);
        // Closing and reopening the IMAGES dataset lets it see rows the test inserted through
        // conn.
        mod->tbImages().close();
        mod->tbImages().open();
        pictures::BeeldenEnvironment env;
        env.connection = &conn;
        env.aflev = mod.get();
        env.reg = reg.get();
        env.dialogs = &dialogs;
        // The pictures folder and the layout folder are both the one made above.
        env.picturesFolder = [folder] { return folder; };
        env.layoutFolder = [folder] { return folder; };
        auto window = std::make_unique<pictures::TBeeldenForm>(std::move(env));
        window->show();
        return window;
    }

    // Fixture state shared by all tests: the settings, the global module and the settings window
    // are made on demand and reset in TearDown.
    std::unique_ptr<settings::AppSettings> app;
    std::unique_ptr<core::TJQglobalDmod> global;
    NoDevices noDevices;
    toolkit::PpdFilePrintSystem printers;
    // printers is declared first, so it is built before printer, which takes it in its
    // initializer.
    toolkit::PrinterObject printer{printers};
    // Built on conn, so conn must be constructed before this member.
    db::Dataset countries{conn};
    std::unique_ptr<core::TAflOptForm> settingsWindow;
};

TEST_F(StoredTextTest, ATypedTextIsStoredAsTypedOrRefusedByItsCaptionBeforeAnythingIsStored)
{
    // Opens the direct-delivery window and prices a new note with mail as its method; the cases
    // read the note's row by this id.
    const qint64 id = openDirectWindow();
    setNote("ABVOLGNR", QStringLiteral("000101"));
    priceNewNote();
    chooseEmailMethod(1);
    click("CalcBtn");
    // No error may come from setting up the note, so any error a case sees comes from that case.
    ASSERT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    // Gives a reader for one column of the note's AVBRIEVEN row; the cases call it before and
    // after their work.
    const auto noteColumn = [this, id](const char* column) {
        return [this, id, column] {
            return db::Value(sql(QStringLiteral("SELECT %1 FROM AVBRIEVEN WHERE ID = :ID").arg(QLatin1String(column)),
                                 {{QStringLiteral("ID"), id}}))
                .asString();
        };
    };
    // What the database holds of what the path stores, and of what the window stores with it.
    const auto settingsStored = [this] {
        // Joins the terms text, supplier 4711's name and a hash of the user settings file with
        // '|', so a change in any of the three changes the result.
        return db::Value(sql(QStringLiteral("SELECT BETVOORW FROM SETTINGS"))).asString() + u'|'
               + db::Value(sql(QStringLiteral("SELECT BEDRNAAM FROM AANVOERDERNRS WHERE AANVOERDERNR = 4711"))).asString()
               + u'|' + QString::number(qHash(fileBytes(app->Reg().roots().userFile())));
    };

    // One path that stores text: what it types and stores, the caption and characters its refusal
    // must name, and how to read what was stored.
    struct Case
    {
        const char* path;
        QString caption;
        QString lacking; // the characters the refusal names
        std::function<void()> typeAndStore;
        std::function<QString()> stored;
    };
    const Case cases[] = {
        {"mail-text window, the text typed with Bewerken", QStringLiteral("E-mail"), kLacking,
         [&] {
             inMailWindow([](supplynotes::TDirLevEmailForm& w) {
                 // Bewerken switches the mail text to the editor, which is typed into directly.
                 w.findChild<QRadioButton*>(QStringLiteral("EditRadioButton"))->click();
                 w.m_editor->setFocus();
                 typeText(w.m_editor, kTyped);
             });
         },
         noteColumn("EMAILMEMO")},
        {"mail-text window, the subject", QStringLiteral("Onderwerp (Subject)"), kLacking,
         [&] { inMailWindow([](supplynotes::TDirLevEmailForm& w) { typeInto<QLineEdit>(w, "EMAILSUBJECT", kTyped); }); },
         noteColumn("EMAILSUBJECT")},
        {"mail-text window, the HTML page", QStringLiteral("HTML"), kLacking,
         [&] {
             inMailWindow([](supplynotes::TDirLevEmailForm& w) {
                 // Page index 1 of the mail window holds the HTML text.
                 w.findChild<QTabWidget*>(QStringLiteral("PageControl"))->setCurrentIndex(1);
                 typeInto<QPlainTextEdit>(w, "EMAILMEMO", kTyped);
             });
         },
         noteColumn("EMAILMEMO")},
        {"direct note, Specificatie Overige, then Bereken", QStringLiteral("Specificatie Overige"), kLacking,
         [&] {
             // QTabWidget keeps its pages in an internal stacked widget, so a tab's page has the
             // tab widget as grandparent; the walk climbs from the page until it meets such a
             // widget and selects that tab.
             QWidget* page = form->findChild<QWidget*>(QStringLiteral("TabSpecificatieOverige"));
             // The tab that holds the page (its page may scroll inside it).
             for (QWidget* w = page; w; w = w->parentWidget())
                 if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr);
                     tabs && tabs->indexOf(w) >= 0) {
                     tabs->setCurrentWidget(w);
                     break;
                 }
             typeInto<QPlainTextEdit>(*form, "SpecificatieOverigeMemo", kTyped);
             click("CalcBtn");
         },
         noteColumn("ABVOLGNRS_VOLGWAGENS")},
        {"direct note, a new partij's colour typed in the grid, then OK", QStringLiteral("Kleur"), kLacking,
         [&] {
             db::Dataset& p = mod->tbEditAVpartijen();
             // A new partij row is appended and filled, so only the colour typed below can be
             // refused.
             ASSERT_TRUE(p.append());
             for (auto [field, value] : {std::pair<const char*, QVariant>{"PRODUCTCODE", 100}, {"FUSTCODE", kFust},
                                         {"FUSTCOUNT", 2}, {"AANTALPERFUST", 50}, {"BBPRIJS", 0.5}})
                 setPartij(field, value);
             // Row 1 is the appended partij; the colour is typed into its cell as a user would.
             typeInPartijCell(QStringLiteral("KLEUR"), 1, kTyped);
             // The row is still being inserted: the refused colour did not post it.
             ASSERT_EQ(p.state(), db::DatasetState::Insert);
             // OK says it again.
             dialogs.clear();
             click("OKBtn");
             EXPECT_TRUE(form->isVisible());
             // The unposted row is cancelled so the AVPARTIJEN count matches the snapshot and
             // later cases start clean.
             p.cancel();
         },
         [this] { return db::Value(sql(QStringLiteral("SELECT COUNT(*) FROM AVPARTIJEN"))).asString(); }},
        {"direct note, a partij's plant passport typed in the grid, then OK", QStringLiteral("Pl.Pasp."), kLacking,
         [&] {
             // Row 0 is the note's existing partij.
             typeInPartijCell(QStringLiteral("PLANTENPASPOORTNR"), 0, kTyped);
             dialogs.clear();
             click("OKBtn");
             EXPECT_TRUE(form->isVisible());
             // A row left in edit by the refusal is cancelled so the next case starts from a
             // posted dataset.
             if (mod->tbEditAVpartijen().isEditing())
                 mod->tbEditAVpartijen().cancel();
         },
         [this] { return db::Value(sql(QStringLiteral("SELECT LIST(COALESCE(PLANTENPASPOORTNR, '-')) FROM AVPARTIJEN"))).asString(); }},
        {"picture archive, the first sort code's value with a comment, then closed", QStringLiteral("waarde"),
         QStringLiteral("\"\u0142\""),
         [&] {
             // One image row is inserted for the archive to show; it is deleted again at the end
             // of this case.
             conn.execute(QStringLiteral("INSERT INTO IMAGES (IMAGEID, BEELDUSAGEINDEX, PRODUCTCODE, IMAGEPATH, "
                                         "CATEGORYINDEX, SUBJECTINDEX) VALUES ('NL1', 0, 100, 'nl1.jpg', 1, 0)"));
             conn.commitRetaining();
             std::unique_ptr<pictures::TBeeldenForm> window = pictureArchive();
             pictures::TBeeldenForm& archive = *window;
             ASSERT_TRUE(mod->tbImages().locate({QStringLiteral("IMAGEID")}, {QStringLiteral("NL1")}));
             typeInto<QLineEdit>(archive, "CommentEdit", QStringLiteral("Eerste snede"));
             typeInto<QLineEdit>(archive, "SK1value", kTyped.left(3));
             // Closing is refused: the window stays and keeps both edits, and the comment is
             // already in the dataset but not in the database.
             archive.reject();
             // The refused text and the other edits stay, to be mended.
             EXPECT_TRUE(archive.isVisible());
             EXPECT_EQ(archive.findChild<QLineEdit*>(QStringLiteral("CommentEdit"))->text(), QStringLiteral("Eerste snede"));
             EXPECT_EQ(mod->tbImages().value(QStringLiteral("COMMENT")).toString(), QStringLiteral("Eerste snede"));
             auto* value = archive.findChild<QLineEdit*>(QStringLiteral("SK1value"));
             EXPECT_EQ(value->text(), kTyped.left(3));
             value->setFocus();
             value->selectAll();
             // The value is replaced with text that fits, so the next close succeeds and stores
             // both the comment and the value.
             typeText(value, QStringLiteral("Pla"));
             archive.reject();
             EXPECT_FALSE(archive.isVisible());
             EXPECT_EQ(sql(QStringLiteral("SELECT COMMENT || '|' || SK1VALUE FROM IMAGES")).toString(),
                       QStringLiteral("Eerste snede|Pla"));
             // The row is removed so the count of commented images returns to its value before the
             // case.
             conn.execute(QStringLiteral("DELETE FROM IMAGES"));
             conn.commitRetaining();
         },
         [this] { return db::Value(sql(QStringLiteral("SELECT COUNT(*) FROM IMAGES WHERE COMMENT IS NOT NULL"))).asString(); }},
        {"delivery settings, a terms text of the settings row", QStringLiteral("Betalingsvoorwaarden tekst"), kLacking,
         [&] {
             core::TAflOptForm& window = openSettings("DirectLevTabsheet");
             // Selecting all first makes the typed text replace the stored terms text.
             window.findChild<QPlainTextEdit*>(QStringLiteral("BETVOORWMemo"))->selectAll();
             typeInto<QPlainTextEdit>(window, "BETVOORWMemo", kTyped);
             window.findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
             EXPECT_TRUE(window.isVisible());
             window.reject();
         },
         settingsStored},
        {"delivery settings, the quality group a new note takes", QStringLiteral("Std.Kwal.groep"), QStringLiteral("\"\u0142\""),
         [&] {
             core::TAflOptForm& window = openSettings("VBAtabsheet");
             auto* box = window.findChild<QComboBox*>(QStringLiteral("VBAstdQcode"));
             ASSERT_TRUE(box && box->lineEdit());
             box->lineEdit()->selectAll();
             typeText(box->lineEdit(), kTyped.left(2));
             window.findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
             EXPECT_TRUE(window.isVisible());
             window.reject();
         },
         settingsStored},
        {"delivery settings, a supplier's name in the grid with a terms text that fits", QStringLiteral("Naam"), kLacking,
         [&] {
             // The supplier grid shows the suppliers of auction 3, where SetUp placed supplier
             // 4711.
             core::TAflOptForm& window = openSettings("BedrGegTabSheet");
             ASSERT_TRUE(window.tbVeilingnrs().locate({QStringLiteral("JQVEILINGNR")}, {3}));
             auto* grid = window.findChild<ui::DataGrid*>(QStringLiteral("AanvoerdernrsGrid"));
             grid->editField(QStringLiteral("BEDRNAAM"));
             QWidget* editor = QApplication::focusWidget();
             ASSERT_TRUE(editor);
             // Ctrl+A selects the name in the cell editor so the typing replaces it.
             QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
             typeText(editor, kTyped);
             QTest::keyClick(editor, Qt::Key_Return);
             window.PageControl1()->setCurrentWidget(window.findChild<QWidget*>(QStringLiteral("DirectLevTabsheet")));
             auto* terms = window.findChild<QPlainTextEdit*>(QStringLiteral("BETVOORWMemo"));
             // A terms text that fits is set as well, so the check must refuse the name before the
             // terms text is written: settingsStored covers both.
             terms->setPlainText(QStringLiteral("Binnen 30 dagen \u20ac"));
             window.findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
             EXPECT_TRUE(window.isVisible());
             window.reject();
         },
         settingsStored},
    };
    // Each case starts with no dialogs, records what is stored, types and tries to store, then
    // must show the exact refusal and leave the snapshot unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        dialogs.clear();
        const QString before = c.stored();
        c.typeAndStore();
        const QStringList errors = dialogs.texts(ui::Icon::Error);
        EXPECT_TRUE(errors.contains(refusal(c.caption, c.lacking))) << errors.join(u'|').toStdString();
        EXPECT_EQ(c.stored(), before);
        // A note left in edit by a case is cancelled so the next case starts from the stored note.
        if (mod->tbEditAVbrieven().isEditing())
            mod->tbEditAVbrieven().cancel();
    }

    // As typed when the database can hold it.
    dialogs.clear();
    // Characters outside ASCII that the database can hold must be stored unchanged and with no
    // error.
    const QString fits = QStringLiteral("Caf\u00e9 \u20ac 12,50 \u2013 \u00bd doos");
    inMailWindow([&](supplynotes::TDirLevEmailForm& w) { typeInto<QLineEdit>(w, "EMAILSUBJECT", fits); });
    EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_EQ(noteColumn("EMAILSUBJECT")(), fits);
}

// A refusal names a control or a grid cell as the window shows it: by the label beside or above it, the heading of
// its column, its box or its page; and no grid heads a column with the field's own name.
TEST_F(StoredTextTest, EveryTypedTextOfTheWindowsIsNamedAsTheWindowShowsIt)
{
    // The controls of a window whose typed text is not named as the window shows it; an empty list
    // means every one is.
    const auto misnamed = [](QWidget& window) { return test::misnamedTypedTexts(window); };
    // A new note for each auction number 1 to 4; each is hidden, cancelled and its edit session
    // ended before the next opens.
    for (int veiling = 1; veiling <= 4; ++veiling) {
        SCOPED_TRACE(veiling);
        openNew(veiling);
        EXPECT_EQ(misnamed(*form), QStringList());
        form->hide();
        mod->tbEditAVbrieven().cancel();
        mod->EndEditSession(false);
    }
    openDirectWindow();
    EXPECT_EQ(misnamed(*form), QStringList());
    chooseEmailMethod(1);
    // The mail-text window is checked inside the modal handler, while it is open.
    inMailWindow([&](supplynotes::TDirLevEmailForm& w) { EXPECT_EQ(misnamed(w), QStringList()); });
    // Each page is opened in a new settings window, which replaces the one before.
    for (const char* page : {"BedrGegTabSheet", "DirectLevTabsheet"}) {
        SCOPED_TRACE(page);
        core::TAflOptForm& window = openSettings(page);
        EXPECT_EQ(misnamed(window), QStringList());
        window.reject();
    }
    // The direct note is closed without storing so the master-data windows below start from no
    // open note.
    form->hide();
    mod->tbEditAVbrieven().cancel();
    mod->EndEditSession(false);

    // The master-data windows.
    const std::function<std::unique_ptr<core::MasterDataForm>()> masterData[] = {
        [&] { return std::make_unique<core::TKoperNummersForm>(*mod, *reg, dialogs); },
        [&] { return std::make_unique<core::TAflevFustForm>(*mod, *reg, dialogs); },
        [&] { return std::make_unique<core::TSortCodesForm>(*mod, *reg, dialogs); },
        [&] { return std::make_unique<core::TSnelCodesForm>(*mod, *reg, dialogs); },
        [&] { return std::make_unique<core::TVeilgroepenForm>(*mod, *reg, dialogs); },
        [&] { return std::make_unique<core::TAflLocatiesForm>(*mod, *reg, dialogs); },
        [&] { return std::make_unique<core::TProductCodesForm>(*mod, *reg, dialogs); },
    };
    for (const auto& make : masterData) {
        std::unique_ptr<core::MasterDataForm> window = make();
        window->show();
        // The trace uses the window's title, read after show.
        SCOPED_TRACE(window->windowTitle().toStdString());
        EXPECT_EQ(misnamed(*window), QStringList());
        window->reject();
    }

    // The picture windows and the settings windows of the installation.
    conn.execute(QStringLiteral("INSERT INTO IMAGES (IMAGEID, BEELDUSAGEINDEX, PRODUCTCODE, IMAGEPATH, CATEGORYINDEX, "
                                "SUBJECTINDEX) VALUES ('NL1', 0, 100, 'nl1.jpg', 1, 0)"));
    conn.commitRetaining();
    {
        SCOPED_TRACE("picture archive");
        // The window lives until the end of this statement, then is destroyed.
        EXPECT_EQ(misnamed(*pictureArchive()), QStringList());
    }
    {
        SCOPED_TRACE("picture settings");
        std::unique_ptr<pictures::TImagesSettingsForm> window = pictureSettings();
        EXPECT_EQ(misnamed(*window), QStringList());
        window->reject();
    }
    {
        SCOPED_TRACE("general settings");
        EXPECT_EQ(misnamed(*generalSettings()), QStringList());
    }
    {
        SCOPED_TRACE("network settings");
        EXPECT_EQ(misnamed(*networkSettings()), QStringList());
    }
}

// A settings window checks every text of its OK, those of the database and those the settings files keep
// enciphered alike, before it writes anything: a refusal names each field and its characters, and leaves the
// settings file, the settings row and the grids' rows as they were.
TEST_F(StoredTextTest, ASettingsWindowChecksEveryTextOfItsOkBeforeItWritesAnything)
{
    // Joins the terms text, the image number prefix, all supplier names and the hash of the user
    // settings file; COALESCE keeps the concatenation from becoming NULL when no prefix is set.
    const auto stored = [this] {
        return db::Value(sql(QStringLiteral("SELECT BETVOORW || '|' || COALESCE(IMAGENRPREFIX, '') FROM SETTINGS"))).asString()
               + u'|' + db::Value(sql(QStringLiteral("SELECT LIST(BEDRNAAM, ',') FROM AANVOERDERNRS"))).asString() + u'|'
               + QString::number(qHash(fileBytes(app->Reg().roots().userFile())));
    };
    // Clicks a window's OK button; the window must stay open, as OK is refused.
    const auto ok = [](QWidget& window, const char* button) {
        QTest::mouseClick(window.findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
        EXPECT_TRUE(window.isVisible());
    };

    struct Case
    {
        const char* window;
        // Every line must appear in the one refusal dialog.
        QStringList lines; // of the one refusal
        std::function<void()> typeAndOk;
    };
    const Case cases[] = {
        {"network settings, a server's password", {secretLine(QStringLiteral("Wachtwoord"), kLacking)},
         [&] {
             std::unique_ptr<core::TFormNetOptions> window = networkSettings();
             // Choosing the server database makes the name, user and password fields the ones OK
             // stores.
             window->findChild<QRadioButton*>(QStringLiteral("FirebirdServerDbaseRadioButton"))->click();
             typeInto<QComboBox>(*window, "ServerNameComboBox", QStringLiteral("db.example"));
             typeInto<QLineEdit>(*window, "ServerUserNameEdit", QStringLiteral("kweker"));
             typeInto<QLineEdit>(*window, "ServerPassWordEdit", kTyped);
             ok(*window, "OKButton");
         }},
        {"delivery settings, the mail logins with a terms text that fits",
         {secretLine(QStringLiteral("Wachtwoord"), kLacking), secretLine(QStringLiteral("Wachtwoord"), QStringLiteral("\"\u0142\""))},
         [&] {
             core::TAflOptForm& window = openSettings("DirectLevTabsheet");
             window.findChild<QPlainTextEdit*>(QStringLiteral("BETVOORWMemo"))->setPlainText(QStringLiteral("Binnen 30 dagen"));
             window.PageControl1()->setCurrentWidget(window.findChild<QWidget*>(QStringLiteral("EDITabSheet")));
             // Each box is clicked only if unchecked, so both logins are in use and their
             // passwords are checked.
             for (const char* box : {"SMTPauthCheckBox", "ReadMessages"})
                 if (auto* check = window.findChild<QCheckBox*>(QLatin1String(box)); !check->isChecked())
                     check->click();
             typeInto<QLineEdit>(window, "SMTPuserIDEdit", QStringLiteral("kweker"));
             typeInto<QLineEdit>(window, "SMTPpasswordEdit", kTyped);
             typeInto<QLineEdit>(window, "EDIPassword", kTyped.left(2));
             ok(window, "OKBtn");
             window.reject();
         }},
        {"general settings, the code-list server's password", {secretLine(QStringLiteral("Wachtwoord"), kLacking)},
         [&] {
             std::unique_ptr<core::TJQInstAlgForm> window = generalSettings();
             // Toggles another setting, so writing anything before the check would change the
             // settings file's hash.
             window->findChild<QCheckBox*>(QStringLiteral("BUconfirmCBox"))->click();
             auto* edit = window->findChild<QLineEdit*>(QStringLiteral("CodeListPasswordEdit"));
             edit->setFocus();
             edit->selectAll();
             typeText(edit, kTyped);
             ok(*window, "OKButton");
         }},
        {"general settings, a password longer than the cipher takes",
         {QStringLiteral("Het veld \"Wachtwoord\" is te lang om versleuteld te bewaren (maximaal 64 tekens).")},
         [&] {
             std::unique_ptr<core::TJQInstAlgForm> window = generalSettings();
             // 65 characters, one more than the 64 the message names.
             window->findChild<QLineEdit*>(QStringLiteral("CodeListPasswordEdit"))->setText(QString(65, u'x'));
             ok(*window, "OKButton");
         }},
        {"picture settings, the picture bank's password with a prefix that fits",
         {secretLine(QStringLiteral("Wachtwoord"), kLacking)},
         [&] {
             std::unique_ptr<pictures::TImagesSettingsForm> window = pictureSettings();
             // The control is found by its settings key; the picture bank is switched on so its
             // password is checked.
             auto* bank = qobject_cast<QCheckBox*>(window->control(keys::BeeldVeilenFH.name()));
             if (!bank->isChecked())
                 bank->click();
             auto* prefix = window->findChild<QLineEdit*>(QStringLiteral("ImageNrPrefixEdit"));
             prefix->selectAll();
             // A prefix that fits; the snapshot includes IMAGENRPREFIX, so storing it before the
             // refused password would show.
             typeText(prefix, QStringLiteral("XY"));
             auto* password = qobject_cast<QLineEdit*>(window->control(keys::BeeldPWNLD.name()));
             password->setFocus();
             typeText(password, kTyped);
             ok(*window, "OKBtn");
             window->reject();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        dialogs.clear();
        const QString before = stored();
        c.typeAndOk();
        const QStringList errors = dialogs.texts(ui::Icon::Error);
        // Exactly one error dialog: all refused texts are gathered into one refusal.
        ASSERT_EQ(errors.size(), 1) << dialogs.allTexts().join(u'|').toStdString();
        for (const QString& line : c.lines)
            EXPECT_TRUE(errors.constFirst().contains(line)) << errors.constFirst().toStdString();
        EXPECT_EQ(stored(), before);
    }
}

// What the database refuses reaches the user after a Dutch sentence that says what happened, never as the engine's
// text alone; a value that must be filled in is named as the window shows its field.
TEST_F(StoredTextTest, AnEngineRefusalFollowsADutchSentenceThatNamesTheField)
{
    struct Case
    {
        const char* path;
        // The engine's text must follow this sentence.
        QString dutch; // the Dutch sentence before the engine's text
        std::function<void()> refuse;
    };
    const Case cases[] = {
        {"direct note, a new partij without a product, then OK",
         QStringLiteral("Het veld \"Productcode\" moet ingevuld zijn; de gegevens zijn niet opgeslagen."),
         [&] {
             openDirectWindow();
             setNote("ABVOLGNR", QStringLiteral("000102"));
             db::Dataset& p = mod->tbEditAVpartijen();
             // A new partij without PRODUCTCODE, so posting it on OK is refused.
             ASSERT_TRUE(p.append());
             for (auto [field, value] : {std::pair<const char*, QVariant>{"FUSTCODE", kFust}, {"FUSTCOUNT", 2},
                                         {"AANTALPERFUST", 50}, {"BBPRIJS", 0.5}})
                 setPartij(field, value);
             click("OKBtn");
             // The refused row and the note are cancelled and the edit session ended without
             // storing, so later cases open a fresh note.
             if (p.isEditing())
                 p.cancel();
             form->hide();
             if (mod->tbEditAVbrieven().isEditing())
                 mod->tbEditAVbrieven().cancel();
             mod->EndEditSession(false);
         }},
        {"product codes, a new code without its name, then closed",
         QStringLiteral("Het veld \"Productnaam\" moet ingevuld zijn; de gegevens zijn niet opgeslagen."),
         [&] {
             // The window is a local and is destroyed when the case returns.
             core::TProductCodesForm window(*mod, *reg, dialogs);
             window.show();
             db::Dataset& codes = mod->tbAllProductCodes();
             ASSERT_TRUE(codes.append());
             // Only the code is set; the name is left empty.
             codes.fieldByName(QStringLiteral("PRODUCTCODE")).setValue(999);
             window.reject();
             if (codes.isEditing())
                 codes.cancel();
         }},
        {"delivery settings, a supplier row without its number, then posted",
         QStringLiteral("Het veld \"Aanvoernummer\" moet ingevuld zijn; de gegevens zijn niet opgeslagen."),
         [&] {
             core::TAflOptForm& window = openSettings("BedrGegTabSheet");
             ASSERT_TRUE(window.tbVeilingnrs().locate({QStringLiteral("JQVEILINGNR")}, {3}));
             db::Dataset& suppliers = window.tbAanvoerdernrs();
             ASSERT_TRUE(suppliers.append());
             // A name is given but no supplier number.
             suppliers.fieldByName(QStringLiteral("BEDRNAAM")).setValue(QStringLiteral("Zonder nummer"));
             window.findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
             window.reject();
         }},
        {"network settings, a server login that is refused",
         QStringLiteral("Aanmelden bij de database is mislukt: de gebruikersnaam of het wachtwoord is onjuist."),
         [&] {
             // The server and database folder come from the environment; the loop skips this case
             // when no host is set.
             const QString host = qEnvironmentVariable("KV_TEST_FB_HOST");
             const QString folder = qEnvironmentVariable("KV_TEST_FB_DBDIR");
             std::unique_ptr<core::TFormNetOptions> window = networkSettings();
             window->findChild<QRadioButton*>(QStringLiteral("FirebirdServerDbaseRadioButton"))->click();
             auto* server = window->findChild<QComboBox*>(QStringLiteral("ServerNameComboBox"));
             server->setEditText(host);
             window->findChild<QLineEdit*>(QStringLiteral("ServerDatabaseEdit"))->setText(QDir(folder).filePath(QStringLiteral("none.fdb")));
             window->findChild<QLineEdit*>(QStringLiteral("ServerUserNameEdit"))->setText(QStringLiteral("SYSDBA"));
             // A wrong password for SYSDBA, so the server refuses the login.
             window->findChild<QLineEdit*>(QStringLiteral("ServerPassWordEdit"))->setText(QStringLiteral("fout-wachtwoord"));
             QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("ConnectButton")), Qt::LeftButton);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Only the network case needs a Firebird test server; it is skipped when KV_TEST_FB_HOST
        // is empty.
        if (QByteArray(c.path).startsWith("network") && qEnvironmentVariableIsEmpty("KV_TEST_FB_HOST"))
            continue; // no Firebird test server to refuse the login
        dialogs.clear();
        c.refuse();
        const QStringList errors = dialogs.texts(ui::Icon::Error);
        ASSERT_FALSE(errors.isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
        const QString& text = errors.constFirst();
        const qsizetype dutch = text.indexOf(c.dutch);
        // The engine's text is marked by this heading, found by its position in the dialog text.
        const qsizetype engine = text.indexOf(QStringLiteral("Melding van de database:"));
        EXPECT_GE(dutch, 0) << text.toStdString();
        // The heading must come after the Dutch sentence; a missing sentence (-1) already fails
        // the check above.
        EXPECT_GT(engine, dutch) << text.toStdString();
    }
}

} // namespace
