// A picture leaves the place it came from (the postbox, an imported file, the capture window's list) only once
// its row and its file stand; one the archive refused stays there. On a real database, with the picture folder
// on an ordinary disk, on a full one and on one that can only be read.

#include "core/settings/picturekeys.h"
#include "pictures/pictureoperations.h"
#include "pictures/ui/beeldenform.h"
#include "pictures/ui/captureform.h"
#include "pictures/ui/imagestransitform.h"
#include "platform/capture/videosource.h"
#include "platform/db/dataset.h"
#include "platform/db/statement.h"
#include "platform/settings/yqregistry.h"
#include "supplynotes/ui/picturespage.h"
#include "tests/pictures/picturesfixture.h"
#include "tests/supplynotes/pictures_fixture.h"
#include "tests/support/mountedfolders.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

#include <cstring>
#include <functional>

using namespace kv::test;
using kv::ui::Icon;
namespace pic = kv::pictures;

namespace {

QByteArray bytesOf(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A file that was last written a minute ago: it stands still, as one a camera finished writing.
void standStill(const QString& file)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << qPrintable(file);
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
}

// bytes written to the end of file (a camera writing its next piece).
void append(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::Append)) << qPrintable(file);
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A camera's picture: green above, red below, so that a lower half the reader filled in grey shows.
QByteArray cameraJpeg()
{
    QImage picture(QSize(1600, 1200), QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    for (int y = 600; y < 1200; ++y)
        for (int x = 0; x < 1600; ++x)
            picture.setPixel(x, y, qRgb(200, 30, 30 + (x * 7 + y * 3) % 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, "JPEG", 95));
    return bytes;
}

// The info window of a conversion, calling back on each line.
class InfoLines : public kv::core::pictures::BeeldInfoWindow
{
public:
    explicit InfoLines(std::function<void(const QString&)> onLine) : m_onLine(std::move(onLine)) {}
    void showNonModal() override {}
    void close() override {}
    void addLine(const QString& line) override { m_onLine(line); }

private:
    std::function<void(const QString&)> m_onLine;
};

class KeptSourcesTest : public PictureStoreTest
{
protected:
    void SetUp() override
    {
        PictureStoreTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        if (conn.scalar(QStringLiteral("SELECT COUNT(*) FROM SETTINGS")).toInt() == 0)
            conn.execute(QStringLiteral("INSERT INTO SETTINGS (NEXTIMAGEIDNR) VALUES (1)"));
        conn.execute(QStringLiteral("UPDATE SETTINGS SET IMAGENRPREFIX = 'NL', NEXTIMAGEIDNR = 100"));
        conn.execute(QStringLiteral("INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR, BEDREAN) "
                                    "VALUES (3, 1, '8712345678901')"));
        conn.commitRetaining();
        noteId = addNote(3, QStringLiteral("000101"), 1);
        postbox = m_dir.filePath(QStringLiteral("postbus")) + u'/';
        ASSERT_TRUE(QDir().mkpath(postbox));
        reg->writeString(kv::keys::ImagesPostboxPath.name(), postbox);
        reg->writeBool(kv::keys::ImagesPostboxOpenClearAll.name(), false);
        reg->writeInteger(kv::keys::StdSubjectIndex.name(), 2);
        reg->writeInteger(kv::keys::CameraSource.name(), 0);
        mod->OpenWorkDatasets();
    }

    // The picture folder every part works in from now on.
    void usePictureFolder(const QString& path)
    {
        folder = QDir::cleanPath(path) + u'/';
        pic::PictureStoreEnvironment env;
        env.connection = &conn;
        env.reg = reg.get();
        env.dialogs = &dialogs;
        const QString f = folder;
        env.picturesFolder = [f] { return f; };
        store = std::make_unique<pic::PictureStore>(std::move(env));
        mod->setDefaultPicturesFolder(folder);
        mod->OpenWorkDatasets();
    }

    // A picture that converts, and a file named as one that is none.
    static void sources(const QString& dir)
    {
        QImage good(QSize(800, 600), QImage::Format_RGB32);
        good.fill(Qt::darkGreen);
        ASSERT_TRUE(good.save(dir + QStringLiteral("goed.jpg"), "JPEG"));
        QFile broken(dir + QStringLiteral("kapot.jpg"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("geen beeld");
        broken.close();
        standStill(dir + QStringLiteral("goed.jpg"));
        standStill(dir + QStringLiteral("kapot.jpg"));
    }

    QStringList sourcesLeft(const QString& dir, const QMap<QString, QByteArray>& before) const
    {
        QStringList left;
        for (const QString& name : QDir(dir).entryList(QDir::Files, QDir::Name)) {
            EXPECT_EQ(bytesOf(dir + name), before.value(name)) << name.toStdString();
            left << name;
        }
        return left;
    }

    static QMap<QString, QByteArray> contents(const QString& dir)
    {
        QMap<QString, QByteArray> files;
        for (const QString& name : QDir(dir).entryList(QDir::Files))
            files.insert(name, bytesOf(dir + name));
        return files;
    }

    int imageRows() { return conn.scalar(QStringLiteral("SELECT COUNT(*) FROM IMAGES")).toInt(); }

    // The files the rows name.
    QStringList imageFiles()
    {
        QStringList files;
        kv::db::Statement st(conn, QStringLiteral("SELECT IMAGEPATH FROM IMAGES"));
        st.execute();
        while (st.next())
            files << st.value(0).asString().trimmed();
        return files;
    }

    std::unique_ptr<pic::TBeeldenForm> archiveWindow()
    {
        pic::BeeldenEnvironment env;
        env.connection = &conn;
        env.aflev = mod.get();
        env.reg = reg.get();
        env.dialogs = &dialogs;
        env.store = store.get();
        const QString f = folder;
        env.picturesFolder = [f] { return f; };
        env.openFiles = [this](QFileDialog&) { return chosen; };
        return std::make_unique<pic::TBeeldenForm>(std::move(env));
    }

    pic::PostboxEnvironment postboxEnvironment()
    {
        pic::PostboxEnvironment env;
        env.reg = reg.get();
        env.dialogs = &dialogs;
        env.keptFolders = {folder, input};
        return env;
    }

    // The postbox window that the next action opens is closed with "Alles".
    static void answerAll()
    {
        QTimer::singleShot(0, [] {
            auto* box = qobject_cast<pic::TImagesTransitForm*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            box->findChild<QPushButton*>(QStringLiteral("AllButton"))->click();
        });
    }

    // What is left of the sources and how many rows were made.
    struct Outcome
    {
        QStringList left;
        int rows = 0;
    };

    // The archive's "Postbus", answered with "Alles": the rows it made.
    int takeArchivePostbox()
    {
        const PictureServicesRestore restore;
        kv::core::pictures::PictureServicesFactory services = restore.saved;
        services.createImagesTransitWindow = [this](QObject*) {
            return pic::makeImagesTransitWindow(postboxEnvironment(), nullptr);
        };
        kv::core::pictures::setPictureServices(services);
        const int rows = imageRows();
        auto w = archiveWindow();
        w->show();
        answerAll();
        w->findChild<QAction*>(QStringLiteral("BeeldenPostbusAction"))->trigger();
        w.reset();
        if (beforeCounting)
            beforeCounting();
        return imageRows() - rows;
    }

    Outcome archivePostbox()
    {
        sources(postbox);
        const auto before = contents(postbox);
        const int rows = takeArchivePostbox();
        return {sourcesLeft(postbox, before), rows};
    }

    // A note's "Beeldenpostbus", answered with "Alles", and the note stored: the rows it made. whileWaiting runs
    // once the pictures were taken into the note's edit, before it is stored.
    int takeNotePostbox(const std::function<void()>& whileWaiting = {})
    {
        OpenNoteForEdit(*mod, noteId, 3);
        FakeEditorHost host;
        host.attach(*mod, conn, *reg, delivery, dialogs);
        const PictureServicesRestore restore;
        pic::PictureOperationsService operations(*store, *mod);
        kv::core::pictures::PictureServicesFactory services = restore.saved;
        services.createImagesTransitWindow = [this](QObject*) {
            return pic::makeImagesTransitWindow(postboxEnvironment(), nullptr);
        };
        services.operations = [&operations]() -> kv::core::pictures::PictureOperations* { return &operations; };
        kv::core::pictures::setPictureServices(services);
        const int rows = imageRows();
        {
            kv::supplynotes::PicturesPage page(host);
            page.refresh();
            auto* grid = page.findChild<QTableView*>(QStringLiteral("BeeldenGrid"));
            grid->setCurrentIndex(grid->model()->index(0, page.FirstImageColumn()));
            answerAll();
            page.findChild<QAction*>(QStringLiteral("Beeldenpostbus"))->trigger();
        }
        if (whileWaiting)
            whileWaiting();
        const int made = imageRows() - rows;
        mod->EndEditSession(true);
        return made;
    }

    Outcome notePostbox()
    {
        sources(postbox);
        const auto before = contents(postbox);
        const int made = takeNotePostbox([&] {
            // The rows are only in the note's edit: every picture waits in the postbox until the note is stored.
            EXPECT_EQ(sourcesLeft(postbox, before), QStringList({QStringLiteral("goed.jpg"), QStringLiteral("kapot.jpg")}));
        });
        return {sourcesLeft(postbox, before), made};
    }

    Outcome importMoving()
    {
        const QString from = m_dir.filePath(QStringLiteral("verplaatsen")) + u'/';
        QDir(from).removeRecursively();
        EXPECT_TRUE(QDir().mkpath(from));
        sources(from);
        const auto before = contents(from);
        reg->writeBool(kv::keys::ImagesImportboxCloseClearSelected.name(), true);
        chosen = {from + QStringLiteral("goed.jpg"), from + QStringLiteral("kapot.jpg")};
        const int rows = imageRows();
        auto w = archiveWindow();
        w->show();
        w->findChild<QAction*>(QStringLiteral("ImoortAction"))->trigger();
        w.reset();
        if (beforeCounting)
            beforeCounting();
        return {sourcesLeft(from, before), imageRows() - rows};
    }

    pic::CaptureEnvironment captureEnvironment()
    {
        pic::CaptureEnvironment env;
        env.reg = reg.get();
        env.dialogs = &dialogs;
        env.save.connection = &conn;
        env.save.aflev = mod.get();
        env.save.reg = reg.get();
        env.save.store = store.get();
        env.temporaryFolder = m_dir.filePath(QStringLiteral("tmp"));
        env.startVideo = [](kv::capture::VideoSource&) { return true; };
        QDir().mkpath(env.temporaryFolder);
        return env;
    }

    // A red and a blue picture taken with the web cam.
    static void takeRedAndBlue(pic::TCaptureForm& form)
    {
        for (const QColor& color : {QColor(Qt::red), QColor(Qt::blue)}) {
            QImage picture(QSize(320, 240), QImage::Format_RGB32);
            picture.fill(color);
            QVideoFrame frame(QVideoFrameFormat(picture.size(), QVideoFrameFormat::Format_BGRX8888));
            EXPECT_TRUE(frame.map(QVideoFrame::WriteOnly));
            for (int y = 0; y < picture.height(); ++y)
                std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), picture.constScanLine(y), picture.width() * 4);
            frame.unmap();
            form.videoSource().videoSink()->setVideoFrame(frame);
            form.TakePhoto();
        }
        EXPECT_EQ(form.thumbnails().size(), 2);
    }

    static QStringList thumbnailColours(const pic::TCaptureForm& form)
    {
        QStringList colours;
        for (const QImage& picture : form.thumbnails())
            colours << QStringLiteral("beeld %1").arg(qRed(picture.pixel(0, 0)) > 128 ? QStringLiteral("rood")
                                                                                      : QStringLiteral("blauw"));
        return colours;
    }

    // Two pictures, then "Toevoegen en sluiten": what stays is the list of a window still open.
    Outcome capture()
    {
        const int rows = imageRows();
        pic::TCaptureForm form(captureEnvironment());
        form.show();
        takeRedAndBlue(form);
        form.findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        if (!form.isVisible()) {
            EXPECT_EQ(form.result(), 1);
            EXPECT_EQ(form.SavedImageIDs.size(), 2);
        }
        if (beforeCounting)
            beforeCounting();
        return {form.isVisible() ? thumbnailColours(form) : QStringList(), imageRows() - rows};
    }

    struct Path
    {
        const char* what;
        std::function<Outcome()> run;
        QStringList stored; // what is left when the pictures that convert were stored
        int rows;
        QStringList refused; // what is left when the folder refuses every picture
    };

    std::vector<Path> paths()
    {
        const QStringList both{QStringLiteral("goed.jpg"), QStringLiteral("kapot.jpg")};
        const QStringList broken{QStringLiteral("kapot.jpg")};
        return {
            {"Postbus of the archive, \"Alles\"", [this] { return archivePostbox(); }, broken, 1, both},
            {"Beeldenpostbus of a note, \"Alles\"", [this] { return notePostbox(); }, broken, 1, both},
            {"import with \"verplaatsen\"", [this] { return importMoving(); }, broken, 1, both},
            {"capture, \"Toevoegen en sluiten\"", [this] { return capture(); }, {}, 2,
             {QStringLiteral("beeld rood"), QStringLiteral("beeld blauw")}},
            // Opened while a note is edited that is then cancelled: what was added stays in the archive.
            {"Postbus of the archive, in a note that is cancelled", [this] { return inCancelledNote([this] { return archivePostbox(); }); },
             broken, 1, both},
            {"import with \"verplaatsen\", in a note that is cancelled",
             [this] { return inCancelledNote([this] { return importMoving(); }); }, broken, 1, both},
            {"capture, in a note that is cancelled", [this] { return inCancelledNote([this] { return capture(); }); }, {},
             2, {QStringLiteral("beeld rood"), QStringLiteral("beeld blauw")}},
        };
    }

    // Each path on a picture folder that refuses every picture (refused) or on an ordinary one.
    void runPaths(bool refused)
    {
        for (const Path& path : paths()) {
            SCOPED_TRACE(path.what);
            QDir box(postbox);
            for (const QString& name : box.entryList(QDir::Files))
                ASSERT_TRUE(box.remove(name));
            dialogs.clear();
            const Outcome outcome = path.run();
            EXPECT_EQ(outcome.left, refused ? path.refused : path.stored);
            EXPECT_EQ(outcome.rows, refused ? 0 : path.rows);
            if (refused) {
                // The user read why, in Dutch.
                const QStringList errors = dialogs.texts(Icon::Error);
                EXPECT_FALSE(errors.isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
                for (const QString& error : errors) {
                    EXPECT_FALSE(error.contains(QStringLiteral("Read-only file system"))) << error.toStdString();
                    EXPECT_FALSE(error.contains(QStringLiteral("No space left"))) << error.toStdString();
                }
            }
        }
    }

    // run while a note is edited; the edit is undone (its window cancelled) before the outcome is counted.
    Outcome inCancelledNote(const std::function<Outcome()>& run)
    {
        OpenNoteForEdit(*mod, noteId, 3);
        beforeCounting = [this] { mod->EndEditSession(false); };
        const Outcome outcome = run();
        beforeCounting = nullptr;
        return outcome;
    }

    QString postbox;
    QStringList chosen;
    qint64 noteId = 0;
    std::function<void()> beforeCounting; // before a path counts its outcome
};

TEST_F(KeptSourcesTest, APictureLeavesWhereItCameFromOnlyOnceItStands)
{
    usePictureFolder(folder);
    runPaths(false);
}

// A camera writes its picture in pieces where the program takes pictures from: the postbox (of the archive and of a
// note) and a folder imported from with "verplaatsen". The picture is taken only once it is whole: before, nothing
// of it is stored and its file stays as the camera wrote it (a postbox does not list a file that is being written;
// cut short and standing still, it is refused as incomplete). A file written to again after its picture was read
// stays where it is.
TEST_F(KeptSourcesTest, APictureBeingWrittenIsTakenOnlyWholeAndItsFileLeftWhileItChanges)
{
    usePictureFolder(folder);
    const QByteArray camera = cameraJpeg();
    const QByteArray firstPiece = camera.left(camera.size() * 6 / 10);
    const QString moving = m_dir.filePath(QStringLiteral("verplaatsen")) + u'/';
    ASSERT_TRUE(QDir().mkpath(moving));
    const auto importFrom = [this, moving](const std::function<void()>& afterRead) {
        // Imported with "verplaatsen": the source goes once its picture stands.
        InfoLines info([&afterRead](const QString& line) {
            if (afterRead && line.startsWith(QLatin1String("Beeld bestand")))
                afterRead();
        });
        return adding().ImportFiles({moving + QStringLiteral("IMG_0001.JPG")}, &info, 0, 0, true).imported;
    };
    struct Path
    {
        const char* what;
        QString dir;
        std::function<int(const std::function<void()>& afterRead)> take; // the rows made
        bool postbox;
        bool letsIn; // the test can write to the file after its picture was read, before it may leave
    };
    const Path paths[] = {
        {"Postbus of the archive", postbox, [this](const std::function<void()>&) { return takeArchivePostbox(); }, true,
         false},
        {"Beeldenpostbus of a note", postbox, [this](const std::function<void()>& after) { return takeNotePostbox(after); },
         true, true},
        {"import with \"verplaatsen\"", moving, importFrom, false, true},
    };
    const auto write = [](const QString& file, const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    };
    const auto saysIncomplete = [this] {
        const QStringList errors = dialogs.texts(Icon::Error);
        return errors.size() == 1 && errors.first().contains(QLatin1String("IMG_0001.JPG"))
               && errors.first().contains(QLatin1String("onvolledig JPEG-beeld"));
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.what);
        const QString file = path.dir + QStringLiteral("IMG_0001.JPG");
        QFile::remove(file);

        // The camera's first piece: a JPEG without its end, written a moment ago.
        dialogs.clear();
        write(file, firstPiece);
        EXPECT_EQ(path.take({}), 0);
        EXPECT_EQ(bytesOf(file), firstPiece);
        // A postbox does not list it yet (or, should it have come to stand meanwhile, refuses it as the import does).
        if (path.postbox)
            EXPECT_TRUE(dialogs.texts(Icon::Error).isEmpty() || saysIncomplete()) << dialogs.allTexts().join(u'|').toStdString();
        else
            EXPECT_TRUE(saysIncomplete()) << dialogs.allTexts().join(u'|').toStdString();

        // The camera stopped there: standing still, it is refused as incomplete.
        dialogs.clear();
        standStill(file);
        EXPECT_EQ(path.take({}), 0);
        EXPECT_EQ(bytesOf(file), firstPiece);
        EXPECT_TRUE(saysIncomplete()) << dialogs.allTexts().join(u'|').toStdString();

        // The rest came: its picture is stored whole, red below, and the file leaves.
        dialogs.clear();
        append(file, camera.mid(firstPiece.size()));
        standStill(file);
        const QStringList before = imageFiles();
        ASSERT_EQ(path.take({}), 1) << dialogs.allTexts().join(u'|').toStdString();
        QStringList made = imageFiles();
        made.removeIf([&before](const QString& f) { return before.contains(f); });
        ASSERT_EQ(made.size(), 1);
        const QString stored = made.first();
        const QImage picture(folder + stored);
        ASSERT_FALSE(picture.isNull()) << stored.toStdString();
        const QRgb below = picture.pixel(picture.width() - 2, picture.height() - 2);
        EXPECT_GT(qRed(below), 150) << stored.toStdString();
        EXPECT_LT(qGreen(below), 90) << stored.toStdString();
        EXPECT_FALSE(QFileInfo::exists(file));
        EXPECT_TRUE(dialogs.texts(Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();

        // Written to again after its picture was read: the picture is stored, the file stays as it now is.
        if (!path.letsIn)
            continue;
        write(file, camera);
        standStill(file);
        EXPECT_EQ(path.take([&] { append(file, "\xff\xd9"); }), 1);
        EXPECT_EQ(bytesOf(file), camera + "\xff\xd9");
    }
}

// A save that stops part-way: what was stored leaves the capture window's list, the refused picture stays, and
// the next save stores only that one; the caller gets both.
TEST_F(KeptSourcesTest, ACaptureStoppedPartWayKeepsOnlyWhatWasNotStored)
{
    conn.execute(QStringLiteral("CREATE EXCEPTION KV_GEWEIGERD 'Beeld geweigerd'"));
    conn.commitRetaining();
    conn.execute(QStringLiteral("CREATE TRIGGER KV_WEIGER FOR IMAGES BEFORE INSERT AS BEGIN "
                                "IF (NEW.IMAGEID = 'NL101') THEN EXCEPTION KV_GEWEIGERD; END"));
    conn.commitRetaining();
    pic::TCaptureForm form(captureEnvironment());
    form.show();
    takeRedAndBlue(form);
    form.findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(thumbnailColours(form), QStringList{QStringLiteral("beeld blauw")});
    EXPECT_EQ(form.SavedImageIDs, QStringList{QStringLiteral("NL100")});
    EXPECT_EQ(dialogs.texts(Icon::Error).size(), 1) << dialogs.allTexts().join(u'|').toStdString();

    conn.execute(QStringLiteral("DROP TRIGGER KV_WEIGER"));
    conn.commitRetaining();
    form.findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), 1);
    ASSERT_EQ(form.SavedImageIDs.size(), 2);
    EXPECT_EQ(form.SavedImageIDs.first(), QStringLiteral("NL100"));
    EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM IMAGES WHERE IMAGEID = :I"),
                          {{QStringLiteral("I"), form.SavedImageIDs.last()}})
                  .toInt(),
              1);
    EXPECT_EQ(imageRows(), 2);
}

