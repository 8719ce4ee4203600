/*
 * Tests MessageDialogs, the interactive Dialogs that shows Qt message boxes, an input dialog and a
 * progress box. Each test arms a BoxProbe before the blocking call. Its zero-delay timer fires
 * inside the dialog's modal loop, records title, text and buttons, then clicks, closes or accepts
 * the box. The checks cover the returned choice and what was recorded: default and escape buttons,
 * CRLF turned into LF, long text moved under Details, and which window a question opens over.
 */
#include "platform/progress.h"
#include "platform/ui/messagedialogs.h"
#include "platform/ui/progressbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kv::ui;

namespace {

// Runs action on the modal box once it is up, and keeps what it showed.
struct BoxProbe
{
    // Filled from the modal widget when the timer fires. Buttons and defaultButton have their
    // mnemonic ampersands stripped, so they compare with plain labels. For a modal that is not a
    // QMessageBox, such as QInputDialog, only title is set.
    QString title;
    QString text;
    QStringList buttons;
    QString defaultButton;

    // Must be called before the blocking dialog call, because the single-shot timer can only run
    // once that call has entered its modal event loop.
    void whenShown(std::function<void(QWidget*)> action)
    {
        // Captures this, so the probe must stay alive until the dialog call returns. Each test
        // keeps it on the stack across the call.
        QTimer::singleShot(0, [this, action] {
            QWidget* modal = QApplication::activeModalWidget();
            // No modal widget yet: the timer re-arms itself and polls again on the next event-loop
            // turn until the box appears.
            if (!modal) {
                whenShown(action);
                return;
            }
            title = modal->windowTitle();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                text = box->text();
                for (QAbstractButton* b : box->buttons())
                    buttons.append(b->text().remove(QLatin1Char('&')));
                if (box->defaultButton())
                    defaultButton = box->defaultButton()->text().remove(QLatin1Char('&'));
            }
            action(modal);
        });
    }
};

} // namespace

TEST(MessageDialogs, ShowsTheButtonsAndReturnsTheOnePressed)
{
    MessageDialogs dialogs;
    BoxProbe probe;
    probe.whenShown([](QWidget* w) {
        auto* box = static_cast<QMessageBox*>(w);
        box->button(QMessageBox::No)->click();
    });
    // The CRLF in the text must show as a plain newline. Cancel is passed as default, and
    // yes/no/cancel gives three buttons.
    EXPECT_EQ(dialogs.yesNoCancel(QStringLiteral("Regel 1\r\nRegel 2"), Button::Cancel), Button::No);
    EXPECT_EQ(probe.title, QStringLiteral("Kolvanta EAB"));
    EXPECT_EQ(probe.text, QStringLiteral("Regel 1\nRegel 2"));
    EXPECT_EQ(probe.buttons.size(), 3);
    EXPECT_EQ(probe.defaultButton, QStringLiteral("Cancel"));

    // Closing the box without a choice answers with its escape button.
    BoxProbe closing;
    closing.whenShown([](QWidget* w) { w->close(); });
    // With NoButton given, the box's default is OK. Closing the box returns Cancel, its escape
    // button, and the title comes from the last argument.
    EXPECT_EQ(dialogs.ask(Icon::Error, Button::Ok | Button::Cancel, QStringLiteral("Error DB 3"), Button::NoButton,
                          QStringLiteral("Database")),
              Button::Cancel);
    EXPECT_EQ(closing.title, QStringLiteral("Database"));
    EXPECT_EQ(closing.defaultButton, QStringLiteral("OK"));

    // A step of a run offers yes to all; closing it cancels the run.
    BoxProbe all;
    all.whenShown([](QWidget* w) { static_cast<QMessageBox*>(w)->button(QMessageBox::YesToAll)->click(); });
    EXPECT_EQ(dialogs.yesNoCancelAll(QStringLiteral("Volgende pagina (2 van 3) printen?")), Button::YesToAll);
    // yesNoCancelAll shows one button more than yesNoCancel.
    EXPECT_EQ(all.buttons.size(), 4);
    BoxProbe closeAll;
    closeAll.whenShown([](QWidget* w) { w->close(); });
    EXPECT_EQ(dialogs.yesNoCancelAll(QStringLiteral("Volgende pagina (3 van 3) printen?")), Button::Cancel);
}

