// Pictures entering and leaving the archive in bulk: import, rebuild from the folder, cleanup, replacing a
// logo's file; on a real database and picture folder, read back with ImageMagick.

#include "core/dmod/aflevdmod.h"
#include "core/services/pictureservices.h"
#include "core/settings/picturekeys.h"
#include "pictures/archiveadding.h"
#include "pictures/archivestore.h"
#include "pictures/picturesettings.h"
#include "pictures/ui/beeldenform.h"
#include "pictures/ui/imagestransitform.h"
#include "pictures/ui/integerdlgform.h"
#include "platform/db/dataset.h"
#include "platform/db/statement.h"
#include "platform/progress.h"
#include "platform/settings/yqregistry.h"
#include "platform/ui/grid/datagrid.h"
#include "tests/pictures/picturesfixture.h"
#include "tests/support/mountedfolders.h"
#include "tests/support/recordstats.h"
#include "toolkit/ui/numfld.h"

#include <QAction>
#include <QBuffer>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QDir>
#include <QHash>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QScopeGuard>
#include <QSet>

using namespace kv;
using kv::ui::Button;
using kv::ui::Icon;
namespace pic = kv::pictures;

namespace {

// Fixture and tests for pictures entering and leaving the archive: import, the postbox, rebuilding
// rows from the picture folder, cleanup by end date, and replacing a logo's file. SetUp gives
// SETTINGS the prefix NL and the next number 100, so the first new auction picture is NL100.
// window() builds a TBeeldenForm whose file dialog and integer dialog never show: they answer from
// the fixture's chosen and days and record what they were asked, so a test sets those fields,
// triggers an action by object name, then reads IMAGES back with rowsOf() and compares it with the
// folder. The two DISABLED_ tests need a full and a read-only folder, and they pass only when the
// test that follows each one runs them inside mounted folders.
class ArchiveAddingTest : public kv::test::PictureStoreTest
{
protected:
    void SetUp() override
    {
        // The base fixture may already have failed or skipped, for example when it has no
        // database; nothing more is set up then.
        PictureStoreTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // An empty SETTINGS table would leave the UPDATE below with no row to change, so one row
        // is inserted first.
        if (conn.scalar(QStringLiteral("SELECT COUNT(*) FROM SETTINGS")).toInt() == 0)
            conn.execute(QStringLiteral("INSERT INTO SETTINGS (NEXTIMAGEIDNR) VALUES (1)"));
        // With prefix NL and 100, imported auction pictures are numbered NL100, NL101 and so on,
        // which the tests count on.
        conn.execute(QStringLiteral("UPDATE SETTINGS SET IMAGENRPREFIX = 'NL', NEXTIMAGEIDNR = 100"));
        // Committed with the transaction kept open, so the form's datasets and the store read the
        // new settings.
        conn.commitRetaining();
        mod->tbImages().open();
    }

    // count rows R0... naming n000.jpg ...
    void namedRows(int count)
    {
        conn.executeScript(QStringLiteral("SET TERM ^ ;\n"
                                          "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN "
                                          "WHILE (I < %1) DO BEGIN "
                                          "  INSERT INTO IMAGES (IMAGEID, IMAGEPATH) VALUES ('R' || :I, 'n' || LPAD(:I, 3, '0') || '.jpg'); "
                                          "  I = I + 1; "
                                          "END END^\n"
                                          "SET TERM ; ^\n")
                               .arg(count));
        // Committed so the rebuild and the lookups under test read these rows.
        conn.commitRetaining();
    }

    // Every hook reads the fixture's fields when it is called, not when it is built, so a test can
    // change chosen or days between two triggers of the same window.
    std::unique_ptr<pic::TBeeldenForm> window()
    {
        pic::BeeldenEnvironment env;
        env.connection = &conn;
        env.aflev = mod.get();
        env.reg = reg.get();
        env.dialogs = &dialogs;
        env.store = store.get();
        // The folder is copied, so a window keeps the folder it was built with even if a test
        // later assigns folder again.
        const QString f = folder;
        env.picturesFolder = [f] { return f; };
        env.now = [this] { return now; };
        // Stands in for the file dialog without showing it: it keeps the mode and name filters the
        // form set, for the tests to check, and answers with chosen.
        env.openFiles = [this](QFileDialog& dialog) {
            lastFileMode = dialog.fileMode();
            lastFilters = dialog.nameFilters();
            return chosen;
        };
        // A caption is recorded before any number is entered. With days unset, false answers as if
        // the dialog was cancelled and only that one caption is kept. Otherwise a second caption,
        // read after the number is entered, lands at index 1.
        env.execIntegerDialog = [this](pic::TIntegerDlgForm& dialog) {
            captions << dialog.captionLabel()->text();
            if (!days)
                return false;
            dialog.IntNumFld()->setText(QString::number(*days));
            captions << dialog.captionLabel()->text();
            return true;
        };
        return std::make_unique<pic::TBeeldenForm>(std::move(env));
    }

    // One IMAGES row as the tests compare it.
    struct Row
    {
        QString id;
        // -1 stands for a NULL BEELDUSAGEINDEX.
        int usage = -1;
        QString path;
        QString orig;
        // Kept as variants, so a NULL send status can be told apart from 0.
        QVariant statusNld;
        QVariant statusPlantion;
    };
    // where is pasted into the SQL as text, and the default 1 = 1 selects every row. ORDER BY
    // IMAGEID keeps the order stable for tests that compare lists or index rows.
    std::vector<Row> rowsOf(const QString& where = QStringLiteral("1 = 1"))
    {
        std::vector<Row> rows;
        kv::db::Statement q(conn, QStringLiteral("SELECT IMAGEID, BEELDUSAGEINDEX, IMAGEPATH, IMAGEPATHORIG, "
                                                 "STATUSNLD, STATUSPLANTION FROM IMAGES WHERE ")
                                      + where + QStringLiteral(" ORDER BY IMAGEID"));
        q.execute();
        // The text columns are trimmed before they are compared.
        while (q.next())
            rows.push_back({q.value(0).asString().trimmed(), q.value(1).isNull() ? -1 : q.value(1).asInt(),
                            q.value(2).asString().trimmed(), q.value(3).asString().trimmed(), q.value(4).variant(),
                            q.value(5).variant()});
        return rows;
    }

    // Writes a plain picture of one colour, 60x40 and green unless given. ASSERT_TRUE in this void
    // helper ends only the helper, not the calling test.
    void jpeg(const QString& path, QSize size = QSize(60, 40), const QColor& color = Qt::green)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        ASSERT_TRUE(image.save(path, "JPEG"));
    }

