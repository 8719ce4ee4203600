// Every writer of picture files takes a name that no entry of the picture folder (a file, a link even to
// nothing) and no picture row holds, writes nothing outside the folder, and a file goes only when no row
// names it any more: on a real database, picture folder and the fake picture bank.

#include "core/settings/picturekeys.h"
#include "pictures/archivestore.h"
#include "pictures/capturesaver.h"
#include "pictures/imagecelldrawing.h"
#include "pictures/pictureoperations.h"
#include "pictures/ui/imagestransitform.h"
#include "platform/db/dataset.h"
#include "platform/progress.h"
#include "platform/settings/yqregistry.h"
#include "supplynotes/ui/picturecell.h"
#include "supplynotes/ui/picturespage.h"
#include "tests/pictures/bankfixture.h"
#include "tests/supplynotes/pictures_fixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <functional>

using namespace kv::test;
using kv::ui::Button;
using kv::ui::Icon;
namespace pic = kv::pictures;

namespace {

// What holds a name before the writer comes.
enum class Holder { RowAndFile, RowWithoutFile, DanglingLink, LinkOutside };

const char* holderText(Holder h)
{
    switch (h) {
    case Holder::RowAndFile: return "een rij met haar bestand";
    case Holder::RowWithoutFile: return "een rij zonder bestand";
    case Holder::DanglingLink: return "een link naar niets";
    case Holder::LinkOutside: return "een link naar een bestand buiten de map";
    }
    return "";
}

// Reads a whole file into memory. A missing or unopenable file yields an empty array, so a name
// with no file compares equal to another absent one. Opening a link reads through to its target,
// and a dangling link reads as empty.
QByteArray bytesOf(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each case gets a picture folder, a folder outside it and a postbox folder, plus source JPEGs in
// the input folder. The helpers make a name held in one of four ways, run one writer, and then
// check the writer's file, the holder, the outside folder and that every file in the picture
// folder has a row.
class FreeNameTest : public BankTest
{
protected:
    // The base setup can fail or skip the test. When it does, the folders and connection used
    // below are not to be relied on, so nothing more is done.
    void SetUp() override
    {
        BankTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // The trailing slash lets every helper append a bare file name to the folder by plain
        // concatenation.
        outside = m_dir.filePath(QStringLiteral("buiten")) + u'/';
        ASSERT_TRUE(QDir().mkpath(outside));
        postbox = m_dir.filePath(QStringLiteral("postbus")) + u'/';
        ASSERT_TRUE(QDir().mkpath(postbox));
        // The postbox path and the two other settings are written before any postbox window is
        // built, so each window reads them from the registry.
        reg->writeString(kv::keys::ImagesPostboxPath.name(), postbox);
        reg->writeBool(kv::keys::ImagesPostboxOpenClearAll.name(), false);
        reg->writeInteger(kv::keys::StdSubjectIndex.name(), 2);
        // This makes sure SETTINGS has a row. Without one, the UPDATE in clearArchive would change
        // nothing and the prefix and next number would stay unset.
        if (conn.scalar(QStringLiteral("SELECT COUNT(*) FROM SETTINGS")).toInt() == 0)
            conn.execute(QStringLiteral("INSERT INTO SETTINGS (NEXTIMAGEIDNR) VALUES (1)"));
        conn.commitRetaining();
        mod->tbImages().open();
        // The sources differ in size, colour and dpi. The cases call the 60x40, 72 dpi file the
        // one imported as it is, and the 800x600, 96 dpi files the converted ones. vervanger.jpg
        // is 30x20, which the Vervang test checks the new file against.
        jpeg(input + QStringLiteral("dahlia72.jpg"), QSize(60, 40), Qt::red, 72);
        jpeg(input + QStringLiteral("dahlia.jpg"), QSize(800, 600), Qt::green, 96);
        jpeg(input + QStringLiteral("iris.jpg"), QSize(800, 600), Qt::blue, 96);
        jpeg(input + QStringLiteral("vervanger.jpg"), QSize(30, 20), Qt::magenta, 72);
        // bankFile gives the name the fake bank serves. bankLineNl7 puts it into the line, and the
        // overschrijven case compares bytes against it.
        bankPicture = bankFile(QStringLiteral("nl7.jpg"), Qt::cyan);
    }

    // Dots per metre come from dpi divided by 0.0254 metres per inch: 72 dpi gives 2834.6, rounded
    // to 2835. ASSERT_TRUE in this void helper returns only from the helper, so the caller goes on
    // after a failed save.
    static void jpeg(const QString& path, QSize size, const QColor& color, int dpi)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        ASSERT_TRUE(image.save(path, "JPEG"));
    }

    // An empty archive and picture folder, the settings as new.
    void clearArchive()
    {
        // All rows go, then numbering restarts at prefix NL, number 500. A numbering writer
        // therefore takes nl500.jpg, and when a holder has that name it moves on to nl501.jpg, as
        // the writer tables expect.
        conn.execute(QStringLiteral("DELETE FROM IMAGES"));
        conn.execute(QStringLiteral("UPDATE SETTINGS SET IMAGENRPREFIX = 'NL', NEXTIMAGEIDNR = 500"));
        conn.commitRetaining();
        // KeepOriginal is switched off each round, so a prepare that turned it on affects only its
        // own round.
        reg->writeBool(kv::keys::KeepOriginal.name(), false);
        QDir dir(folder);
        // Hidden and System entries are listed too, so links left by the last round's holder are
        // removed. Otherwise a link would still hold the name in the next round.
        for (const QString& name : dir.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
            ASSERT_TRUE(dir.remove(name)) << name.toStdString();
        // A file outside the folder that a link points to, and a name there that nothing has.
        QImage target(QSize(8, 8), QImage::Format_RGB32);
        target.fill(Qt::yellow);
        // doel.jpg is written anew each round so the LinkOutside link has a real target.
        // expectHolderKept compares its bytes before and after the writer.
        ASSERT_TRUE(target.save(outside + QStringLiteral("doel.jpg"), "JPEG"));
        // weg.jpg is removed so DanglingLink really points at nothing. Its absence afterwards
        // shows no writer wrote through the link.
        QFile::remove(outside + QStringLiteral("weg.jpg"));
        QDir box(postbox);
        // Only files are removed from the postbox, so it holds just what this round's prepare puts
        // there.
        for (const QString& name : box.entryList(QDir::Files))
            ASSERT_TRUE(box.remove(name)) << name.toStdString();
        // The recorded dialogs and memo lines are emptied so the error checks see only this round.
        // The dataset is refreshed to match the emptied IMAGES table.
        dialogs.clear();
        memo.clear();
        mod->tbImages().refresh();
    }

    // Each holder claims the name differently. RowAndFile writes a white 8x8 file and a row
    // HOUDER, RowWithoutFile adds only the row, and the two link kinds put a symbolic link under
    // the name with no row. The refresh lets writers that read the dataset see the new row.
    void take(const QString& name, Holder holder)
    {
        switch (holder) {
        case Holder::RowAndFile:
            solidFile(name, QSize(8, 8), Qt::white);
            imageRow(QStringLiteral("HOUDER"), 0, 0, name);
            break;
        case Holder::RowWithoutFile:
            imageRow(QStringLiteral("HOUDER"), 0, 0, name);
            break;
        case Holder::DanglingLink:
            // QFile::link takes the target first and the link's own path second. Here the link in
            // the folder points at weg.jpg outside, which clearArchive removed.
            ASSERT_TRUE(QFile::link(outside + QStringLiteral("weg.jpg"), folder + name));
            break;
        case Holder::LinkOutside:
            ASSERT_TRUE(QFile::link(outside + QStringLiteral("doel.jpg"), folder + name));
            break;
        }
        mod->tbImages().refresh();
    }

    // The name as the holder left it, and nothing new outside the folder.
    void expectHolderKept(const QString& name, Holder holder, const QByteArray& heldBytes, const QByteArray& outsideBytes)
    {
        const QFileInfo entry(folder + name);
        switch (holder) {
        case Holder::RowAndFile:
            // The held file must keep its bytes, so a writer that overwrote it fails here.
            EXPECT_EQ(bytesOf(folder + name), heldBytes);
            break;
        case Holder::RowWithoutFile:
            // Neither a file nor a link may appear under the name. A writer that took the name
            // only because no file existed fails here, although a row already named it.
            EXPECT_FALSE(entry.exists() || entry.isSymLink());
            break;
        case Holder::DanglingLink:
        case Holder::LinkOutside:
            // The link must still be a link. A writer that removed it, or replaced it with a file
            // of its own, fails.
            EXPECT_TRUE(entry.isSymLink());
            break;
        }
        // Writing through the dangling link would create weg.jpg, and writing through the other
        // link would change doel.jpg.
        EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("weg.jpg")));
        EXPECT_EQ(bytesOf(outside + QStringLiteral("doel.jpg")), outsideBytes);
        // Row holders leave exactly one row naming the name, and links leave none. A writer that
        // gave its own row the held name makes the count too high. The bound name is not lowered,
        // so the query relies on the tables' names being lower case.
        const int holders = holder == Holder::RowAndFile || holder == Holder::RowWithoutFile ? 1 : 0;
        EXPECT_EQ(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM IMAGES WHERE LOWER(TRIM(IMAGEPATH)) = :N "
                                             "OR LOWER(TRIM(IMAGEPATHORIG)) = :N"),
                              {{QStringLiteral("N"), name}})
                      .toInt(),
                  holders);
    }

    // Every file in the folder is named by a row (links are the holders' own).
    void expectEveryFileARows()
    {
        // Hidden files are checked as well. Links are skipped because holders' links have no row
        // by design. The file name is lowered to match the LOWER(TRIM()) comparison.
        for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
            if (file.isSymLink())
                continue;
            EXPECT_GT(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM IMAGES WHERE LOWER(TRIM(IMAGEPATH)) = :N "
                                                 "OR LOWER(TRIM(IMAGEPATHORIG)) = :N"),
                                  {{QStringLiteral("N"), file.fileName().toLower()}})
                          .toInt(),
                      0)
                << file.fileName().toStdString() << " without a row";
        }
    }

    // One case of a writer table, naming the writer for the trace, the name it would choose, and
    // how to set it up and run it.
    struct Writer
    {
        const char* what;
        const char* name;    // the name the writer takes when it is free
        // When set, the written name must equal this exactly. For example, a held nl500.jpg must
        // give nl501.jpg.
        const char* instead; // the name it takes when that one is held; null: any other
        std::function<void()> prepare;
        std::function<QString()> write; // the name written, empty when nothing was
    };

    // The writer under each holder of its name: it takes another, leaves the holder and everything outside the
    // folder as it was, and every file it leaves has a row.
    void expectNameHeld(const Writer& writer)
    {
        // Every holder gets a fresh archive. clearArchive runs before prepare, so a setting that
        // prepare turns on holds for this round only. The name is taken after prepare, on top of
        // whatever prepare set up.
        for (const Holder holder : {Holder::RowAndFile, Holder::RowWithoutFile, Holder::DanglingLink, Holder::LinkOutside}) {
            SCOPED_TRACE(std::string(writer.what) + ", held by " + holderText(holder));
            clearArchive();
            writer.prepare();
            const QString name = QLatin1String(writer.name);
            take(name, holder);
            // For RowAndFile these are the white file's bytes, and for LinkOutside the target's
            // bytes read through the link. For the other two holders the array is empty.
            const QByteArray held = bytesOf(folder + name);
            const QByteArray outsideBytes = bytesOf(outside + QStringLiteral("doel.jpg"));

            const QString written = writer.write();
            EXPECT_TRUE(dialogs.texts(Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
            EXPECT_FALSE(written.isEmpty()) << "nothing written";
            if (!written.isEmpty()) {
                // Both sides are compared in lower case, so a name that differs from the held one
                // only in letter case also fails.
                EXPECT_NE(written.toLower(), name);
                if (writer.instead)
                    EXPECT_EQ(written, QLatin1String(writer.instead));
                const QFileInfo made(folder + written);
                // The writer's file must be a regular file in the picture folder, not a link.
                EXPECT_TRUE(made.isFile() && !made.isSymLink()) << written.toStdString();
            }
            expectHolderKept(name, holder, held, outsideBytes);
            expectEveryFileARows();
        }
    }

    // A picture in the postbox folder.
    void inPostbox(const QString& name, const char* format)
    {
        // The caller chooses both the name's suffix and the format, as kas.jpg with JPEG or
        // kas.png with PNG.
        QImage image(QSize(64, 48), QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(postbox + name, format));
    }

    // A new environment is built for each window, holding this fixture's registry and the dialogs
    // that record messages.
    pic::PostboxEnvironment postboxEnvironment()
    {
        pic::PostboxEnvironment env;
        env.reg = reg.get();
        env.dialogs = &dialogs;
        env.keptFolders = {folder, input};
        return env;
    }

    // The postbox's pictures taken into the archive's auction tab as the archive window hands them over; the
    // first one's picture.
    QString archivePostbox()
    {
        // The callbacks capture box by reference. They are valid only while it lives, and
        // ImportPostboxPictures uses them within this call. The window is shown before its picture
        // count is read.
        pic::TImagesTransitForm box(postboxEnvironment());
        box.show();
        pic::ArchiveAdding::PostboxChoice choice;
        choice.count = box.pictureCount();
        choice.save = [&box](int i, const QString& file) { return box.savePicture(i, file); };
        choice.suffix = [&box](int i) { return box.pictureSuffix(i); };
        choice.file = [&box](int i) { return box.pictureFile(i); };
        choice.category = 4;
        choice.subject = 2;
        const QStringList ids = adding().ImportPostboxPictures(choice, 0, 0, nullptr);
        // Only the first imported picture is read. An empty result means nothing was imported,
        // which the cases report as nothing written.
        return ids.isEmpty() ? QString() : column(ids.first(), "IMAGEPATH");
    }

    // The column name is spliced in with arg because it cannot be a bound parameter. Only literal
    // names from this file are passed. A missing row gives a null value, which converts to an
    // empty string.
    QString column(const QString& id, const char* name)
    {
        return conn
            .scalar(QStringLiteral("SELECT TRIM(%1) FROM IMAGES WHERE IMAGEID = :I").arg(QLatin1String(name)),
                    {{QStringLiteral("I"), id}})
            .toString();
    }

    // The first captured picture's row (its picture or its original), empty when none was saved.
    QString capture(const char* name)
    {
        // One 1600x1200 picture is saved with a default request. A CaptureSaveError becomes a test
        // failure and an empty name, so the case also reports that nothing was written.
        pic::CaptureSaveEnvironment env;
        env.connection = &conn;
        env.aflev = mod.get();
        env.reg = reg.get();
        env.store = store.get();
        QImage picture(1600, 1200, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        try {
            const QStringList ids = pic::SaveCapturedPictures(env, {picture}, pic::CaptureSaveRequest{});
            return ids.isEmpty() ? QString() : column(ids.first(), name);
        } catch (const pic::CaptureSaveError& e) {
            ADD_FAILURE() << e.message().toStdString();
            return {};
        }
    }

    // The file of the input folder imported: its row's picture or original, empty when it was not imported.
    QString import(const char* file, const char* name)
    {
        // ImportImageFile fills id through the pointer, and id is read only when the import
        // reports success.
        QString id;
        return adding().ImportImageFile(input + QLatin1String(file), nullptr, 0, 0, &id) ? column(id, name) : QString();
    }

    // logo_1 must first be located in the dataset. When it cannot be found, nothing is replaced
    // and the result is empty. Otherwise the new name is read back from the database.
    QString replaceLogo()
    {
        kv::db::Dataset& images = mod->tbImages();
        if (!images.locate({QStringLiteral("IMAGEID")}, {QStringLiteral("logo_1")}))
            return {};
        return adding().ReplaceCurrentFile(input + QStringLiteral("vervanger.jpg"), nullptr)
                   ? column(QStringLiteral("logo_1"), "IMAGEPATH")
                   : QString();
    }

    // Fetches the one line of the fake and takes it into the archive.
    void fetch()
    {
        auto s = syncer();
        ASSERT_EQ(s->FetchImages(true), 1) << memo.join(u'\n').toStdString();
        s->BuildLineIndex(true, false);
        s->UpdateArchive({0});
    }

    void bankLineNl7()
    {
        // The line's key is the company's GLN followed by NL7. Its file is the bank picture made
        // in SetUp, and the fake serves this one line only.
        QJsonObject l = line(kCompanyGln + QStringLiteral("NL7"));
        l.insert(QStringLiteral("file"), bankPicture);
        lines({l});
    }

    QString outside;
    QString postbox;
    QString bankPicture;
};

// A postbox picture the import cannot read is named as the user knows it (its postbox file, not the scratch copy
// it is converted from), with the real reason: here a header that claims more than the bound.
TEST_F(FreeNameTest, APostboxPictureThatCannotBeReadIsNamedWithTheReason)
{
    // A value goes in as two bytes, low byte first: 30000, which is 0x7530, becomes 0x30 then
    // 0x75.
    const auto le16 = [](int v) { return QByteArray(1, char(v & 0xff)) + char((v >> 8) & 0xff); };
    // The width and height written through le16 are 30000 each, which the expected message quotes
    // as 30000 x 30000.
    QByteArray gif = "GIF89a" + le16(30000) + le16(30000) + QByteArray("\x80\x00\x00\x00\x00\x00\xff\xff\xff", 9);
    gif += '\x2c' + le16(0) + le16(0) + le16(30000) + le16(30000) + '\0' + QByteArray("\x02\x02\x44\x01\x00\x3b", 6);
    {
        // The inner scope closes the file, so its bytes are on disk before the postbox window
        // reads the folder.
        QFile f(postbox + QStringLiteral("reus.gif"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(gif);
    }
    dialogs.clear();
    EXPECT_TRUE(archivePostbox().isEmpty());
    ASSERT_EQ(dialogs.texts(Icon::Error).size(), 1) << dialogs.allTexts().join(u'|').toStdString();
    const QString told = dialogs.texts(Icon::Error).first();
    // The message shows the path with native separators. It must name the postbox file itself and
    // not the scratch copy made for conversion.
    const QString file = QDir::toNativeSeparators(postbox + QStringLiteral("reus.gif"));
    EXPECT_TRUE(told.startsWith(QStringLiteral("Kan beeldbestand %1 niet converteren.").arg(file))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("Het beeld %1 is niet gelezen: het geeft een beeld op van 30000 x 30000").arg(file)))
        << told.toStdString();
    // The general phrase must not appear: the specific reason stands in its place.
    EXPECT_FALSE(told.contains(QStringLiteral("geen leesbaar beeld"))) << told.toStdString();
}

TEST_F(FreeNameTest, EveryWriterPassesANameThatIsHeld)
{
    // All writers share the numbering from clearArchive. Numbering writers expect nl500.jpg, or
    // nl501.jpg when that is held. Name-keeping writers carry no expected alternative, so any
    // other name passes.
    const Writer writers[] = {
        {"import, copied as it is", "dahlia72.jpg", nullptr, [] {}, [this] { return import("dahlia72.jpg", "IMAGEPATH"); }},
        {"import, converted", "dahlia.jpg", nullptr, [] {}, [this] { return import("dahlia.jpg", "IMAGEPATH"); }},
        {"kept original of an import", "iris_orig.jpg", nullptr,
         [this] { reg->writeBool(kv::keys::KeepOriginal.name(), true); },
         [this] { return import("iris.jpg", "IMAGEPATHORIG"); }},
        {"Vervang, the logo's own file gone", "logo_merk.jpg", nullptr,
         [this] { imageRow(QStringLiteral("logo_1"), 1, 12, QStringLiteral("logo_merk.png")); },
         [this] { return replaceLogo(); }},
        {"Vervang, renaming the logo's file", "logo_merk.jpg", nullptr,
         [this] {
             // In this case logo_merk.png exists, while in the case above the row names it with no
             // file behind it. Both must end up writing logo_merk.jpg or another free name.
             QImage png(QSize(20, 10), QImage::Format_RGB32);
             png.fill(Qt::gray);
             ASSERT_TRUE(png.save(folder + QStringLiteral("logo_merk.png"), "PNG"));
             imageRow(QStringLiteral("logo_1"), 1, 12, QStringLiteral("logo_merk.png"));
         },
         [this] { return replaceLogo(); }},
        {"fetch from the bank", "nl7.jpg", nullptr, [this] { bankLineNl7(); },
         [this] {
             fetch();
             return column(QStringLiteral("NL7"), "IMAGEPATH");
         }},
        // The bank's NL7 is also the archive's: taken in under the next free number.
        {"fetch from the bank under a new number", "nl500.jpg", "nl501.jpg",
         [this] {
             // The archive already has NL7 with its own red file. The fetched picture must
             // therefore go under a new number, not over nl7.jpg.
             solidFile(QStringLiteral("nl7.jpg"), QSize(8, 8), Qt::red);
             imageRow(QStringLiteral("NL7"), 0, 123, QStringLiteral("nl7.jpg"));
             bankLineNl7();
         },
         [this] {
             // The first question is answered No, which declines reusing NL7. The second is
             // answered Yes, which asks for another unique number. A pending count of 0 shows both
             // questions were asked.
             dialogs.expect(Button::Yes | Button::No | Button::Abort, Button::No,
                            QStringLiteral("Te importeren beeld met volgnr NL7 bestaat reeds"));
             dialogs.expect(Button::Yes | Button::No, Button::Yes, QStringLiteral("met ander uniek volgnummer"));
             fetch();
             EXPECT_EQ(dialogs.pending(), 0);
             // The new row is any row other than NL7 and HOUDER, the row a row holder adds.
             const QString id = conn.scalar(QStringLiteral("SELECT FIRST 1 IMAGEID FROM IMAGES WHERE IMAGEID NOT IN "
                                                           "('NL7', 'HOUDER')"))
                                    .toString()
                                    .trimmed();
             return id.isEmpty() ? QString() : column(id, "IMAGEPATH");
         }},
        {"capture", "nl500.jpg", "nl501.jpg", [] {}, [this] { return capture("IMAGEPATH"); }},
        {"kept original of a capture", "nl500_orig.jpg", nullptr,
         [this] { reg->writeBool(kv::keys::KeepOriginal.name(), true); },
         [this] { return capture("IMAGEPATHORIG"); }},
        {"Beelden postbus of the archive", "nl500.jpg", "nl501.jpg",
         [this] { inPostbox(QStringLiteral("kas.jpg"), "JPEG"); }, [this] { return archivePostbox(); }},
    };
    for (const Writer& writer : writers)
        expectNameHeld(writer);
}

// A note's pictures page takes the postbox's picture under the picture ID's name: through the real postbox
// window (answered "Alles") and the pictures layer's conversion.
TEST_F(FreeNameTest, ANotesPicturesPagePassesANameThatIsHeld)
{
    // The supplier number row lets the note for supplier 1 at auction 3 be made and opened.
    conn.execute(QStringLiteral("INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR, BEDREAN) "
                                "VALUES (3, 1, '8712345678901')"));
    conn.commitRetaining();
    // The default folder is set before the note opens, and is then checked to be the folder the
    // holders use.
    mod->setDefaultPicturesFolder(folder);
    OpenNoteForEdit(*mod, addNote(3, QStringLiteral("000101"), 1), 3);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(mod->picturesFolder(), folder);
    FakeEditorHost host;
    host.attach(*mod, conn, *reg, delivery, dialogs);
    const PictureServicesRestore restore;
    pic::PictureOperationsService operations(*store, *mod);
    // The services start from the saved set. Only the postbox window factory and the operations
    // are replaced, so the page reaches this fixture's postbox and store.
    kv::core::pictures::PictureServicesFactory services = restore.saved;
    services.createImagesTransitWindow = [this](QObject*) {
        return pic::makeImagesTransitWindow(postboxEnvironment(), nullptr);
    };
    services.operations = [&operations]() -> kv::core::pictures::PictureOperations* { return &operations; };
    kv::core::pictures::setPictureServices(services);

    // A new page is built for every round and the first row's first picture cell is selected. The
    // action opens the postbox window modally, so the click on AllButton is queued beforehand and
    // runs inside that window's loop. ASSERT_TRUE in the queued lambda leaves only that lambda.
    const auto fromPostbox = [this, &host] {
        host.taken.clear();
        kv::supplynotes::PicturesPage page(host);
        page.refresh();
        auto* grid = page.findChild<QTableView*>(QStringLiteral("BeeldenGrid"));
        grid->setCurrentIndex(grid->model()->index(0, page.FirstImageColumn()));
        QTimer::singleShot(0, [] {
            auto* box = qobject_cast<pic::TImagesTransitForm*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            box->findChild<QPushButton*>(QStringLiteral("AllButton"))->click();
        });
        page.findChild<QAction*>(QStringLiteral("Beeldenpostbus"))->trigger();
        // The first picture ID the host recorded gives the file name, and an empty result means
        // nothing was taken.
        return host.taken.isEmpty() ? QString() : column(host.taken.first(), "IMAGEPATH");
    };
    // JPEG and PNG postbox files alike must be numbered nl500.jpg, or nl501.jpg when that is held.
    const Writer writers[] = {
        {"a JPEG from the postbox", "nl500.jpg", "nl501.jpg", [this] { inPostbox(QStringLiteral("kas.jpg"), "JPEG"); },
         fromPostbox},
        {"a PNG from the postbox", "nl500.jpg", "nl501.jpg", [this] { inPostbox(QStringLiteral("kas.png"), "PNG"); },
         fromPostbox},
    };
    for (const Writer& writer : writers)
        expectNameHeld(writer);
}

TEST_F(FreeNameTest, AFileIsRemovedOnlyWhenNoRowNamesIt)
{
    // Each path gives a row of its own the name gedeeld.jpg, then makes that row let go of it.
    const struct
    {
        const char* what;
        std::function<void()> prepare; // a row of its own that names gedeeld.jpg
        std::function<void()> act;     // which lets go of it
    } paths[] = {
        {"deleting the row", [this] { imageRow(QStringLiteral("NL1"), 0, 0, QStringLiteral("gedeeld.jpg")); },
         [this] {
             const QString f = folder;
             // The store's folder function returns a copy of the folder path. Exactly one row must
             // be reported deleted.
             EXPECT_EQ(pic::ArchiveStore(conn, [f] { return f; }).deleteImages({QStringLiteral("NL1")}).deleted.size(), 1);
         }},
        {"Vervang, which drops the original",
         [this] {
             // logo_1 has its own file logo_1.jpg and names gedeeld.jpg as its original, which
             // Vervang then drops.
             solidFile(QStringLiteral("logo_1.jpg"), QSize(20, 10), Qt::red);
             imageRow(QStringLiteral("logo_1"), 1, 12, QStringLiteral("logo_1.jpg"));
             conn.execute(QStringLiteral("UPDATE IMAGES SET IMAGEPATHORIG = 'gedeeld.jpg' WHERE IMAGEID = 'logo_1'"));
             conn.commitRetaining();
             mod->tbImages().refresh();
         },
         [this] { EXPECT_FALSE(replaceLogo().isEmpty()); }},
        {"fetching again with \"overschrijven\"",
         [this] {
             // NL7 names gedeeld.jpg. Answering Yes to the first question overwrites it, and NL7's
             // file must then hold the bank picture's bytes.
             imageRow(QStringLiteral("NL7"), 0, 123, QStringLiteral("gedeeld.jpg"));
             bankLineNl7();
         },
         [this] {
             dialogs.expect(Button::Yes | Button::No | Button::Abort, Button::Yes,
                            QStringLiteral("Te importeren beeld met volgnr NL7 bestaat reeds"));
             fetch();
             EXPECT_EQ(dialogs.pending(), 0);
             const QString now = column(QStringLiteral("NL7"), "IMAGEPATH");
             EXPECT_TRUE(sameBytes(folder + now, bankDir + bankPicture)) << now.toStdString();
         }},
    };
    for (const auto& path : paths) {
        // Each path runs twice: once with a second row naming the file, once without.
        for (const bool shared : {true, false}) {
            SCOPED_TRACE(std::string(path.what) + (shared ? ", named by another row" : ", named by no other row"));
            clearArchive();
            // The file exists before prepare, so every path starts with gedeeld.jpg on disk.
            solidFile(QStringLiteral("gedeeld.jpg"), QSize(8, 8), Qt::white);
            path.prepare();
            if (shared) {
                // The other row names it as its original, in capitals.
                imageRow(QStringLiteral("NL2"), 0, 0, QStringLiteral("nl2.jpg"));
                // The other row names the file in capitals and only as its original. The file must
                // survive a comparison that ignores letter case and checks both columns.
                conn.execute(QStringLiteral("UPDATE IMAGES SET IMAGEPATHORIG = 'GEDEELD.JPG' WHERE IMAGEID = 'NL2'"));
                conn.commitRetaining();
                mod->tbImages().refresh();
            }
            path.act();
            // The file stays exactly when another row names it, and goes when none does.
            EXPECT_EQ(QFile::exists(folder + QStringLiteral("gedeeld.jpg")), shared);
            // Every file left is a row's.
            for (const QString& file : pictureFiles())
                EXPECT_GT(conn.scalar(QStringLiteral("SELECT COUNT(*) FROM IMAGES WHERE LOWER(TRIM(IMAGEPATH)) = :N "
                                                     "OR LOWER(TRIM(IMAGEPATHORIG)) = :N"),
                                      {{QStringLiteral("N"), file.toLower()}})
                              .toInt(),
                          0)
                    << file.toStdString() << " without a row";
        }
    }
}

// Two rows that name one file (left so by an older version): "Vervang" on one gives it a file of its own.
TEST_F(FreeNameTest, VervangLeavesAFileThatAnotherRowNamesAsItIs)
{
    // Both rows name one file, differing only in case, and replaceLogo works on logo_1.
    clearArchive();
    solidFile(QStringLiteral("gedeeld.jpg"), QSize(8, 8), Qt::white);
    const QByteArray before = bytesOf(folder + QStringLiteral("gedeeld.jpg"));
    imageRow(QStringLiteral("logo_1"), 1, 12, QStringLiteral("gedeeld.jpg"));
    imageRow(QStringLiteral("logo_2"), 1, 13, QStringLiteral("GEDEELD.JPG"));
    mod->tbImages().refresh();

    const QString written = replaceLogo();
    EXPECT_TRUE(dialogs.texts(Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
    ASSERT_FALSE(written.isEmpty());
    // The replacement gets a new name, the shared file keeps its bytes for logo_2, and the new
    // file has vervanger.jpg's 30x20 size.
    EXPECT_NE(written, QStringLiteral("gedeeld.jpg"));
    EXPECT_EQ(bytesOf(folder + QStringLiteral("gedeeld.jpg")), before);
    EXPECT_EQ(QImage(folder + written).size(), QSize(30, 20));
}

// A name the program chooses for a picture file is one its row holds as it is: the file and its row keep one
// name, also read back from the database, whatever characters the source's name had.
TEST_F(FreeNameTest, EveryWriterGivesTheFileANameItsRowHolds)
{
    namespace cp = kv::core::pictures;
    // An earlier copy is removed first, since QFile::copy does not overwrite an existing file.
    const auto copyAs = [this](const char* picture, const QString& name, const QString& dir) {
        QFile::remove(dir + name);
        EXPECT_TRUE(QFile::copy(input + QLatin1String(picture), dir + name));
        return dir + name;
    };
    // Every writer captures this by reference. The outer loop sets it before the writers run.
    QString source; // the name of the source file
    const struct
    {
        const char* what;
        std::function<QString()> write; // the name written, read back from the row
    } writers[] = {
        {"import, copied as it is",
         [&] {
             QString id;
             return adding().ImportImageFile(copyAs("dahlia72.jpg", source, input), nullptr, 0, 0, &id)
                        ? column(id, "IMAGEPATH")
                        : QString();
         }},
        {"import, converted",
         [&] {
             QString id;
             return adding().ImportImageFile(copyAs("dahlia.jpg", source, input), nullptr, 0, 0, &id)
                        ? column(id, "IMAGEPATH")
                        : QString();
         }},
        {"kept original of an import",
         [&] {
             reg->writeBool(kv::keys::KeepOriginal.name(), true);
             QString id;
             return adding().ImportImageFile(copyAs("iris.jpg", source, input), nullptr, 0, 0, &id)
                        ? column(id, "IMAGEPATHORIG")
                        : QString();
         }},
        {"rebuild from the picture folder",
         [&] {
             // The source goes straight into the picture folder, and Rebuild must make exactly one
             // row for it. That row is then the only one in the table.
             copyAs("dahlia72.jpg", source, folder);
             kv::HeadlessProgress progress;
             EXPECT_EQ(adding().Rebuild(0, progress), 1);
             return conn.scalar(QStringLiteral("SELECT FIRST 1 TRIM(IMAGEPATH) FROM IMAGES")).toString();
         }},
        {"Beelden postbus of the archive",
         [&] {
             copyAs("dahlia.jpg", source, postbox);
             return archivePostbox();
         }},
        {"Vervang", [&] {
             // The row is added before the refresh, so locate can find logo_1 in the dataset.
             imageRow(QStringLiteral("logo_1"), 1, 12, QStringLiteral("logo_merk.png"));
             copyAs("vervanger.jpg", source, input);
             kv::db::Dataset& images = mod->tbImages();
             mod->tbImages().refresh();
             if (!images.locate({QStringLiteral("IMAGEID")}, {QStringLiteral("logo_1")}))
                 return QString();
             return adding().ReplaceCurrentFile(input + source, nullptr) ? column(QStringLiteral("logo_1"), "IMAGEPATH")
                                                                         : QString();
         }},
        {"capture", [&] { return capture("IMAGEPATH"); }},
        {"fetch from the bank",
         [&] {
             bankLineNl7();
             fetch();
             return column(QStringLiteral("NL7"), "IMAGEPATH");
         }},
    };
    const struct
    {
        QString name;
        // copied is the exact name expected from the two writers that keep the source's name.
        QString copied; // what an import copied as it is names its file
    } names[] = {
        {QStringLiteral("Łąka kas 3.jpg"), QStringLiteral("laka kas 3.jpg")},
        {QStringLiteral("Róża ✿ 日本.jpg"), QStringLiteral("róza _ __.jpg")},
    };
    for (const auto& n : names) {
        source = n.name;
        for (const auto& writer : writers) {
            SCOPED_TRACE(std::string(writer.what) + ", " + n.name.toStdString());
            clearArchive();
            const QString written = writer.write();
            EXPECT_TRUE(dialogs.texts(Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
            ASSERT_FALSE(written.isEmpty()) << "nothing written";
            // The written name must pass the storable check, so the row can hold it as it is.
            EXPECT_TRUE(cp::PictureFileNameStorable(written)) << written.toStdString();
            // The resolved file's name must equal the row's value exactly, letter case included.
            const QFileInfo file(cp::ResolvePicturePath(folder, written));
            EXPECT_TRUE(file.isFile() && !file.isSymLink()) << written.toStdString();
            EXPECT_EQ(file.fileName(), written);
            // Only these two writers name the file after its source. The others choose names of
            // their own.
            if (QLatin1String(writer.what) == QLatin1String("import, copied as it is")
                || QLatin1String(writer.what) == QLatin1String("rebuild from the picture folder"))
                EXPECT_EQ(written, n.copied);
            expectEveryFileARows();
        }
    }
}

// A row names its own file only: a file whose name differs in letter case is another one, which it never
// shows, sends, dates or deletes.
TEST_F(FreeNameTest, ARowNamesOnlyItsOwnFile)
{
    // The query reads NL5's DATETAKEN straight from the database, so a null value shows the date
    // was cleared.
    const auto dateTaken = [this] {
        return conn.scalar(QStringLiteral("SELECT DATETAKEN FROM IMAGES WHERE IMAGEID = 'NL5'"));
    };
    const struct
    {
        const char* what;
        std::function<void()> use; // expects the row to find no file
    } callers[] = {
        {"the archive's thumbnail",
         [this] {
             QImage cell(QSize(160, 120), QImage::Format_RGB32);
             cell.fill(Qt::black);
             QPainter painter(&cell);
             pic::DrawImageCell(painter, cell.rect(), folder, QStringLiteral("nl5.jpg"), QImage(), {});
             painter.end();
             // A fixed corner colour is expected in the 160x120 cell. Any other colour there is
             // reported as a drawn picture.
             EXPECT_EQ(cell.pixel(150, 110), qRgb(213, 228, 242)) << "a picture was drawn";
         }},
        {"a note's picture cell",
         [this] {
             kv::supplynotes::PictureCellInput in;
             in.imageId = QStringLiteral("NL5");
             kv::supplynotes::PictureRowInfo row;
             row.imageId = QStringLiteral("NL5");
             row.imagePath = QStringLiteral("nl5.jpg");
             in.row = row;
             in.picturesFolder = folder;
             EXPECT_EQ(kv::supplynotes::LayoutPictureCell(in, QRect(0, 0, 160, 120), QFont()).kind,
                       kv::supplynotes::PictureCellLayout::Kind::FileMissing);
         }},
        {"the date taken",
         [this, &dateTaken] {
             kv::db::Dataset& images = mod->tbImages();
             images.refresh();
             ASSERT_TRUE(images.locate({QStringLiteral("IMAGEID")}, {QStringLiteral("NL5")}));
             // The row starts with a date. Since the row finds no file, SetImageDateTaken must
             // leave it null.
             ASSERT_FALSE(dateTaken().isNull());
             pic::PictureOperationsService(*store, *mod).SetImageDateTaken(true);
             EXPECT_TRUE(dateTaken().isNull());
         }},
        {"sending to the bank",
         [this] {
             kv::pictures::BeeldSender sender(sendEnvironment(), 0);
             sender.setImageIds({QStringLiteral("NL5")});
             sender.addLine = [this](const QString& l) { memo << l; };
             sender.SendImages();
             // The sender must report nl5.jpg as not found rather than send NL5.JPG.
             EXPECT_TRUE(memo.contains(QStringLiteral("Kan beeldbestand \"nl5.jpg\" niet verzenden, bestand niet gevonden")))
                 << memo.join(u'|').toStdString();
         }},
        {"deleting the row",
         [this] {
             const QString f = folder;
             // The row itself is deleted, while the byte check after each caller shows NL5.JPG was
             // not removed with it.
             EXPECT_EQ(pic::ArchiveStore(conn, [f] { return f; }).deleteImages({QStringLiteral("NL5")}).deleted.size(), 1);
         }},
    };
    for (const auto& caller : callers) {
        SCOPED_TRACE(caller.what);
        clearArchive();
        // The row's file is renamed to capitals, so the only file left differs from the row's name
        // in letter case alone.
        waiting(QStringLiteral("NL5"), 0);
        ASSERT_TRUE(QFile::rename(folder + QStringLiteral("nl5.jpg"), folder + QStringLiteral("NL5.JPG")));
        const QByteArray other = bytesOf(folder + QStringLiteral("NL5.JPG"));
        caller.use();
        // Every caller must leave the differently cased file's bytes as they were.
        EXPECT_EQ(bytesOf(folder + QStringLiteral("NL5.JPG")), other);
    }
}

} // namespace