TEST(MessageDialogs, ABoxFitsTheScreenWithTheRestUnderDetails)
{
    MessageDialogs dialogs;
    // availableGeometry leaves out desktop panels, so the box must fit the usable area and not
    // just the whole screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QString lines;
    for (int i = 1; i <= 300; ++i)
        lines += QStringLiteral("Regel %1 van de melding\r\n").arg(i);
    QString fault = QStringLiteral("SOAP fout: ");
    // Grows the fault past 3.5 million characters, far over the 100000-character cap checked
    // below.
    while (fault.size() < 3'500'000)
        fault += QStringLiteral("de server gaf een heel lange foutmelding terug ");
    struct Case
    {
        const char* what;
        QString text;
        bool cut;
    };
    // The first case is short and shown whole. The others each overflow in a different way: one
    // long unbreakable word, many lines, or sheer size.
    const Case cases[] = {
        {"short", QStringLiteral("Fout bij openen database.\r\n\r\nMelding: bestand niet gevonden"), false},
        {"4000 characters without a blank", QString(4000, QLatin1Char('x')), true},
        {"300 lines", lines, true},
        {"3.5 MB fault string", fault, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QSize size;
        QString shown;
        QString details;
        QStringList detailButtons;
        BoxProbe probe;
        probe.whenShown([&](QWidget* w) {
            auto* box = static_cast<QMessageBox*>(w);
            size = box->frameGeometry().size();
            shown = box->text();
            details = box->detailedText();
            for (QPushButton* b : box->findChildren<QPushButton*>())
                if (b->text().startsWith(QLatin1String("Details")))
                    detailButtons << b->text();
            box->button(QMessageBox::Ok)->click();
        });
        dialogs.error(c.text);
        EXPECT_LE(size.height(), screen.height());
        EXPECT_LE(size.width(), screen.width());
        if (!c.cut) {
            EXPECT_EQ(shown, QStringLiteral("Fout bij openen database.\n\nMelding: bestand niet gevonden"));
            EXPECT_TRUE(details.isEmpty());
            EXPECT_TRUE(detailButtons.isEmpty());
            continue;
        }
        // For cut text the box keeps under 2000 characters and has exactly one Details button.
        EXPECT_LT(shown.size(), 2000);
        EXPECT_EQ(detailButtons, QStringList{QStringLiteral("Details")});
        // The whole text, as far as a box can hold it, under "Details".
        const QString normal = QString(c.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EXPECT_TRUE(normal.startsWith(details.left(1000)));
        // Details hold at least the whole normalised text or 100000 characters, whichever is less.
        // For the 3.5 MB fault that means at least 100000, with up to 100 characters of margin
        // allowed by the next check.
        EXPECT_GE(details.size(), std::min<qsizetype>(normal.size(), 100'000));
        EXPECT_LE(details.size(), 100'100);
    }
}

TEST(MessageDialogs, InputBoxGivesTheTextOrNothing)
{
    MessageDialogs dialogs;
    BoxProbe typed;
    typed.whenShown([](QWidget* w) {
        auto* input = static_cast<QInputDialog*>(w);
        input->findChild<QLineEdit*>()->setText(QStringLiteral("Lijst 7"));
        input->accept();
    });
    // Setting the line edit and accepting returns that text. The rejected call below returns
    // nullopt.
    EXPECT_EQ(dialogs.inputBox(QStringLiteral("Nieuwe lijst"), QStringLiteral("Naam:"), QStringLiteral("Lijst")),
              std::optional<QString>(QStringLiteral("Lijst 7")));
    EXPECT_EQ(typed.title, QStringLiteral("Nieuwe lijst"));

    BoxProbe cancelled;
    cancelled.whenShown([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(dialogs.inputBox({}, QStringLiteral("Naam:"), {}), std::nullopt);

    auto progress = dialogs.createProgress(QStringLiteral("Backup maken"));
    // dynamic_cast gives null unless createProgress built a TProgressBox, and the ASSERT then ends
    // the test before box is used.
    auto* box = dynamic_cast<TProgressBox*>(progress.get());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Backup maken"));
}

// A question asked while no window is active (the progress box before it just went; the window manager has not made
// another active yet) opens over the window the user worked in, not in a corner of the screen.
TEST(MessageDialogs, AQuestionWhileNoWindowIsActiveOpensOverTheWindowWorkedIn)
{
    MessageDialogs dialogs;
    QWidget work;
    work.setObjectName(QStringLiteral("work"));
    work.setGeometry(300, 200, 500, 400);
    work.show();
    work.activateWindow();
    QApplication::setActiveWindow(&work);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &work);
    // Runs twice, so a second progress box and question, coming after the first pair, must still
    // find the same owner.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        {
            auto progress = dialogs.createProgress(QStringLiteral("Wacht, verwijderen...."));
            progress->show();
            QApplication::processEvents();
            progress->hide();
        }
        // Clears the active window by hand to reproduce the gap just after the progress box hides.
        QApplication::setActiveWindow(nullptr);
        QApplication::processEvents();
        QWidget* owner = nullptr;
        BoxProbe probe;
        probe.whenShown([&owner](QWidget* w) {
            // The box's parent widget is the window it opened over.
            owner = w->parentWidget();
            static_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click();
        });
        EXPECT_TRUE(dialogs.yesNo(QStringLiteral("Weet u het zeker?")));
        EXPECT_EQ(owner, &work);
    }
}
