/*
 * Tests the Dialogs interface as used without real windows. ScriptedDialogs answers from a queue
 * of expected questions and records every text shown, UnattendedDialogs answers by a fixed policy,
 * and the numbered message texts come with a Delphi-style format function. deleteList is a sample
 * flow run through Dialogs: a yes/no question, an input box, then an information message.
 * ScriptedDialogs makes itself Dialogs::current() while it lives, and hands back the previous
 * instance when destroyed.
 */
#include "platform/dialogs.h"
#include "platform/messagetexts.h"
#include "platform/progress.h"
#include "tests/support/scripteddialogs.h"

#include <QLocale>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using kv::test::ScriptedDialogs;
using namespace kv::ui;

namespace {

// A small flow as the program's windows have them: ask, then report.
bool deleteList(Dialogs& dialogs, const QString& name)
{
    // Returns false at once unless the answer is Yes. The No default is passed on to whichever
    // Dialogs answers.
    if (!dialogs.yesNo(QStringLiteral("Lijst \"%1\" verwijderen?").arg(name), Button::No))
        return false;
    const auto why = dialogs.inputBox(QString(), QStringLiteral("Reden:"), QString());
    // A cancelled input box still reports, so both paths end with exactly one information message.
    if (!why) {
        dialogs.information(QStringLiteral("Niet verwijderd."));
        return false;
    }
    dialogs.information(QStringLiteral("Verwijderd: ") + *why);
    return true;
}

} // namespace

TEST(ScriptedDialogs, AnswersFromTheScriptAndRecordsEveryText)
{
    ScriptedDialogs dialogs;
    // Expectations are consumed in order. The yes/no question must offer exactly Yes|No and
    // contain "verwijderen", and the input prompt must contain "Reden", which gets "oud".
    dialogs.expect(Button::Yes | Button::No, Button::Yes, QStringLiteral("verwijderen"))
        .expectInput(QStringLiteral("oud"), QStringLiteral("Reden"));
    // Goes through Dialogs::current() rather than the local object, which shows the scripted
    // instance is installed for the whole program.
    EXPECT_TRUE(deleteList(Dialogs::current(), QStringLiteral("Week 12")));
    EXPECT_EQ(dialogs.pending(), 0);
    EXPECT_EQ(dialogs.texts(Icon::Information), QStringList(QStringLiteral("Verwijderd: oud")));
    // Three records: the question, the input box and the information message.
    EXPECT_EQ(dialogs.shown().size(), 3);

    // Comes before the second flow, so the checks that follow see only that flow's texts.
    dialogs.clear();
    dialogs.expect(Button::Yes | Button::No, Button::Yes).expectInput(std::nullopt);
    EXPECT_FALSE(deleteList(dialogs, QStringLiteral("Week 13")));
    EXPECT_TRUE(dialogs.anyContains(QStringLiteral("Niet verwijderd.")));
}

TEST(ScriptedDialogs, FailsOnUnexpectedOrUnansweredQuestions)
{
    // Each block must raise a nonfatal failure whose message holds the given words. The four
    // causes are a question with no script, an answer never asked for, a question whose buttons
    // differ from the script's, and a text that lacks the expected part.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedDialogs dialogs;
            deleteList(dialogs, QStringLiteral("x"));
        },
        "Unexpected question");
    // The "never asked for" failure is raised when the object is destroyed at the end of the
    // block.
    EXPECT_NONFATAL_FAILURE({ ScriptedDialogs dialogs; dialogs.expect(Button::Ok | Button::Cancel, Button::Ok); },
                            "never asked for");
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedDialogs dialogs;
            dialogs.expect(Button::Yes | Button::No | Button::Cancel, Button::Yes);
            dialogs.yesNo(QStringLiteral("Doorgaan?"));
        },
        "expected");
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedDialogs dialogs;
            dialogs.expect(Button::Yes | Button::No, Button::Yes, QStringLiteral("Opslaan"));
            dialogs.yesNo(QStringLiteral("Doorgaan?"));
        },
        "lacks");
}

TEST(ScriptedDialogs, RestoresThePreviousInstance)
{
    // Instances nest: each destructor brings back the one installed before it, down to whatever
    // was there before the test.
    Dialogs* before = Dialogs::installed();
    {
        ScriptedDialogs outer;
        {
            ScriptedDialogs inner;
            EXPECT_EQ(&Dialogs::current(), &inner);
        }
        EXPECT_EQ(&Dialogs::current(), &outer);
    }
    EXPECT_EQ(Dialogs::installed(), before);
}

