// The program's modal windows on a real X server: each shows on the screen what it draws, its text and
// all. The test runs itself again as a child under the private Xvfb of scripts/test-servers.sh (the
// tests themselves run off screen) and reads the child's result; the child grabs the screen's own
// pixels, not Qt's drawing of the window.
#include "core/ui/splashform.h"
#include "platform/report/bandreport.h"
#include "platform/ui/gridtablereport.h"
#include "platform/ui/messagedialogs.h"
#include "platform/ui/reportpreview.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>

namespace {

bool isChild()
{
    return qEnvironmentVariableIsSet("KV_SCREEN_CHILD") && QGuiApplication::platformName() == QLatin1String("xcb");
}

// Whether the window shows on the screen what it draws itself: most pixels alike, and dark text on it.
// Waits for that (a window is painted some time after it is mapped), up to 15 s.
bool showsOnScreen(QWidget* window, QString& why)
{
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        QTest::qWait(50);
        if (!window->isVisible())
            continue;
        const QRect area = window->geometry();
        const QImage screen = QGuiApplication::primaryScreen()
                                  ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                                  .toImage()
                                  .convertToFormat(QImage::Format_RGB32);
        const QImage own = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (screen.size() != own.size()) {
            why = QStringLiteral("screen %1x%2, window %3x%4").arg(screen.width()).arg(screen.height()).arg(own.width()).arg(own.height());
            continue;
        }
        qint64 alike = 0;
        qint64 text = 0;
        for (int y = 0; y < own.height(); ++y) {
            const QRgb* s = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
            const QRgb* o = reinterpret_cast<const QRgb*>(own.constScanLine(y));
            for (int x = 0; x < own.width(); ++x) {
                alike += qAbs(qRed(s[x]) - qRed(o[x])) < 40 && qAbs(qGreen(s[x]) - qGreen(o[x])) < 40
                         && qAbs(qBlue(s[x]) - qBlue(o[x])) < 40;
                text += qGray(s[x]) < 96 && qGray(o[x]) < 96;
            }
        }
        const qint64 all = qint64(own.width()) * own.height();
        why = QStringLiteral("%1 of %2 pixels as drawn, %3 of text").arg(alike).arg(all).arg(text);
        if (alike >= all * 95 / 100 && text > 50)
            return true;
    }
    return false;
}

// Runs `check` on the next modal window of `className` once it shows, then closes it with `close`.
void whenModal(const char* className, std::function<void(QWidget*)> check, std::function<void(QWidget*)> close,
               int tries = 400)
{
    QTimer::singleShot(25, [=] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->inherits(className)) {
            if (tries > 0)
                whenModal(className, check, close, tries - 1);
            else
                ADD_FAILURE() << "no " << className;
            return;
        }
        check(w);
        close(w);
    });
}

void expectOnScreen(QWidget* w, const char* what)
{
    QString why;
    EXPECT_TRUE(showsOnScreen(w, why)) << what << ": " << why.toStdString();
}

} // namespace

// Under the X server: the question over the splash before the event loop runs, and the preview's file
// dialog, its unknown-type warning and the printer set-up.
TEST(ScreenWindowsChild, ModalWindowsPaintThemselves)
{
    if (!isChild())
        GTEST_SKIP() << "runs as the child of ScreenWindows.OnARealXServer";
    kv::ui::MessageDialogs dialogs;
    kv::ui::ScopedDialogs scoped(&dialogs);

    // As at a first start: the splash, a while without events, then the question over it.
    {
        kv::core::TSplashForm splash;
        splash.showNow();
        QTest::qSleep(1000);
        whenModal("QMessageBox", [](QWidget* w) { expectOnScreen(w, "the question over the splash"); },
                  [](QWidget* w) { static_cast<QMessageBox*>(w)->button(QMessageBox::Cancel)->click(); });
        EXPECT_FALSE(dialogs.confirm(QStringLiteral("Uw Kolvanta EAB database dient mogelijk\r\ngeupdate te worden.")));
        splash.close();
    }

    // The preview of a report, modal over the program, and the windows it opens.
    kv::report::BandReport r;
    r.reportTitle = QStringLiteral("Proef");
    r.detail = {10, [](kv::report::PageCanvas& c, const QRectF& mm, const kv::report::BandContext& ctx) {
                    c.text(mm, QStringLiteral("Roos %1").arg(ctx.row));
                }};
    bool done = false;
    QTimer::singleShot(0, [&] {
        whenModal("kv::ui::TJQPreviewForm", [&](QWidget* preview) {
            expectOnScreen(preview, "the preview");
            auto* save = preview->findChild<QToolButton*>(QStringLiteral("SaveReport"));
            whenModal("QFileDialog", [](QWidget* w) { expectOnScreen(w, "the export dialog"); },
                      [](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
            save->click();

            kv::ui::TJQPreviewForm::setFileChooser([](QWidget*, const QString&, const QStringList&) {
                return std::make_optional(std::make_pair(QStringLiteral("/tmp/rapport.doc"), 0));
            });
            whenModal("QMessageBox", [](QWidget* w) { expectOnScreen(w, "the unknown type warning"); },
                      [](QWidget* w) { static_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click(); });
            save->click();
            kv::ui::TJQPreviewForm::setFileChooser({});

            whenModal("QPrintDialog", [](QWidget* w) { expectOnScreen(w, "the printer set-up"); },
                      [](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
            preview->findChild<QToolButton*>(QStringLiteral("PrintSetup"))->click();
            done = true;
        },
                  [](QWidget* preview) { preview->close(); });
    });
    kv::ui::showPreviewModal(r.prepare(60), nullptr);
    EXPECT_TRUE(done);
}

TEST(ScreenWindows, OnARealXServer)
{
    if (isChild())
        GTEST_SKIP() << "the child itself";
    const QString display = qEnvironmentVariable("KV_TEST_DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "no test X server (scripts/test-servers.sh)";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("KV_SCREEN_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ScreenWindowsChild.*")});
    ASSERT_TRUE(child.waitForFinished(180000));
    const QString log = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << log.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[  PASSED  ] 1 test"))) << log.toStdString();
}
