// The log window of long operations.

#include "core/ui/progressmemoform.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kv;

namespace {

TEST(ProgressMemoForm, RefusesToCloseWhileBusyAndGoesAfterDoorgaan)
{
    QPointer<core::TProgressMemoForm> form = new core::TProgressMemoForm;
    form->begin(QStringLiteral("Importeren codelijsten"), QStringLiteral("Even geduld..."));
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    form->addLine(QStringLiteral("florecompc2.txt: 1200 regels"));
    form->addLine(QStringLiteral("ec_land.udb: 250 regels"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Importeren codelijsten"));
    auto* cont = form->findChild<QPushButton*>(QStringLiteral("ContinueButton"));
    ASSERT_TRUE(cont);
    EXPECT_FALSE(cont->isEnabled());
    EXPECT_EQ(cont->text(), QStringLiteral("Doorgaan"));

    // The window's close button, Escape and a reject are all refused while busy.
    EXPECT_FALSE(form->close());
    QTest::keyClick(form, Qt::Key_Escape);
    form->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());

    form->finish();
    EXPECT_FALSE(form->busy());
    EXPECT_FALSE(form->findChild<QLabel*>(QStringLiteral("InfoLabel"))->isVisible());
    EXPECT_TRUE(cont->isEnabled());
    EXPECT_EQ(form->lines(), (QStringList{QStringLiteral("florecompc2.txt: 1200 regels"), QStringLiteral("ec_land.udb: 250 regels")}));
    // Its user waits for "Doorgaan"; closing frees the window.
    QTimer::singleShot(0, cont, [cont] { QTest::mouseClick(cont, Qt::LeftButton); });
    form->waitUntilClosed();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(form);
}

} // namespace
