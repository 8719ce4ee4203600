// The pictures a new note takes from the postbox stay somewhere however its window closes: as rows of the
// archive with their files, or back in the postbox when the user takes them out of the archive again. The note
// editor of a new FloraHolland note on a real database, with the real postbox window and picture store.

#include "tests/supplynotes/avbriefform_fixture.h"

#include "core/services/pictureservices.h"
#include "core/settings/picturekeys.h"
#include "pictures/pictureoperations.h"
#include "pictures/picturestore.h"
#include "pictures/ui/imagessettingsform.h"
#include "pictures/ui/imagestransitform.h"
#include "core/settings/settingsrow.h"
#include "platform/settings/appsettings.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace kv;
using kv::ui::Button;
namespace pics = kv::core::pictures;

namespace {

// Name and content of each file of folder.
QMap<QString, QByteArray> filesIn(const QString& folder)
{
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        QFile f(QDir(folder).filePath(name));
        if (f.open(QIODevice::ReadOnly))
            files.insert(name, QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
    }
    return files;
}

class NotePicturesTest : public kv::test::AVBriefFormTest
{
protected:
    void SetUp() override
    {
        AVBriefFormTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        conn.execute(QStringLiteral("UPDATE SETTINGS SET IMAGENRPREFIX = 'NL', NEXTIMAGEIDNR = 100"));
        conn.execute(QStringLiteral("INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR, BEDREAN) "
                                    "VALUES (3, 12, '8712345678901')"));
        conn.commitRetaining();
        postbox = m_dir.filePath(QStringLiteral("postbus"));
        ASSERT_TRUE(QDir().mkpath(postbox));
        reg->writeString(keys::ImagesPostboxPath.name(), postbox);
        reg->writeInteger(keys::StdSubjectIndex.name(), 2);
        mod->OpenWorkDatasets();
        pictureFolder = mod->picturesFolder();

        kv::pictures::PictureStoreEnvironment env;
        env.connection = &conn;
        env.reg = reg.get();
        env.dialogs = &dialogs;
        const QString f = pictureFolder;
        env.picturesFolder = [f] { return f; };
        store = std::make_unique<kv::pictures::PictureStore>(std::move(env));
        operations = std::make_unique<kv::pictures::PictureOperationsService>(*store, *mod);
        pics::PictureServicesFactory services = saved;
        services.createImagesTransitWindow = [this](QObject*) {
            kv::pictures::PostboxEnvironment box;
            box.reg = reg.get();
            box.dialogs = &dialogs;
            box.keptFolders = {pictureFolder};
            box.awaitingStore = [this](const QString& file) { return mod->PictureSourceAwaitingStore(file); };
            return kv::pictures::makeImagesTransitWindow(std::move(box), nullptr);
        };
        kv::pictures::PictureOperationsService* ops = operations.get();
        services.operations = [ops]() -> pics::PictureOperations* { return ops; };
        pics::setPictureServices(services);
    }

    void TearDown() override
    {
        AVBriefFormTest::TearDown();
        pics::setPictureServices(saved);
    }

    // The picture settings window is the program's own, over this database and settings store.
    void useSettingsWindow()
    {
        app = std::make_unique<settings::AppSettings>(
            settings::SettingsRoots{m_dir.filePath(QStringLiteral("config")), m_dir.filePath(QStringLiteral("machine"))});
        app->setUp();
        class Window : public pics::ImagesSettingsWindow
        {
        public:
            explicit Window(std::unique_ptr<kv::pictures::TImagesSettingsForm> form) : m_form(std::move(form)) {}
            bool exec() override { return m_form->showModal() == 1; }

        private:
            std::unique_ptr<kv::pictures::TImagesSettingsForm> m_form;
        };
        pics::PictureServicesFactory services = pics::pictureServices();
        services.createImagesSettingsWindow = [this](QObject*) -> std::unique_ptr<pics::ImagesSettingsWindow> {
            kv::pictures::ImagesSettingsEnvironment env;
            env.connection = &conn;
            env.settings = app.get();
            env.dialogs = &dialogs;
            env.aflev = mod.get();
            env.folders.pictures = pictureFolder;
            env.folders.postbox = postbox;
            return std::make_unique<Window>(std::make_unique<kv::pictures::TImagesSettingsForm>(std::move(env)));
        };
        pics::setPictureServices(services);
    }

    // The picture settings window that opens next gets gln (when given) and is closed with OK.
    void answerSettingsWithOk(const QString& gln = {})
    {
        whenModalShows<kv::pictures::TImagesSettingsForm>([gln](kv::pictures::TImagesSettingsForm* window) {
            if (!gln.isEmpty()) {
                auto* edit = window->findChild<QLineEdit*>(QStringLiteral("BedrEANEdit"));
                ASSERT_TRUE(edit);
                edit->selectAll();
                QTest::keyClicks(edit, gln);
                emit edit->editingFinished();
            }
            window->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        });
    }