    // The fixed clock handed to the form through env.now. Cleanup counts end dates in whole days
    // back from it.
    QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(10, 0));
    // The files the fake open dialog returns on its next call.
    QStringList chosen;
    // Starts as AnyFile, which no import sets, so the checks show that the dialog was really asked
    // for.
    QFileDialog::FileMode lastFileMode = QFileDialog::AnyFile;
    QStringList lastFilters;
    // Unset means the integer dialog is cancelled; a value is typed into its field.
    std::optional<int> days;
    // Every caption the integer dialog showed, in order.
    QStringList captions;
};

TEST_F(ArchiveAddingTest, ImportOnTheCloseUpTabAddsNumberedCloseUpsWithoutSendStatus)
{
    QStringList files;
    // Three real JPEG files to import.
    for (const char* name : {"roos.jpg", "tulp.jpg", "lelie.jpg"}) {
        files << input + QLatin1String(name);
        jpeg(files.last());
    }
    // Qt reads no PCX: it fails with its message, the import goes on.
    QFile pcx(input + QStringLiteral("oud.pcx"));
    // A file that no picture reader understands.
    ASSERT_TRUE(pcx.open(QIODevice::WriteOnly));
    pcx.write("not a picture");
    pcx.close();
    // The unreadable file sits between readable ones, to show that its error does not stop the
    // files after it.
    chosen = {files[0], input + QStringLiteral("oud.pcx"), files[1], files[2]};

    std::unique_ptr<pic::TBeeldenForm> w = window();
    w->show();
    // Tab 2 holds close-ups, usage 2; the rows below are checked for that usage.
    w->setUsageTab(2);
    w->findChild<QAction*>(QStringLiteral("ImoortAction"))->trigger();
    // This tab allows several files to be picked at once.
    EXPECT_EQ(lastFileMode, QFileDialog::ExistingFiles);
    // Filter index 1 is the JPEG filter; index 0 is not checked.
    EXPECT_EQ(lastFilters.value(1), QStringLiteral("JPEG files (*.jpg *.jpeg)"));
    const QStringList errors = dialogs.texts(Icon::Error);
    // One error only, for the PCX file; the three JPEG files went in without any.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].endsWith(QStringLiteral("Onbekend beeld format."))) << errors[0].toStdString();

    const std::vector<Row> rows = rowsOf();
    ASSERT_EQ(rows.size(), 3u);
    QStringList ids;
    for (const Row& r : rows) {
        ids << r.id;
        EXPECT_EQ(r.usage, 2);
        EXPECT_TRUE(r.statusNld.isNull() && r.statusPlantion.isNull()) << r.id.toStdString();
        EXPECT_TRUE(QFile::exists(folder + r.path)) << r.path.toStdString();
    }
    // Close-ups are numbered closeup_N in import order, not with the NL prefix.
    EXPECT_EQ(ids, QStringList({"closeup_1", "closeup_2", "closeup_3"}));
    // Saves a picture of the window only when KV_TEST_SHOTS names a folder.
    const QString shots = qEnvironmentVariable("KV_TEST_SHOTS");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        w->grab().save(shots + QStringLiteral("/archive-closeups-imported.png"));
    }
    // The grid of this tab shows all three new rows.
    EXPECT_EQ(w->findChild<kv::ui::DataGrid*>(QStringLiteral("BeeldencxGrid"))->shownRowCount(), 3);

    // The logo tab takes one file; a file of the picture folder itself is refused.
    dialogs.clear();
    w->setUsageTab(1);
    chosen = {folder + rows[0].path};
    w->findChild<QAction*>(QStringLiteral("ImoortAction"))->trigger();
    // The logo tab asks for a single file.
    EXPECT_EQ(lastFileMode, QFileDialog::ExistingFile);
    EXPECT_TRUE(dialogs.anyContains(QStringLiteral("Kan geen beelden importeren uit database beelden folder.")));
    // The refused file added no row.
    EXPECT_EQ(rowsOf().size(), 3u);
}