TEST(UnattendedDialogs, AnswersWithoutABox)
{
    // The default policy declines. Questions answer false or Cancel, and the input box gives
    // nothing.
    UnattendedDialogs decline;
    EXPECT_FALSE(decline.confirm(QStringLiteral("Backup maken?")));
    EXPECT_EQ(decline.yesNoCancel(QStringLiteral("Opslaan?")), Button::Cancel);
    EXPECT_FALSE(decline.yesNo(QStringLiteral("Opslaan?")));
    EXPECT_EQ(decline.inputBox({}, QStringLiteral("Naam"), QStringLiteral("x")), std::nullopt);

    // The DefaultButton policy returns the default passed in; with none passed, ask with Ok|Cancel
    // answers Ok.
    UnattendedDialogs defaults(UnattendedDialogs::Policy::DefaultButton);
    EXPECT_TRUE(defaults.yesNo(QStringLiteral("Opslaan?")));
    EXPECT_EQ(defaults.yesNoIgnore(QStringLiteral("?"), Button::Ignore), Button::Ignore);
    EXPECT_EQ(defaults.ask(Icon::Error, Button::Ok | Button::Cancel, QStringLiteral("Error DB 3")), Button::Ok);

    auto progress = decline.createProgress(QStringLiteral("Backup"));
    EXPECT_EQ(progress->caption(), QStringLiteral("Backup"));
    // step returns true once the progress is cancelled. The position still adds up across the
    // cancel: 10 + 10 = 20.
    EXPECT_FALSE(progress->step(10));
    progress->cancel();
    EXPECT_TRUE(progress->step(10));
    EXPECT_EQ(progress->position(), 20);
}

TEST(MessageTexts, NumberedTextsStartWithTheirAreaAndNumber)
{
    // The arguments fill the text's placeholders, so no '%' may remain in the result.
    const QString db1 = kv::texts::text("DB", 1, {QStringLiteral("Kolvanta EAB"), QStringLiteral("Kolvanta EAB"),
                                                  QStringLiteral("I/O error")});
    EXPECT_TRUE(db1.startsWith(QStringLiteral("Error DB 1\r\nDe Kolvanta EAB database of een tabel"))) << db1.toStdString();
    EXPECT_TRUE(db1.contains(QStringLiteral("De foutmelding = I/O error\r\n")));
    EXPECT_TRUE(db1.endsWith(QStringLiteral("Foutmelding naar Ostrevan e-mailen?")));
    EXPECT_FALSE(db1.contains(QLatin1Char('%')));
    EXPECT_TRUE(kv::texts::text("DB", 3).startsWith(QStringLiteral("Error DB 3\r\nDe %0:sdatabase")));
    // An unknown number and an unknown kind both give an empty string, not some fallback text.
    EXPECT_EQ(kv::texts::text("DB", 99), QString());
    EXPECT_EQ(kv::texts::text("DB", 1, "Warning"), QString());
}

TEST(MessageTexts, FormatFollowsDelphiRules)
{
    // Saves the default locale and restores it at the end, because format reads it. The Dutch
    // locale set here supplies the decimal comma and the dot between thousands.
    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
    struct Case
    {
        const char* pattern;
        QVariantList args;
        const char* expected;
    };
    // %1:s picks an argument by index, and the plain %s after %0:s goes on from index 1, which
    // gives b-a-b. A type mismatch or a missing argument leaves the specifier as written. %* takes
    // the width from the arguments, and %.3d pads with zeros to three digits.
    const Case cases[] = {
        {"%s partij %d", {QStringLiteral("A12"), 3}, "A12 partij 3"},
        {"%1:s-%0:s-%s", {QStringLiteral("a"), QStringLiteral("b")}, "b-a-b"},
        {"[%5d|%-5d|%.3d]", {42, 42, 7}, "[   42|42   |007]"},
        {"%.2f / %f", {1.005, 2.5}, "1,00 / 2,50"},
        {"%n", {1234567.891}, "1.234.567,89"},
        {"%.0n", {1234.5}, "1.235"},
        {"%x %.4x", {255, 255}, "FF 00FF"},
        {"%.3s", {QStringLiteral("abcdef")}, "abc"},
        {"100%% %s", {QStringLiteral("klaar")}, "100% klaar"},
        {"%*d", {4, 7}, "   7"},
        {"%d", {QStringLiteral("x")}, "%d"},
        {"%s en %s", {QStringLiteral("een")}, "een en %s"},
        {"%e", {1234.5}, "1,23450000000000E+003"},
        {"eind %", {}, "eind %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kv::texts::format(QString::fromUtf8(c.pattern), c.args), QString::fromUtf8(c.expected)) << c.pattern;
    QLocale::setDefault(old);
}
