/*
 * Shows the splash form and checks several things: that its window is frameless, that it is
 * centred on the primary screen's available area within 2 pixels, that its two label texts appear
 * in order, that the message label uses a bold italic navy font, and that its drawn background
 * reaches the corner.
 */
#include "core/ui/splashform.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>

#include <gtest/gtest.h>

using kv::core::TSplashForm;

TEST(StartupSplash, showsCentredBorderlessWithItsTextsAtOnce)
{
    TSplashForm splash;
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    splash.showNow();
    EXPECT_TRUE(splash.isVisible());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((splash.frameGeometry().center() - screen.center()).manhattanLength(), 2);

    QStringList texts;
    for (const QLabel* label : splash.findChildren<QLabel*>())
        texts << label->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Moment.... bezig met opstarten Kolvanta EAB"),
                                  QStringLiteral("Ostrevan      Software voor de Sierteelt")}));
    const QLabel* message = splash.findChild<QLabel*>(QStringLiteral("MessageLabel"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->font().bold());
    EXPECT_TRUE(message->font().italic());
    EXPECT_EQ(message->palette().color(QPalette::WindowText), QColor(0, 0, 128));

    // The drawn background fills the window: no blank corner.
    const QImage image = splash.grab().toImage();
    // A pixel 5 in from the corner that matches neither white nor the window's palette colour
    // means the background image covers it.
    EXPECT_NE(image.pixelColor(5, 5), QColor(Qt::white));
    EXPECT_NE(image.pixelColor(5, 5), splash.palette().color(QPalette::Window));
    splash.close();
}