TEST_F(ArchiveAddingTest, AnImportNeverWritesOverAPictureOfTheArchive)
{
    // rose.jpg is NL115's picture; NL116 lost its file weg.jpg, but its row still names it.
    jpeg(folder + QStringLiteral("rose.jpg"), QSize(60, 40), Qt::red);
    // imageRow comes from the fixture base and puts a row for a name straight into IMAGES.
    imageRow(QStringLiteral("NL115"), 0, 0, QStringLiteral("rose.jpg"));
    imageRow(QStringLiteral("NL116"), 0, 0, QStringLiteral("weg.jpg"));
    mod->tbImages().refresh();
    // The bytes of NL115's picture, compared again after the import.
    QFile roseFile(folder + QStringLiteral("rose.jpg"));
    ASSERT_TRUE(roseFile.open(QIODevice::ReadOnly));
    const QByteArray rose = roseFile.readAll();
    roseFile.close();
    // Saves a PNG of one colour in the input folder and returns its path.
    auto png = [this](const QString& name, const QColor& color) {
        QImage image(QSize(60, 40), QImage::Format_RGB32);
        image.fill(color);
        EXPECT_TRUE(image.save(input + name, "PNG"));
        return input + name;
    };
    // Each written as a JPEG: rose.jpg, one.jpg and weg.jpg are the names the conversion makes.
    const struct
    {
        // Each import is paired with its colour. rose.png turns into the name of NL115's file,
        // one.png into the name of the import before it, and weg.png into the name NL116 still
        // holds, so every import meets an occupied name.
        QString source;
        QColor color;
    } imports[] = {{png(QStringLiteral("rose.png"), Qt::blue), Qt::blue},
                   {input + QStringLiteral("one.jpg"), Qt::green},
                   {png(QStringLiteral("one.png"), Qt::yellow), Qt::yellow},
                   {png(QStringLiteral("weg.png"), Qt::magenta), Qt::magenta}};
    // Written here because the array above holds only the path.
    jpeg(input + QStringLiteral("one.jpg"), QSize(60, 40), Qt::green);
    chosen.clear();
    for (const auto& i : imports)
        chosen << i.source;

    std::unique_ptr<pic::TBeeldenForm> w = window();
    w->show();
    w->findChild<QAction*>(QStringLiteral("ImoortAction"))->trigger();
    EXPECT_TRUE(dialogs.texts(Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();

    const std::vector<Row> rows = rowsOf();
    // The 2 rows already there plus 4 imports.
    ASSERT_EQ(rows.size(), 6u);
    QSet<QString> paths;
    for (const Row& r : rows) {
        // No two rows may share a file name.
        EXPECT_FALSE(paths.contains(r.path)) << r.path.toStdString() << " named twice";
        paths.insert(r.path);
    }
    ASSERT_TRUE(roseFile.open(QIODevice::ReadOnly));
    // NL115's file still holds its own picture.
    EXPECT_EQ(roseFile.readAll(), rose);
    // NL100 .. NL103 in the order of the import, each with its own picture.
    for (int i = 0; i < 4; ++i) {
        const Row& r = rows[size_t(i)];
        // NL100 to NL103 sort before NL115 and NL116, so the first four rows are the imports, in
        // the order they were chosen.
        EXPECT_EQ(r.id, QStringLiteral("NL%1").arg(100 + i));
        const QImage stored(folder + r.path);
        ASSERT_FALSE(stored.isNull()) << r.path.toStdString();
        // The colour at the centre of the stored picture.
        const QColor seen = stored.pixelColor(stored.width() / 2, stored.height() / 2);
        const QColor& wanted = imports[i].color;
        // The three channel differences summed must stay under 40. That allows for JPEG loss and
        // still tells green (0,255,0) from yellow (255,255,0), which differ by 255.
        EXPECT_LT(std::abs(seen.red() - wanted.red()) + std::abs(seen.green() - wanted.green())
                      + std::abs(seen.blue() - wanted.blue()),
                  40)
            << r.path.toStdString();
    }
}

namespace {
// A global, because a QtMessageHandler is a plain function pointer and cannot capture.
QStringList* loggedLines = nullptr;
// Collects each log line while loggedLines is set; otherwise it does nothing.
void keepLogLine(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (loggedLines)
        *loggedLines << text;
}
} // namespace

// Started in a namespace of its own by the test after it: the picture folder on a full disk, then on one
// that can only be read; a picture that is converted and one that is copied as it is.
TEST_F(ArchiveAddingTest, DISABLED_PictureFolderFullOrReadOnly)
{
    // Empty when the test is not running inside the mounted folders.
    ASSERT_FALSE(kv::test::fullFolder().isEmpty());
    QStringList logged;
    loggedLines = &logged;
    const QtMessageHandler previous = qInstallMessageHandler(keepLogLine);
    // Puts the old handler back and clears the pointer, even when an ASSERT leaves the test early.
    const auto restore = qScopeGuard([previous] {
        qInstallMessageHandler(previous);
        loggedLines = nullptr;
    });
    // A picture saved with the helper's defaults.
    const QString converted = input + QStringLiteral("roos.jpg");
    jpeg(converted);
    QImage fitting(QSize(60, 40), QImage::Format_RGB32);
    fitting.fill(Qt::red);
    // 72 dots per inch are 72 / 0.0254 = 2834.6, rounded to 2835 dots per meter.
    fitting.setDotsPerMeterX(qRound(72 / 0.0254));
    fitting.setDotsPerMeterY(qRound(72 / 0.0254));
    const QString copied = input + QStringLiteral("tulp.jpg");
    ASSERT_TRUE(fitting.save(copied, "JPEG"));

    const struct
    {
        // The folder this case makes the picture folder.
        QString folder;
        const char* reason;
    } cases[] = {{kv::test::fullFolder(), "De schijf waarop de map %1 staat is vol."},
                 {kv::test::readOnlyFolder(), "De map %1 staat op een schijf die alleen gelezen kan worden."}};
    // System messages: none of them may appear in the dialog, but at least one must appear in the
    // log.
    const QStringList systemTexts{QStringLiteral("No space left on device"), QStringLiteral("Failure to write block"),
                                  QStringLiteral("Read-only file system")};
    // Each folder gets a store of its own, because picturesFolder returns the folder it was given
    // when built.
    for (const auto& c : cases) {
        folder = c.folder + u'/';
        kv::pictures::PictureStoreEnvironment env;
        env.connection = &conn;
        env.reg = reg.get();
        env.dialogs = &dialogs;
        const QString f = folder;
        env.picturesFolder = [f] { return f; };
        store = std::make_unique<kv::pictures::PictureStore>(std::move(env));
        for (const QString& source : {converted, copied}) {
            // Names the folder and the file in any failure.
            SCOPED_TRACE((c.folder + u' ' + source).toStdString());
            dialogs.clear();
            logged.clear();
            // Each import must fail.
            EXPECT_FALSE(adding().ImportImageFile(source, nullptr, 12, 0));
            const QStringList errors = dialogs.texts(Icon::Error);
            ASSERT_EQ(errors.size(), 1) << dialogs.allTexts().join(u'|').toStdString();
            // The Dutch reason names the folder.
            EXPECT_TRUE(errors[0].contains(QString::fromLatin1(c.reason).arg(c.folder))) << errors[0].toStdString();
            bool systemLogged = false;
            for (const QString& text : systemTexts) {
                EXPECT_FALSE(errors[0].contains(text)) << errors[0].toStdString();
                systemLogged = systemLogged || logged.join(u'\n').contains(text);
            }
            EXPECT_TRUE(systemLogged) << logged.join(u'\n').toStdString();
        }
    }
    // The failed imports left no row.
    EXPECT_TRUE(rowsOf().empty());
}

TEST_F(ArchiveAddingTest, APictureFolderThatIsFullOrReadOnlyIsToldInDutch)
{
    // Empty folders handed to runWithMountedFolders.
    const QString full = m_dir.filePath(QStringLiteral("vol"));
    const QString readOnly = m_dir.filePath(QStringLiteral("alleenlezen"));
    ASSERT_TRUE(QDir().mkpath(full) && QDir().mkpath(readOnly));
    const std::optional<kv::test::MountedRun> run = kv::test::runWithMountedFolders(
        QStringLiteral("ArchiveAddingTest.DISABLED_PictureFolderFullOrReadOnly"), full, readOnly);
    // Without user namespaces the disabled test cannot run, so this test skips.
    if (!run)
        GTEST_SKIP() << "this system makes no user namespace with mounts";
    EXPECT_EQ(run->exitCode, 0) << run->output.toStdString();
    // The PASSED line is checked as well as the exit code, because a filter that matches no test
    // also exits with 0.
    EXPECT_TRUE(run->output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << run->output.toStdString();
}

// Started in a namespace of its own by the test after it: "Vervang" gives a logo the extension of its new type,
// in a folder that can only be read; the message says why the file kept its name.
TEST_F(ArchiveAddingTest, DISABLED_VervangInAFolderThatCanOnlyBeRead)
{
    const QString readOnly = kv::test::readOnlyFolder();
    ASSERT_FALSE(readOnly.isEmpty());
    // The folder is written to only between these two calls, with the logo placed before the
    // folder becomes read-only for the replace.
    ASSERT_TRUE(kv::test::remountReadOnlyFolder(false));
    folder = readOnly + u'/';
    {
        QImage logo(QSize(30, 20), QImage::Format_RGB32);
        logo.fill(Qt::blue);
        ASSERT_TRUE(logo.save(folder + QStringLiteral("logo_tulp_1.png"), "PNG"));
    }
    ASSERT_TRUE(kv::test::remountReadOnlyFolder(true));
    // A logo row, usage 1, naming the PNG file.
    imageRow(QStringLiteral("logo_1"), 1, 12, QStringLiteral("logo_tulp_1.png"));
    mod->tbImages().refresh();
    // ReplaceCurrentFile works on the current row, so logo_1 is located first.
    ASSERT_TRUE(mod->tbImages().locate({QStringLiteral("IMAGEID")}, {QStringLiteral("logo_1")}));
    jpeg(input + QStringLiteral("vervanger.jpg"));

    // Replacing with a JPEG needs the file renamed from .png to .jpg, and the read-only folder
    // refuses that.
    EXPECT_FALSE(adding().ReplaceCurrentFile(input + QStringLiteral("vervanger.jpg"), nullptr));
    EXPECT_EQ(dialogs.texts(Icon::Error),
              QStringList{QStringLiteral("Kan beeldbestand niet hernoemen van logo_tulp_1.png naar logo_tulp_1.jpg\r\n"
                                         "De map %1 staat op een schijf die alleen gelezen kan worden.")
                              .arg(readOnly)});
    // The folder keeps the logo under its old name only.
    EXPECT_EQ(pictureFiles(), QStringList{QStringLiteral("logo_tulp_1.png")});
}

TEST_F(ArchiveAddingTest, VervangInAFolderThatCanOnlyBeReadSaysWhy)
{
    const QString full = m_dir.filePath(QStringLiteral("vol"));
    const QString readOnly = m_dir.filePath(QStringLiteral("alleenlezen"));
    ASSERT_TRUE(QDir().mkpath(full) && QDir().mkpath(readOnly));
    const std::optional<kv::test::MountedRun> run = kv::test::runWithMountedFolders(
        QStringLiteral("ArchiveAddingTest.DISABLED_VervangInAFolderThatCanOnlyBeRead"), full, readOnly);
    if (!run)
        GTEST_SKIP() << "this system makes no user namespace with mounts";
    EXPECT_EQ(run->exitCode, 0) << run->output.toStdString();
    EXPECT_TRUE(run->output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << run->output.toStdString();
}

TEST_F(ArchiveAddingTest, NewAuctionPictureTakesTheDefaults)
{
    reg->writeBool(kv::keys::NewImagesAutoSendStatus.name(), true);
    reg->writeBool(kv::keys::BeeldVeilenFH.name(), true);
    reg->writeBool(kv::keys::BeeldVeilenPlantion.name(), false);
    reg->writeString(kv::keys::StdSKimage[0].name(), QStringLiteral("S20"));
    reg->writeString(kv::keys::Stdpereenheidimage.name(), QStringLiteral("tien"));
    const QString file = input + QStringLiteral("roos.jpg");
    jpeg(file);
    // The settings are written before adding() is called.
    pic::ArchiveAdding a = adding();
    // Ends up in the PRODUCTCODE column.
    a.LotProductCode = 123;
    QString id;
    kv::test::InfoLines info;
    ASSERT_TRUE(a.ImportImageFile(file, &info, 12, 0, &id));
    // The first number comes from NEXTIMAGEIDNR = 100 with the prefix NL.
    EXPECT_EQ(id, QStringLiteral("NL100"));
    EXPECT_TRUE(info.lines.contains(QStringLiteral("met volgnummer: NL100"))) << info.lines.join(u'|').toStdString();
    kv::db::Statement q(conn, QStringLiteral("SELECT STATUSNLD, STATUSPLANTION, CATEGORYINDEX, SUBJECTINDEX, SK1, "
                                             "AANTALPEREENHEID, PRODUCTCODE, ENDDATE FROM IMAGES"));
    q.execute();
    ASSERT_TRUE(q.next());
    // STATUSNLD is 1 because automatic send status and the auction's flag are on; STATUSPLANTION
    // stays NULL because its flag is off.
    EXPECT_EQ(q.value(0).asInt(), 1);
    EXPECT_TRUE(q.value(1).isNull());
    EXPECT_EQ(q.value(2).asInt(), 4);
    EXPECT_EQ(q.value(3).asInt(), -1);
    EXPECT_EQ(q.value(4).asString().trimmed(), QStringLiteral("S20"));
    EXPECT_EQ(q.value(5).asInt(), 0); // not a number
    EXPECT_EQ(q.value(6).asInt(), 123);
    EXPECT_FALSE(q.value(7).isNull());
    EXPECT_FALSE(q.next());
    // The counter went up by one for the one picture.
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT NEXTIMAGEIDNR FROM SETTINGS")).toInt(), 101);
}

TEST_F(ArchiveAddingTest, RebuildAddsWhatTheFolderHoldsOnce)
{
    // a.jpg has its original a_orig.jpg, while b_orig.jpg and d_orig.jpg are originals without a
    // picture. logo_3.jpg is a logo by name, C.JPG has an upper case name, and e.png is a PNG.
    jpeg(folder + QStringLiteral("a.jpg"));
    jpeg(folder + QStringLiteral("a_orig.jpg"));
    jpeg(folder + QStringLiteral("b_orig.jpg"));
    jpeg(folder + QStringLiteral("logo_3.jpg"));
    jpeg(folder + QStringLiteral("C.JPG"));
    jpeg(folder + QStringLiteral("d_orig.jpg"));
    QImage png(QSize(10, 10), QImage::Format_RGB32);
    png.fill(Qt::red);
    ASSERT_TRUE(png.save(folder + QStringLiteral("e.png")));
    // A row whose file is missing stays.
    imageRow(QStringLiteral("NL7"), 0, 0, QStringLiteral("weg.jpg"));

    // Asked about b_orig.jpg and answered Yes, which makes b.jpg from it; d_orig.jpg is answered
    // No.
    dialogs.expect(Button::Yes | Button::No, Button::Yes, QStringLiteral("Beeldbestand b_orig.jpg (origineel)"));
    dialogs.expect(Button::Yes | Button::No, Button::No, QStringLiteral("Beeldbestand d_orig.jpg (origineel)"));
    std::unique_ptr<pic::TBeeldenForm> w = window();
    w->show();
    w->findChild<QAction*>(QStringLiteral("RebuildAction"))->trigger();
    dialogs.verifyDone();
    // The work runs under its box.
    EXPECT_EQ(dialogs.textsUnderProgress().size(), 2) << dialogs.allTexts().join(u'|').toStdString();

    std::map<QString, Row> byPath;
    for (const Row& r : rowsOf())
        byPath[r.path] = r;
    // Five rows: a.jpg, b.jpg, C.JPG, logo_3.jpg and weg.jpg.
    ASSERT_EQ(byPath.size(), 5u) << dialogs.allTexts().join(u'|').toStdString();
    EXPECT_EQ(byPath[QStringLiteral("a.jpg")].orig, QStringLiteral("a_orig.jpg"));
    EXPECT_EQ(byPath[QStringLiteral("a.jpg")].usage, 0);
    EXPECT_TRUE(byPath.count(QStringLiteral("b.jpg")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("b.jpg")));
    // A name its row can hold stays the file's.
    EXPECT_TRUE(byPath.count(QStringLiteral("C.JPG")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("C.JPG")));
    const Row logo = byPath[QStringLiteral("logo_3.jpg")];
    // A logo by name gets usage 1, but still a number with the NL prefix.
    EXPECT_EQ(logo.usage, 1);
    EXPECT_TRUE(logo.id.startsWith(QStringLiteral("NL"))) << logo.id.toStdString();
    EXPECT_TRUE(byPath.count(QStringLiteral("weg.jpg")));
    // A rebuilt row gets no send status.
    EXPECT_TRUE(byPath[QStringLiteral("a.jpg")].statusNld.isNull());
    // This tab shows 4 of the 5 rows; the logo row is on another tab.
    EXPECT_EQ(w->findChild<kv::ui::DataGrid*>(QStringLiteral("BeeldencxGrid"))->shownRowCount(), 4);


    // Nothing new the second time; d_orig.jpg is asked about again.
    dialogs.expect(Button::Yes | Button::No, Button::No, QStringLiteral("d_orig.jpg"));
    w->findChild<QAction*>(QStringLiteral("RebuildAction"))->trigger();
    dialogs.verifyDone();
    EXPECT_EQ(rowsOf().size(), 5u);
}

// A file is the row's that holds its name in any letter case: it gets no second row. A row's file renamed outside to
// another letter case takes the row's name again where no entry has it, so that the row finds its picture. Every
// file of no row gets a row under its own name; a file that is no whole picture (empty, no picture, still being
// written) gets none and is named in a warning. No file is changed.
TEST_F(ArchiveAddingTest, RebuildTakesAFileAsTheRowsThatHoldsItsNameInAnyLetterCase)
{
    QByteArray camera;
    {
        QImage picture(QSize(800, 600), QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        QBuffer buffer(&camera);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "JPEG"));
    }
    const struct
    {
        // The name on disk before the rebuild.
        const char* file;
        QByteArray bytes; // empty: a picture of its own
        const char* after; // the file's name after the rebuild
        int rows;          // rows that hold that name, in any letter case
    } cases[] = {
        // Renamed outside from the row's name: the name comes back.
        {"NL10301.jpg", {}, "nl10301.jpg", 1},
        // The row's own file is there: the other letter case stays, of no row.
        {"TULP.jpg", {}, "TULP.jpg", 1},
        {"tulp.jpg", {}, "tulp.jpg", 1},
        {"Tulp_1.jpg", {}, "Tulp_1.jpg", 1},
        // An original renamed outside, and the picture whose original name a row holds.
        {"Roos_orig.jpg", {}, "roos_orig.jpg", 1},
        {"Roos.jpg", {}, "Roos.jpg", 1},
        {"Lelie.jpg", {}, "Lelie.jpg", 1},
        {"lelie_orig.jpg", {}, "lelie_orig.jpg", 0},
        // No whole picture: no row.
        {"leeg.jpg", QByteArray(""), "leeg.jpg", 0},
        {"tekst.jpg", QByteArray("geen beeld, maar tekst"), "tekst.jpg", 0},
        {"half.jpg", camera.left(camera.size() * 6 / 10), "half.jpg", 0},
    };
    // Each file's bytes, keyed by the name expected after the rebuild, so a renamed file can be
    // compared by content.
    QHash<QString, QByteArray> before;
    int shade = 0;
    for (const auto& c : cases) {
        const QString path = folder + QLatin1String(c.file);
        // {} gives a null QByteArray and means a picture of its own, while QByteArray("") is empty
        // but not null, so leeg.jpg becomes a file of 0 bytes.
        if (c.bytes.isNull()) {
            // A different shade for each file, so byte comparisons tell the files apart.
            jpeg(path, QSize(60, 40), QColor(shade, 100, 50));
            shade += 20;
        } else {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        before.insert(QLatin1String(c.after), f.readAll());
    }
    // The row holds nl10301.jpg while the file on disk is NL10301.jpg.
    imageRow(QStringLiteral("NL10301"), 0, 0, QStringLiteral("nl10301.jpg"));
    imageRow(QStringLiteral("NL2"), 0, 0, QStringLiteral("tulp.jpg"));
    imageRow(QStringLiteral("NL3"), 0, 0, QStringLiteral("bloem_a.jpg"));
    // NL3's original name differs only in case from Roos_orig.jpg on disk.
    conn.execute(QStringLiteral("UPDATE IMAGES SET IMAGEPATHORIG = 'roos_orig.jpg' WHERE IMAGEID = 'NL3'"));
    conn.commitRetaining();

    std::unique_ptr<pic::TBeeldenForm> w = window();
    w->show();
    // The second run must find everything as the first left it: no new rows, the same one question
    // and the same warning.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        dialogs.clear();
        // An original whose picture (lelie.jpg) is not there is asked about; Lelie.jpg is another file.
        dialogs.expect(Button::Yes | Button::No, Button::No, QStringLiteral("Beeldbestand lelie_orig.jpg (origineel)"));
        w->findChild<QAction*>(QStringLiteral("RebuildAction"))->trigger();
        dialogs.verifyDone();

        // The folder as it was, under the names the rows hold; each name held by one row at most.
        const QStringList after = pictureFiles();
        // The folder holds the same set of names as expected, none lost and none added.
        EXPECT_EQ(QSet<QString>(after.cbegin(), after.cend()), QSet<QString>(before.keyBegin(), before.keyEnd()));
        QHash<QString, int> held;
        for (const Row& r : rowsOf()) {
            // Counted case-blind over both the picture name and the original name of each row.
            ++held[r.path.toLower()];
            if (!r.orig.isEmpty())
                ++held[r.orig.toLower()];
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(c.file);
            EXPECT_EQ(held.value(QString::fromLatin1(c.after).toLower()), c.rows);
            QFile f(folder + QLatin1String(c.after));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), before.value(QLatin1String(c.after)));
        }
        // The 3 rows set up above plus one each for Tulp_1.jpg, Roos.jpg and Lelie.jpg.
        EXPECT_EQ(rowsOf().size(), 6u);
        std::map<QString, Row> byPath;
        for (const Row& r : rowsOf())
            byPath[r.path] = r;
        EXPECT_EQ(byPath[QStringLiteral("nl10301.jpg")].id, QStringLiteral("NL10301"));
        // Roos.jpg gets a row of its own, with no original, although NL3 holds roos_orig.jpg.
        EXPECT_EQ(byPath[QStringLiteral("Roos.jpg")].orig, QString());
        // What got no row is told, each file with why.
        const QStringList warnings = dialogs.texts(Icon::Warning);
        // One warning that lists all three files.
        ASSERT_EQ(warnings.size(), 1) << dialogs.allTexts().join(u'|').toStdString();
        for (const char* file : {"leeg.jpg", "tekst.jpg", "half.jpg"})
            EXPECT_TRUE(warnings.first().contains(QLatin1String(file))) << warnings.first().toStdString();
        EXPECT_TRUE(warnings.first().contains(QLatin1String("onvolledig JPEG-beeld"))) << warnings.first().toStdString();
        EXPECT_TRUE(warnings.first().contains(QLatin1String("leeg (0 bytes)"))) << warnings.first().toStdString();
    }
}

// The rows' names are read once, not once per file; a stop between two files leaves every row whole and the
// rest for the next time.
TEST_F(ArchiveAddingTest, RebuildReadsTheRowsOnceAndStopsBetweenTwoFiles)
{
    // Rows R0 to R299, each with a one-byte file of its name, so the rebuild has 300 files with
    // rows before the three new pictures.
    constexpr int named = 300;
    namedRows(named);
    for (int i = 0; i < named; ++i) {
        QFile f(folder + QStringLiteral("n%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    for (const char* name : {"z1.jpg", "z2.jpg", "z3.jpg"})
        jpeg(folder + QLatin1String(name));

    // Stopped once the first new file has its row.
    kv::HeadlessProgress stopped;
    // Cancels on a poll once the position has passed 300, that is after the first new file.
    stopped.setPollHook([](kv::HeadlessProgress& p) {
        if (p.position() > named)
            p.cancel();
    });
    // recordsRead counts the records the connection has read so far.
    const qint64 before = kv::test::recordsRead(conn);
    // 1 file added before the stop.
    EXPECT_EQ(adding().Rebuild(0, stopped), 1);
    // Fewer than 1500 reads for 300 rows, which reading every row once per file would exceed.
    EXPECT_LT(kv::test::recordsRead(conn) - before, 5 * named);
    // The maximum is the number of files: 300 + 3.
    EXPECT_EQ(stopped.maximum(), named + 3);
    std::map<QString, Row> byPath;
    for (const Row& r : rowsOf())
        byPath[r.path] = r;
    // The 300 rows plus the row for z1.jpg.
    EXPECT_EQ(byPath.size(), size_t(named + 1));
    EXPECT_TRUE(byPath.count(QStringLiteral("z1.jpg")));

    kv::HeadlessProgress whole;
    // The next run adds the other two new files.
    EXPECT_EQ(adding().Rebuild(0, whole), 2);
    EXPECT_EQ(rowsOf().size(), size_t(named + 3));
    // A third run finds nothing left to add.
    EXPECT_EQ(adding().Rebuild(0, whole), 0);
}

// Whether a row holds a file's name in any letter case is looked up by index, not by reading every row: a new
// picture's name and a removed row's files cost the same over a large archive.
TEST_F(ArchiveAddingTest, ANameHeldByARowIsFoundWithoutReadingEveryRow)
{
    constexpr int named = 300;
    namedRows(named);
    jpeg(input + QStringLiteral("nieuw.jpg"));
    jpeg(folder + QStringLiteral("n007.jpg"));
    const struct
    {
        // Names the case in a failure.
        const char* what;
        // The work whose record reads are counted.
        std::function<void()> run;
    } paths[] = {
        {"import", [&] { EXPECT_TRUE(adding().ImportImageFile(input + QStringLiteral("nieuw.jpg"), nullptr, 0, 0)); }},
        {"a name no row holds",
         [&] { EXPECT_FALSE(kv::core::pictures::ImageRowNamesFile(conn, QStringLiteral("N123_X.JPG"))); }},
        {"a name a row holds in another case",
         [&] { EXPECT_TRUE(kv::core::pictures::ImageRowNamesFile(conn, QStringLiteral("N123.JPG"))); }},
        {"deleting a row",
         [&] {
             // A copy, so the store's lambda does not capture this.
             const QString f = folder;
             // Deleting R7 removes its row and also n007.jpg from the folder.
             EXPECT_EQ(pic::ArchiveStore(conn, [f] { return f; }).deleteImages({QStringLiteral("R7")}).deleted.size(), 1);
             EXPECT_FALSE(QFile::exists(folder + QStringLiteral("n007.jpg")));
         }},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.what);
        const qint64 before = kv::test::recordsRead(conn);
        path.run();
        // Fewer than 100 reads for 300 rows in each case.
        EXPECT_LT(kv::test::recordsRead(conn) - before, named / 3);
    }
}

TEST_F(ArchiveAddingTest, CleanupDeletesExpiredAuctionPicturesOnly)
{
    const struct
    {
        // Each id also gives the file name, in lower case with .jpg.
        const char* id;
        int usage;
        int daysAgo; // end date this many days before now; < 0: after now
    } pictures[] = {{"NL1", 0, 10}, {"NL2", 0, 1}, {"NL3", 0, -3}, {"logo_1", 1, 10}, {"closeup_1", 2, 10}};
    for (const auto& p : pictures) {
        const QString name = QString::fromLatin1(p.id).toLower() + QStringLiteral(".jpg");
        jpeg(folder + name);
        imageRow(QString::fromLatin1(p.id), p.usage, 0, name);
        // ENDDATE is now minus daysAgo days, so -3 gives a date three days after now.
        conn.execute(QStringLiteral("UPDATE IMAGES SET ENDDATE = :E WHERE IMAGEID = :I"),
                     {{QStringLiteral("E"), now.addDays(-p.daysAgo)}, {QStringLiteral("I"), QString::fromLatin1(p.id)}});
    }
    conn.commitRetaining();
    mod->tbImages().refresh();
    std::unique_ptr<pic::TBeeldenForm> w = window();
    w->show();
    QAction* cleanup = w->findChild<QAction*>(QStringLiteral("OpruimenAction"));

    // days is unset, so the dialog is cancelled and nothing is deleted.
    cleanup->trigger(); // cancelled
    EXPECT_EQ(rowsOf().size(), 5u);
    ASSERT_EQ(captions.size(), 1);
    // The one caption, read before any number is entered.
    EXPECT_EQ(captions[0], QStringLiteral("Weet u zeker dat u 1 beelden met een\r\neind-geldigheidsdatum ouder dan"));

    captions.clear();
    // With 5 days, only NL1, which ended 10 days ago, is old enough. The logo and the close-up are
    // just as old but have other usages, so they are not deleted.
    days = 5;
    cleanup->trigger();
    EXPECT_EQ(captions.value(1), QStringLiteral("Weet u zeker dat u 1 beelden met een\r\neind-geldigheidsdatum ouder dan"));
    EXPECT_EQ(rowsOf(QStringLiteral("IMAGEID = 'NL1'")).size(), 0u);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("nl1.jpg")));

    // With 0 days NL2, which ended one day ago, goes too; NL3 ends after now and stays.
    days = 0;
    cleanup->trigger();
    QStringList left;
    for (const Row& r : rowsOf())
        left << r.id;
    EXPECT_EQ(left, QStringList({"NL3", "closeup_1", "logo_1"}));
    EXPECT_EQ(pictureFiles(), QStringList({"closeup_1.jpg", "logo_1.jpg", "nl3.jpg"}));
}

TEST_F(ArchiveAddingTest, JpegLogoReplacedByPng)
{
    // A JPEG logo with its original, both named by the row.
    jpeg(folder + QStringLiteral("logo_1.jpg"));
    jpeg(folder + QStringLiteral("logo_1_orig.jpg"));
    imageRow(QStringLiteral("logo_1"), 1, 12, QStringLiteral("logo_1.jpg"));
    conn.execute(QStringLiteral("UPDATE IMAGES SET IMAGEPATHORIG = 'logo_1_orig.jpg'"));
    conn.commitRetaining();
    QImage png(QSize(30, 20), QImage::Format_ARGB32);
    // Half transparent blue, so the file has an alpha channel.
    png.fill(QColor(0, 0, 255, 128));
    ASSERT_TRUE(png.save(input + QStringLiteral("nieuw.png")));
    chosen = {input + QStringLiteral("nieuw.png")};
    mod->tbImages().refresh();

    std::unique_ptr<pic::TBeeldenForm> w = window();
    w->show();
    QAction* replace = w->findChild<QAction*>(QStringLiteral("ReplaceImageAction"));
    // Disabled on the default tab; enabled on the logo tab.
    EXPECT_FALSE(replace->isEnabled());
    w->setUsageTab(1);
    ASSERT_TRUE(replace->isEnabled());
    replace->trigger();

    const std::vector<Row> rows = rowsOf();
    EXPECT_TRUE(dialogs.allTexts().isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    ASSERT_EQ(rows.size(), 1u);
    // The row takes the new extension, its original name is cleared, and both old JPEG files leave
    // the folder.
    EXPECT_EQ(rows[0].path, QStringLiteral("logo_1.png"));
    EXPECT_TRUE(rows[0].orig.isEmpty());
    EXPECT_EQ(pictureFiles(), QStringList({"logo_1.png"}));
    // The external identify tool prints format, width and height. An empty optional becomes empty
    // text and fails the comparison.
    EXPECT_EQ(kv::test::runTool(QStringLiteral("identify"),
                                {QStringLiteral("-format"), QStringLiteral("%m %w %h"), folder + QStringLiteral("logo_1.png")})
                  .value_or(QString()),
              QStringLiteral("PNG 30 20"));
}

// The postbox window as the archive sees it: a few plain pictures, some selected.
class FakePostbox : public kv::core::pictures::ImagesTransitWindow
{
public:
    // count is the number of pictures offered; selected holds the indexes picked, and none picked
    // means no selection mode.
    FakePostbox(int count, std::vector<int> selected) : m_count(count), m_selected(std::move(selected)) {}
    void setProductGroupVisible(bool) override {}
    void setRemarksGroupVisible(bool) override {}
    void fitDataPanelToCategoryGroup() override {}
    // Stored, and read back through categoryIndex().
    void setCategoryIndex(int c) override { m_category = c; }
    void setSubjectIndex(int s) override { m_subject = s; }
    bool exec() override { return true; }
    int pictureCount() const override { return m_count; }
    bool isPictureSelected(int i) const override
    {
        // True when i is one of the picked indexes.
        return std::find(m_selected.begin(), m_selected.end(), i) != m_selected.end();
    }
    bool savePicture(int, const QString& fileName) const override
    {
        QImage image(QSize(1200, 900), QImage::Format_RGB32); // larger than the archive's box: converted
        image.fill(Qt::yellow);
        return image.save(fileName, "JPEG");
    }
    // Selection mode is on only when at least one index was picked.
    bool selectionMode() const override { return !m_selected.empty(); }
    int categoryIndex() const override { return m_category; }
    int subjectIndex() const override { return 3; }
    int productCode() const override { return 1234; }
    QString remark() const override { return QStringLiteral("uit de kas"); }

private:
    int m_count;
    std::vector<int> m_selected;
    int m_category = -1;
    int m_subject = -1;
};

TEST_F(ArchiveAddingTest, PostboxAddsItsPicturesAndLeavesNoStrayFile)
{
    namespace cp = kv::core::pictures;
    // The factory is put back when this test ends.
    const kv::test::PictureServicesRestore restore;
    int count = 5;
    std::vector<int> selected;
    // A copy of the saved factory, so only the transit window is replaced.
    cp::PictureServicesFactory f = restore.saved;
    // Captures count and selected by reference, so each trigger builds a postbox from their
    // current values.
    f.createImagesTransitWindow = [&](QObject*) -> std::unique_ptr<cp::ImagesTransitWindow> {
        return std::make_unique<FakePostbox>(count, selected);
    };
    cp::setPictureServices(f);
    reg->writeBool(kv::keys::BeeldVeilenFH.name(), true);
    reg->writeBool(kv::keys::NewImagesAutoSendStatus.name(), false);

    std::unique_ptr<pic::TBeeldenForm> w = window();
    w->show();
    QAction* postbox = w->findChild<QAction*>(QStringLiteral("BeeldenPostbusAction"));
    ASSERT_TRUE(postbox->isEnabled());
    // On the logo tab 5 pictures are offered and none picked, yet a single logo row results.
    w->setUsageTab(1);
    postbox->trigger();
    std::vector<Row> rows = rowsOf();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, QStringLiteral("logo_1"));
    EXPECT_EQ(rows[0].usage, 1);

    count = 3;
    // 2 of 3 picked, so 2 rows.
    selected = {0, 2};
    w->setUsageTab(0);
    postbox->trigger();
    rows = rowsOf(QStringLiteral("BEELDUSAGEINDEX = 0"));
    ASSERT_EQ(rows.size(), 2u);
    // The logo's file plus each new row's picture and original; the folder must hold exactly these
    // and no stray file.
    QStringList referenced{QStringLiteral("logo_1.jpg")};
    for (const Row& r : rows) {
        // The postbox marks its pictures to send, whatever the setting for new pictures says.
        EXPECT_EQ(r.statusNld.toInt(), 1) << r.id.toStdString();
        referenced << r.path;
        if (!r.orig.isEmpty())
            referenced << r.orig;
    }
    referenced.sort();
    EXPECT_EQ(pictureFiles(), referenced);
    // The product and remark chosen in the postbox window go with each picture.
    kv::db::Statement chosenData(conn, QStringLiteral("SELECT COUNT(*) FROM IMAGES WHERE BEELDUSAGEINDEX = 0 "
                                                      "AND PRODUCTCODE = 1234 AND COMMENT = 'uit de kas'"));
    chosenData.execute();
    ASSERT_TRUE(chosenData.next());
    // Both postbox rows carry the product and the remark.
    EXPECT_EQ(chosenData.value(0).asInt(), 2);
    // A rebuild finds nothing to add.
    w->findChild<QAction*>(QStringLiteral("RebuildAction"))->trigger();
    EXPECT_EQ(rowsOf().size(), 3u);
}

TEST_F(ArchiveAddingTest, ATransparentPngComesOutTheSameThroughThePostboxAndTheImport)
{
    namespace cp = kv::core::pictures;
    const kv::test::PictureServicesRestore restore;
    // The real postbox window over its own folder, answered with "Alles" once it shows.
    const QString box = m_dir.filePath(QStringLiteral("postbus")) + u'/';
    ASSERT_TRUE(QDir().mkpath(box));
    reg->writeString(kv::keys::ImagesPostboxPath.name(), box);
    reg->writeBool(kv::keys::ImagesPostboxOpenClearAll.name(), false);
    reg->writeInteger(kv::keys::StdSubjectIndex.name(), 2);
    cp::PictureServicesFactory f = restore.saved;
    f.createImagesTransitWindow = [&](QObject*) {
        pic::PostboxEnvironment env;
        env.reg = reg.get();
        env.dialogs = &dialogs;
        // Folders the postbox window keeps its hands off.
        env.keptFolders = {folder, input};
        return pic::makeImagesTransitWindow(std::move(env), nullptr);
    };
    cp::setPictureServices(f);

    // Left half see-through, right half blue.
    QImage png(QSize(60, 40), QImage::Format_ARGB32);
    png.fill(Qt::transparent);
    for (int y = 0; y < 40; ++y)
        for (int x = 30; x < 60; ++x)
            png.setPixel(x, y, qRgba(0, 0, 255, 255));
    ASSERT_TRUE(png.save(input + QStringLiteral("plant.png")));

    std::unique_ptr<pic::TBeeldenForm> w = window();
    w->show();
    // Returns the first row whose id was not in before, or an empty Row if there is none, which
    // the ASSERT below catches.
    const auto added = [this](const QStringList& before) {
        for (const Row& r : rowsOf())
            if (!before.contains(r.id))
                return r;
        return Row{};
    };
    const auto ids = [this] {
        QStringList list;
        for (const Row& r : rowsOf())
            list << r.id;
        return list;
    };
    // Tab 0 makes a JPEG with white where the PNG is see-through; the logo tab keeps the PNG as it is.
    for (const int tab : {0, 1}) {
        SCOPED_TRACE(tab);
        w->setUsageTab(tab);
        QStringList before = ids();
        chosen = {input + QStringLiteral("plant.png")};
        w->findChild<QAction*>(QStringLiteral("ImoortAction"))->trigger();
        const Row imported = added(before);
        ASSERT_FALSE(imported.id.isEmpty()) << dialogs.allTexts().join(u'|').toStdString();

        before = ids();
        ASSERT_TRUE(QFile::copy(input + QStringLiteral("plant.png"), box + QStringLiteral("plant.png")));
        // Runs once the postbox's modal loop has started and clicks AllButton, so the trigger
        // below returns.
        QTimer::singleShot(0, [] {
            auto* postbox = qobject_cast<pic::TImagesTransitForm*>(QApplication::activeModalWidget());
            ASSERT_TRUE(postbox);
            postbox->findChild<QPushButton*>(QStringLiteral("AllButton"))->click();
        });
        w->findChild<QAction*>(QStringLiteral("BeeldenPostbusAction"))->trigger();
        const Row posted = added(before);
        ASSERT_FALSE(posted.id.isEmpty()) << dialogs.allTexts().join(u'|').toStdString();

        for (const Row& r : {imported, posted}) {
            SCOPED_TRACE(r.path.toStdString());
            // Tab 0 stores a .jpg, the logo tab a .png.
            EXPECT_EQ(QFileInfo(r.path).suffix(), tab == 0 ? QStringLiteral("jpg") : QStringLiteral("png"));
            const QImage made(folder + r.path);
            ASSERT_FALSE(made.isNull());
            // Points a quarter and three quarters across the width, at mid height: one in the
            // clear half, one in the blue half.
            const QPoint clear(made.width() / 4, made.height() / 2);
            const QPoint blue(made.width() * 3 / 4, made.height() / 2);
            if (tab == 0) {
                // Gray above 245: the clear half became near white, with room for JPEG loss.
                EXPECT_GT(qGray(made.pixel(clear)), 245);
            } else {
                EXPECT_EQ(qAlpha(made.pixel(clear)), 0);
            }
            // Loose limits on blue and red allow for JPEG loss.
            EXPECT_GT(qBlue(made.pixel(blue)), 200);
            EXPECT_LT(qRed(made.pixel(blue)), 60);
        }
    }
    EXPECT_TRUE(dialogs.texts(Icon::Error).isEmpty()) << dialogs.texts(Icon::Error).join(u'|').toStdString();
}

} // namespace