    void showTab(const QString& caption)
    {
        auto* tabs = form->findChild<QTabWidget*>(QStringLiteral("PageControl"));
        ASSERT_TRUE(tabs);
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == caption)
                tabs->setCurrentIndex(i);
    }

    // Three pictures arrive in the postbox once it is open; it closes with "Alles".
    void answerPostboxWithThreePictures()
    {
        QTimer::singleShot(0, [this] {
            auto* box = qobject_cast<kv::pictures::TImagesTransitForm*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            for (int i = 1; i <= 3; ++i) {
                QImage picture(QSize(320, 240), QImage::Format_RGB32);
                picture.fill(QColor(60 * i, 100, 50));
                ASSERT_TRUE(picture.save(QDir(postbox).filePath(QStringLiteral("foto%1.jpg").arg(i)), "JPEG"));
            }
            box->RefreshActionExecute();
            box->findChild<QPushButton*>(QStringLiteral("AllButton"))->click();
        });
    }

    // A new note with one partij whose pictures came from the postbox; the postbox as it was before.
    QMap<QString, QByteArray> noteWithPostboxPictures()
    {
        openNew(3);
        fillValid(3);
        mod->tbEditAVpartijen().post();
        showTab(QStringLiteral("Beelden"));
        answerPostboxWithThreePictures();
        form->findChild<QAction*>(QStringLiteral("Beeldenpostbus"))->trigger();
        QMap<QString, QByteArray> box;
        for (int i = 1; i <= 3; ++i) {
            // The same pictures as the window wrote.
            QImage picture(QSize(320, 240), QImage::Format_RGB32);
            picture.fill(QColor(60 * i, 100, 50));
            const QString scratch = m_dir.filePath(QStringLiteral("foto%1.jpg").arg(i));
            picture.save(scratch, "JPEG");
            QFile f(scratch);
            f.open(QIODevice::ReadOnly);
            box.insert(QStringLiteral("foto%1.jpg").arg(i), QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
        }
        return box;
    }

    // The picture rows as another attachment sees them: stored ones only.
    int storedRows()
    {
        auto other = connect();
        return other->scalar(QStringLiteral("SELECT COUNT(*) FROM IMAGES")).toInt();
    }

    // Every picture file of the picture folder is named by a stored row.
    void expectEveryPictureFileARows()
    {
        auto other = connect();
        for (const QString& name : QDir(pictureFolder).entryList(QDir::Files))
            EXPECT_EQ(other->scalar(QStringLiteral("SELECT COUNT(*) FROM IMAGES WHERE TRIM(IMAGEPATH) = :N OR "
                                                   "TRIM(IMAGEPATHORIG) = :N"),
                                    {{QStringLiteral("N"), name}})
                          .toInt(),
                      1)
                << name.toStdString() << " without a row";
    }

    const pics::PictureServicesFactory saved = pics::pictureServices();
    std::unique_ptr<settings::AppSettings> app;
    std::unique_ptr<kv::pictures::PictureStore> store;
    std::unique_ptr<kv::pictures::PictureOperationsService> operations;
    QString postbox;
    QString pictureFolder;
};

} // namespace