// Started in a namespace of its own by the test after it.
TEST_F(KeptSourcesTest, DISABLED_APictureRefusedByAFullOrReadOnlyDiskStaysWhereItCameFrom)
{
    ASSERT_FALSE(fullFolder().isEmpty());
    for (const QString& refusing : {fullFolder(), readOnlyFolder()}) {
        SCOPED_TRACE(refusing.toStdString());
        usePictureFolder(refusing);
        runPaths(true);
    }
}

TEST_F(KeptSourcesTest, APictureRefusedByAFullOrReadOnlyDiskStaysWhereItCameFrom)
{
    const QString full = m_dir.filePath(QStringLiteral("vol"));
    const QString readOnly = m_dir.filePath(QStringLiteral("alleenlezen"));
    ASSERT_TRUE(QDir().mkpath(full) && QDir().mkpath(readOnly));
    const std::optional<MountedRun> run = runWithMountedFolders(
        QStringLiteral("KeptSourcesTest.DISABLED_APictureRefusedByAFullOrReadOnlyDiskStaysWhereItCameFrom"), full,
        readOnly);
    if (!run)
        GTEST_SKIP() << "this system makes no user namespace with mounts";
    EXPECT_EQ(run->exitCode, 0) << run->output.toStdString();
    EXPECT_TRUE(run->output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << run->output.toStdString();
}

} // namespace
