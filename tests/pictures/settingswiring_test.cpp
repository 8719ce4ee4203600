// The running program opens the picture settings: at the first start's question and from the settings menu.

#include "core/settings/generalkeys.h"
#include "core/settings/picturekeys.h"
#include "core/startup/startup.h"
#include "core/ui/application.h"
#include "core/ui/mainwindow.h"
#include "pictures/picturesettings.h"
#include "pictures/ui/beeldsendform.h"
#include "pictures/ui/pictureservicesinstall.h"
#include "platform/settings/appsettings.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/userfolders.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using kv::ui::Button;
namespace keys = kv::keys;

// Answers the settings window whenever it shows: first with changes and OK, then with Cancel.
class WindowAnswerer
{
public:
    WindowAnswerer()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start();
    }
    int shown = 0;
    int filterShown = -1; // the resampling filter the window showed
    bool nextOk = true;
    bool refused = false;
    QString screenshots;

private:
    void answer()
    {
        // Only once the window runs its own loop: not while it is still showing (its wait window lets
        // timers run before the loop starts).
        if (QThread::currentThread()->loopLevel() == 0)
            return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() != u"ImagesSettingsForm" || !w->isVisible())
                continue;
            ++shown;
            filterShown = w->findChild<QComboBox*>(keys::ResampleFilterIndex.name())->currentIndex();
            if (!screenshots.isEmpty()) {
                auto* pages = w->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
                for (int i = 0; pages && i < pages->count(); ++i) {
                    pages->setCurrentIndex(i);
                    QApplication::processEvents();
                    w->grab().save(QDir(screenshots).filePath(
                        QStringLiteral("beeldveilen-%1.png").arg(pages->tabText(i).toLower().replace(u' ', u'-'))));
                }
            }
            if (nextOk) {
                w->findChild<QCheckBox*>(keys::KeepOriginal.name())->setChecked(true);
                w->findChild<QComboBox*>(keys::ResampleFilterIndex.name())->setCurrentIndex(6);
                w->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
                if (w->isVisible()) {
                    // OK refused: leave, so that the test ends and says so.
                    refused = true;
                    w->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
                }
            } else {
                w->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
            }
        }
    }
    QTimer m_timer;
};

TEST(PictureSettingsWiring, TheFirstStartsQuestionAndTheMenuOpenTheWindow)
{
    kv::test::TempUserFolders folders;
    ASSERT_TRUE(folders.isValid());
    kv::test::ScriptedDialogs dialogs;
    dialogs.expectInput(QStringLiteral("Seizoen"), QStringLiteral("aanvoerbrievenlijst"));
    dialogs.expect(Button::Yes | Button::No | Button::Ignore, Button::Yes, QStringLiteral("beeldveilen"));

    std::unique_ptr<kv::pictures::PictureServices> services;
    WindowAnswerer answerer;
    kv::core::Application program(dialogs);
    kv::pictures::attachPictureServices(program, services);
    ASSERT_TRUE(program.start()) << dialogs.allTexts().join(u'\n').toStdString();
    dialogs.verifyDone();
    ASSERT_TRUE(services);

    // "Ja" opened the window; its OK stored the settings and marks the question answered.
    EXPECT_EQ(answerer.shown, 1);
    ASSERT_FALSE(answerer.refused) << dialogs.allTexts().join(u'\n').toStdString();
    kv::settings::TYqRegistry& reg = program.startup().settings()->Reg();
    EXPECT_EQ(reg.readInteger(keys::SettingsSet_QO.name(), 0), 1);
    EXPECT_TRUE(reg.readBool(keys::KeepOriginal.name(), false));
    EXPECT_EQ(reg.readInteger(keys::ResampleFilterIndex.name(), -1), 6);

    // "&Beeldveilen" in the settings menu opens it again, showing what was stored; Cancel changes nothing.
    auto* item = program.mainWindow()->findChild<QAction*>(QStringLiteral("BeeldInstellingenItem"));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isVisible());
    EXPECT_TRUE(item->isEnabled());
    EXPECT_EQ(item->text(), QStringLiteral("&Beeldveilen"));
    answerer.nextOk = false;
    answerer.screenshots = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    item->trigger();
    EXPECT_EQ(answerer.shown, 2);
    EXPECT_EQ(answerer.filterShown, 6);
    EXPECT_EQ(reg.readInteger(keys::ResampleFilterIndex.name(), -1), 6);

    // The note editor's OK gets the upload window of the picture layer.
    const auto& factory = kv::core::pictures::pictureServices();
    ASSERT_TRUE(factory.createBeeldSendWindow);
    std::unique_ptr<kv::core::pictures::BeeldSendWindow> upload = factory.createBeeldSendWindow(nullptr);
    EXPECT_TRUE(dynamic_cast<kv::pictures::TBeeldSendForm*>(upload.get()));
    upload.reset();
    program.shutdown();
    EXPECT_TRUE(dialogs.texts(kv::ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'\n').toStdString();
}

} // namespace
