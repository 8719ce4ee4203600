// A note's OK with the real upload window: its picture reaches the fake picture bank over HTTPS and is
// booked as sent.

#include "core/settings/picturekeys.h"
#include "pictures/picturesettings.h"
#include "pictures/ui/beeldsendform.h"
#include "platform/settings/appsettings.h"
#include "supplynotes/ui/picturespage.h"
#include "tests/supplynotes/pictures_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTest>
#include <QUuid>

namespace kv::test {
namespace {

using supplynotes::ProcessPicturesOnOk;

TEST_F(PicturesTest, onOkThePictureReachesTheBank)
{
    // The picture bank is an external fake reached through these variables, so without them the
    // test is skipped rather than failed.
    if (qEnvironmentVariableIsEmpty("KV_TEST_BANK_HOST"))
        GTEST_SKIP() << "KV_TEST_BANK_HOST is not set: no picture-bank fake";
    settings::AppSettings app(
        settings::SettingsRoots{m_dir.filePath(QStringLiteral("config")), m_dir.filePath(QStringLiteral("machine"))});
    app.setUp();
    // A fresh user name on each run, "n" plus 12 UUID characters, keeps this run's scenario and
    // log files apart from those of other runs.
    const QString user = QStringLiteral("n") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    const QString bankDir = qEnvironmentVariable("KV_TEST_BANK_DIR") + u'/';
    QFile scenario(bankDir + user + QStringLiteral(".json"));
    ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
    // The scenario file tells the fake bank which password this user logs in with; the same value
    // is stored encrypted in the settings below so the login matches.
    scenario.write(QJsonDocument(QJsonObject{{QStringLiteral("password"), QStringLiteral("geheim")}}).toJson());
    scenario.close();
    app.Reg().writeString(kv::keys::BeeldUNNLD.name(), user);
    app.writeEncryptedSetting(QStringLiteral("geheim"), kv::keys::BeeldPWNLD.name());
    app.Reg().write(keys::BeeldbankHostFH, qEnvironmentVariable("KV_TEST_BANK_HOST"));
    app.Reg().write(keys::BeeldbankCAfile, qEnvironmentVariable("KV_TEST_SOAP_CA"));
    // Turns on automatic sending, so the upload happens during ProcessPicturesOnOk without a click
    // in the window.
    reg->writeInteger(QStringLiteral("EABautoSend"), 1);

    const QString folder = m_dir.filePath(QStringLiteral("beelden")) + u'/';
    ASSERT_TRUE(QDir().mkpath(folder));
    QImage picture(QSize(32, 24), QImage::Format_RGB32);
    picture.fill(Qt::magenta);
    ASSERT_TRUE(picture.save(folder + QStringLiteral("nl1.jpg")));
    // UPDATE OR INSERT with MATCHING gives auction 0's supplier 0 an EAN whether or not that row
    // already exists.
    conn.execute(QStringLiteral("UPDATE OR INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR, BEDREAN) "
                                "VALUES (0, 0, '8712345678901') MATCHING (JQVEILINGNR, AANVOERDERNR)"));
    addImage(QStringLiteral("NL1"), 100, {}, 0, QStringLiteral("nl1.jpg"));
    conn.execute(QStringLiteral("UPDATE IMAGES SET CATEGORYINDEX = 4, SUBJECTINDEX = 0, BEELDUSAGEINDEX = 0"));
    conn.commitRetaining();
    setPartijIds(1, QStringLiteral("NL1"));

    QPointer<kv::pictures::TBeeldSendForm> window;
    pics::PictureServicesFactory f;
    // The factory keeps a QPointer to the window it builds, so the later checks see null instead
    // of a dangling pointer once the window is deleted.
    f.createBeeldSendWindow = [&](QObject*) -> std::unique_ptr<pics::BeeldSendWindow> {
        kv::pictures::BeeldSendEnvironment env;
        env.connection = &conn;
        env.settings = &app;
        env.dialogs = &dialogs;
        env.picturesFolder = [folder] { return folder; };
        auto w = std::make_unique<kv::pictures::TBeeldSendForm>(env, 0);
        window = w.get();
        return w;
    };
    pics::setPictureServices(f);

    mod->tbEditAVbrieven().edit();
    // Clearing STATUS means the picture position checked below can only have been written by
    // ProcessPicturesOnOk.
    mod->tbEditAVbrieven().fieldByName(QStringLiteral("STATUS")).setValue(QString());
    EXPECT_TRUE(ProcessPicturesOnOk(host)) << dialogs.allTexts().join(u'\n').toStdString();
    EXPECT_TRUE(dialogs.allTexts().isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();

    QFile log(bankDir + user + QStringLiteral(".log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The fake bank logs each request in a per-user file, so the upload is checked there rather
    // than through the window.
    EXPECT_TRUE(log.readAll().contains("FloraHolland PutImage 1"));
    // The image is booked as sent: status 2, with an upload count of 1.
    EXPECT_EQ(imageValue(QStringLiteral("NL1"), QStringLiteral("STATUSNLD")).toInt(), 2);
    EXPECT_EQ(imageValue(QStringLiteral("NL1"), QStringLiteral("UPLOADCOUNTFH")).toInt(), 1);
    EXPECT_EQ(picturePosition(), u'3');

    // The window stays a second after an automatic send.
    ASSERT_TRUE(window);
    const QString shots = qEnvironmentVariable("KV_TEST_SHOTS");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        window->grab().save(shots + QStringLiteral("/note-ok-upload.png"));
    }
    // Waits at most 100 × 100 ms = 10 s for the window to hide or be deleted.
    for (int i = 0; i < 100 && window && window->isVisible(); ++i)
        QTest::qWait(100);
    EXPECT_TRUE(!window || !window->isVisible());
}

} // namespace
} // namespace kv::test