// "Annuleer" (or Escape, or the title bar's close) with No to removing the pictures from the archive keeps them
// there, rows and files, and only then do they leave the postbox; Yes takes them out of the archive and leaves
// them in the postbox. The note is gone either way; OK stores both.
TEST_F(NotePicturesTest, PicturesFromThePostboxStaySomewhereHoweverTheNoteCloses)
{
    const kv::ui::Buttons ync = kv::ui::Buttons(Button::Yes) | Button::No | Button::Cancel;
    const struct
    {
        const char* what;
        std::function<void()> close;
        bool kept;        // the rows and their files stand
        bool statusEmpty; // their send status was cleared
    } cases[] = {
        {"OK",
         [this] {
             dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, QStringLiteral("Het uploaden"));
             click("OKBtn");
         },
         true, false},
        {"Annuleer, Nee, Nee",
         [this, ync] {
             dialogs.expect(ync, Button::No, QStringLiteral("foto's uit fotodatabase verwijderen"));
             dialogs.expect(ync, Button::No, QStringLiteral("beeldbank postbus verwijderen"));
             click("CancelBtn");
         },
         true, false},
        {"Annuleer, Nee, Ja",
         [this, ync] {
             dialogs.expect(ync, Button::No, QStringLiteral("foto's uit fotodatabase verwijderen"));
             dialogs.expect(ync, Button::Yes, QStringLiteral("beeldbank postbus verwijderen"));
             click("CancelBtn");
         },
         true, true},
        {"Escape, Nee, Nee",
         [this, ync] {
             dialogs.expect(ync, Button::No, QStringLiteral("foto's uit fotodatabase verwijderen"));
             dialogs.expect(ync, Button::No, QStringLiteral("beeldbank postbus verwijderen"));
             QTest::keyClick(form.get(), Qt::Key_Escape);
         },
         true, false},
        {"the title bar's close, Nee, Nee",
         [this, ync] {
             dialogs.expect(ync, Button::No, QStringLiteral("foto's uit fotodatabase verwijderen"));
             dialogs.expect(ync, Button::No, QStringLiteral("beeldbank postbus verwijderen"));
             form->close();
         },
         true, false},
        {"Annuleer, Ja",
         [this, ync] {
             dialogs.expect(ync, Button::Yes, QStringLiteral("foto's uit fotodatabase verwijderen"));
             click("CancelBtn");
         },
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        conn.execute(QStringLiteral("DELETE FROM IMAGES"));
        conn.execute(QStringLiteral("DELETE FROM AVBRIEVEN"));
        conn.commitRetaining();
        for (const QString& dir : {postbox, pictureFolder})
            for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
                ASSERT_TRUE(QDir(dir).remove(name));
        dialogs.clear();
        if (form) {
            mod->setNoteWindow(nullptr);
            form.reset();
        }

        const QMap<QString, QByteArray> pictures = noteWithPostboxPictures();
        EXPECT_EQ(form->TakenImageIDs().size(), 3);
        c.close();
        EXPECT_FALSE(form->isVisible());
        endEdit();
        dialogs.verifyDone();

        const bool ok = QLatin1String(c.what) == QLatin1String("OK");
        EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")).toInt(), ok ? 1 : 0);
        EXPECT_EQ(storedRows(), c.kept ? 3 : 0);
        EXPECT_EQ(QDir(pictureFolder).entryList(QDir::Files).size(), c.kept ? 3 : 0);
        expectEveryPictureFileARows();
        if (c.kept) {
            EXPECT_TRUE(filesIn(postbox).isEmpty()) << filesIn(postbox).keys().join(u' ').toStdString();
            auto other = connect();
            EXPECT_EQ(other->scalar(QStringLiteral("SELECT COUNT(*) FROM IMAGES WHERE STATUSNLD IS NULL")).toInt(),
                      c.statusEmpty ? 3 : 0);
        } else {
            EXPECT_EQ(filesIn(postbox), pictures);
        }
    }
}

// A new note that is cancelled leaves nothing, also when a window opened from it stored its own things meanwhile:
// the picture settings (as they were, or with a new company GLN) or the delivery settings. Those stay stored.
TEST_F(NotePicturesTest, ACancelledNewNoteLeavesNothingWhateverItsSettingsWindowsStored)
{
    useSettingsWindow();
    conn.execute(QStringLiteral("UPDATE OR INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR) VALUES (0, 0) "
                                "MATCHING (JQVEILINGNR, AANVOERDERNR)"));
    conn.commitRetaining();
    showDeliverySettings = [this] {
        core::settingsrow::write(conn, {{QStringLiteral("BTWPERC"), 9.0}}, {});
        return true;
    };
    const struct
    {
        const char* what;
        std::function<void()> meanwhile;
        const char* stored; // a query that is 1 once the window stored its settings
    } cases[] = {
        {"Beeldveil instellingen, OK",
         [this] {
             showTab(QStringLiteral("Beelden"));
             answerSettingsWithOk();
             form->findChild<QAction*>(QStringLiteral("BeeldVeilSettingsAction"))->trigger();
         },
         "SELECT COUNT(*) FROM SETTINGS WHERE IMAGENRPREFIX = 'NL'"},
        {"Beeldveil instellingen with a new GLN, OK",
         [this] {
             showTab(QStringLiteral("Beelden"));
             answerSettingsWithOk(QStringLiteral("8712345000017"));
             click("InstBtn");
         },
         "SELECT COUNT(*) FROM AANVOERDERNRS WHERE JQVEILINGNR = 0 AND BEDREAN = 8712345000017"},
        {"Instellingen (delivery settings), OK",
         [this] {
             showTab(QStringLiteral("Partijen"));
             click("InstBtn");
         },
         "SELECT COUNT(*) FROM SETTINGS WHERE BTWPERC = 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (form) {
            mod->setNoteWindow(nullptr);
            form.reset();
        }
        dialogs.clear();
        openNew(3);
        fillValid(3);
        mod->tbEditAVpartijen().post();
        c.meanwhile();
        EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
        click("CancelBtn");
        endEdit();
        auto other = connect();
        EXPECT_EQ(other->scalar(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN")).toInt(), 0);
        EXPECT_EQ(other->scalar(QStringLiteral("SELECT COUNT(*) FROM AVPARTIJEN")).toInt(), 0);
        EXPECT_EQ(other->scalar(QLatin1String(c.stored)).toInt(), 1);
    }
}
