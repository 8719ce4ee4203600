/*
 * Checks the EDIFACT segment helpers against fixed inputs. FindSegment is tested for its line
 * search with optional contents and stop tags, and GetSegmentElement for picking elements and
 * components through release characters. DecodeDTM is tested on its date and time formats and on
 * how it reports failures, and the last tests cover splitting and trimming raw text into one
 * segment per line. Dialogs are captured by ScriptedDialogs, so an error box is recorded and
 * compared, not shown. The SegmentBody test links the helpers: a segment read with or without its
 * terminator must give the same elements and dates.
 */
#include "messaging/edifactsegments.h"

#include "tests/support/scripteddialogs.h"

#include <gtest/gtest.h>

using namespace kv::messaging;
using kv::test::ScriptedDialogs;
namespace ui = kv::ui;

namespace {

const QStringList kMessage = {
    QStringLiteral("UNB+UNOA:3+8713783000000:14+8712345000000:14+121212:1200+REF1'"),
    QStringLiteral("UNH+1+APERAK:D:96A:UN'"),
    QStringLiteral("BGM+231'"),
    QStringLiteral("DTM+137:201212121200:203'"),
    QStringLiteral("RFF+ACL:123'"),
    QStringLiteral("UNT+5+1'"),
    QStringLiteral("UNH+2+APERAK:D:96A:UN'"),
    QStringLiteral("RFF+ACL:456'"),
    QStringLiteral("UNT+3+2'"),
    QStringLiteral("UNZ+2+REF1'"),
};

TEST(FindSegment, FindsByTagContentsAndStopsAtStopTags)
{
    EXPECT_EQ(FindSegment(kMessage, 0, QStringLiteral("UNB"), std::nullopt, QStringLiteral("UNH")), 0);
    EXPECT_EQ(FindSegment(kMessage, 1, QStringLiteral("RFF"), QStringLiteral("ACL"), QStringLiteral("UNT")), 4);
    // Bounded by the end of the first message.
    EXPECT_EQ(FindSegment(kMessage, 1, QStringLiteral("RFF"), QStringLiteral("456"), QStringLiteral("UNT")), -1);
    // Without a stop tag the search runs on into the second message. The contents need not start
    // the data: "456" matches RFF+ACL:456.
    EXPECT_EQ(FindSegment(kMessage, 1, QStringLiteral("RFF"), QStringLiteral("456")), 7);
    // The start line is never a stop line.
    EXPECT_EQ(FindSegment(kMessage, 6, QStringLiteral("RFF"), std::nullopt, QStringLiteral("UNH")), 7);
    // Found on the start line, with contents, although a stop tag follows.
    EXPECT_EQ(FindSegment(kMessage, 4, QStringLiteral("RFF"), QStringLiteral("ACL"), QStringLiteral("UNT")), 4);
    // The second stop tag.
    EXPECT_EQ(FindSegment(kMessage, 1, QStringLiteral("UNZ"), std::nullopt, QStringLiteral("XXX"), QStringLiteral("UNT")), -1);
    // Case-sensitive tags and contents; a tag longer than three never matches; start past the end.
    EXPECT_EQ(FindSegment(kMessage, 0, QStringLiteral("rff")), -1);
    // Contents are compared case-sensitively too, so "acl" misses both RFF lines.
    EXPECT_EQ(FindSegment(kMessage, 0, QStringLiteral("RFF"), QStringLiteral("acl")), -1);
    // The tag is compared as a whole tag, so the extra "+" leaves no line that can match.
    EXPECT_EQ(FindSegment(kMessage, 0, QStringLiteral("RFF+")), -1);
    // Index 10 equals the list's size, so there is nothing to search.
    EXPECT_EQ(FindSegment(kMessage, 10, QStringLiteral("UNZ")), -1);
    // A line as short as its tag still matches; the segment needs no separator after it.
    EXPECT_EQ(FindSegment({QStringLiteral("UN")}, 0, QStringLiteral("UN")), 0);
}

TEST(GetSegmentElement, ElementsAndComponentsAsDocumented)
{
    // Component -1 asks for the whole element, and element 0 is the tag. "-" marks an absent
    // element or component, unlike a present but empty one: in "BGM++9'" element 1 is "" and its
    // component 0 is "-".
    struct Case
    {
        const char* segment;
        int element;
        int component;
        const char* expected;
    } cases[] = {
        {"NAD+BY+1234::9'", 0, -1, "NAD"},
        {"NAD+BY+1234::9'", 2, -1, "1234::9"},
        {"NAD+BY+1234::9'", 2, 0, "1234"},
        {"NAD+BY+1234::9'", 2, 1, "-"},
        {"NAD+BY+1234::9'", 2, 2, "9"},
        {"NAD+BY+1234::9'", 2, 3, "-"},
        {"NAD+BY+1234::9'", 3, -1, "-"},
        {"RFF+ACL'", 1, 0, "ACL"},
        {"UNT+12+1", 5, -1, "-"},
        {"BGM+231'", 1, -1, "231"},
        {"BGM++9'", 1, -1, ""},
        {"BGM++9'", 1, 0, "-"},
        // Only one terminator is taken off; what follows it stays.
        {"BGM+231'' ", 1, -1, "231'' "},
        {"BGM+231''", 1, -1, "231'"},
        // The release character: "?+", "?:" and "?'" are plain characters, "??" a question mark.
        {"FTX+AAI+++AUTO?'S OK?+?: JA'", 4, -1, "AUTO'S OK+: JA"},
        {"FTX+AAI+++A?:B:C'", 4, 0, "A:B"},
        {"FTX+AAI+++A?:B:C'", 4, 1, "C"},
        {"FTX+AAI+++WAT?" "?'", 4, -1, "WAT?"},
        {"FTX+AAI+++EIND?'", 4, -1, "EIND'"},
    };
    // SCOPED_TRACE names the segment, so a failing row can be told apart from the others.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segment);
        EXPECT_EQ(GetSegmentElement(QString::fromLatin1(c.segment), c.element, c.component),
                  QString::fromLatin1(c.expected));
    }
}

TEST(GetSegmentElement, EmptySegmentSaysSoAndGivesAbsent)
{
    // Created first, so the error box raised below is recorded here.
    ScriptedDialogs dialogs;
    QString value = QStringLiteral("x");
    // The overload with an out-parameter is given an empty segment. It overwrites the "x" with the
    // absent marker and shows one error box that has only OK.
    GetSegmentElement(QString(), 1, 0, value);
    EXPECT_EQ(value, QStringLiteral("-"));
    ASSERT_EQ(dialogs.texts(ui::Icon::Error), QStringList{QStringLiteral("Empty Segment string")});
    EXPECT_EQ(dialogs.shown().first().buttons, ui::Buttons(ui::Button::Ok));
}

TEST(DecodeDTM, TheThreeFormats)
{
    // The fallbacks dd and dt show which half a format leaves alone.
    const QDate dd(2000, 1, 1);
    const QTime dt(1, 2, 3);
    QDate date;
    QTime time;
    // Format 203 gives date and time to the minute: "201212121230" becomes 2012-12-12 12:30:00,
    // with seconds at zero.
    EXPECT_TRUE(DecodeDTM(QStringLiteral("DTM+137:201212121230:203'"), QStringLiteral("x"), date, dd, dt, time, true));
    EXPECT_EQ(date, QDate(2012, 12, 12));
    EXPECT_EQ(time, QTime(12, 30, 0));

    // Format 102 is date only, so the time takes the fallback dt. The leap day of 2024 is
    // accepted.
    EXPECT_TRUE(DecodeDTM(QStringLiteral("DTM+2:20240229:102'"), QStringLiteral("x"), date, dd, dt, time, true));
    EXPECT_EQ(date, QDate(2024, 2, 29));
    EXPECT_EQ(time, dt);

    // Format 402 is time only, "235959" as hh mm ss, so the date takes the fallback dd.
    EXPECT_TRUE(DecodeDTM(QStringLiteral("DTM+2:235959:402'"), QStringLiteral("x"), date, dd, dt, time, true));
    EXPECT_EQ(date, dd);
    EXPECT_EQ(time, QTime(23, 59, 59));

    // Another format code changes nothing and still succeeds.
    EXPECT_TRUE(DecodeDTM(QStringLiteral("DTM+2:2024:602'"), QStringLiteral("x"), date, dd, dt, time, true));
    // With format 602 both outputs are reset to the fallbacks even though the call succeeds.
    EXPECT_EQ(date, dd);
    EXPECT_EQ(time, dt);
}

TEST(DecodeDTM, BadValuesFailKeepingWhatWasDecoded)
{
    const QDate dd(2000, 1, 1);
    const QTime dt(1, 2, 3);
    QDate date;
    QTime time;
    {
        ScriptedDialogs dialogs;
        // The box must offer OK and Abort and mention "Exception encoding"; the script answers
        // Abort.
        dialogs.expect(ui::Button::Ok | ui::Button::Abort, ui::Button::Abort, QStringLiteral("Exception encoding"));
        // "201212122599" has hour 25 and minute 99. The date half still decodes to 2012-12-12,
        // while the time falls back to dt.
        EXPECT_FALSE(DecodeDTM(QStringLiteral("DTM+137:201212122599:203'"), QStringLiteral("Veildatum"), date, dd, dt,
                               time, true));
        EXPECT_EQ(date, QDate(2012, 12, 12));
        EXPECT_EQ(time, dt);
        // The box names the caller's field label, the raw value and the format code.
        EXPECT_EQ(dialogs.shown().first().text,
                  QStringLiteral("Exception encoding Veildatum :\r201212122599    (format type = 203)\r"
                                 "Meld deze foutmelding bij Ostrevan SVP"));
    }
    // With the last argument false, no failure below may show a box, and the final check proves
    // it.
    ScriptedDialogs quiet;
    // 2023 has no 29 February, so the date goes back to the fallback dd.
    EXPECT_FALSE(DecodeDTM(QStringLiteral("DTM+2:20230229:102'"), QString(), date, dd, dt, time, false));
    EXPECT_EQ(date, dd);
    // A letter among the digits fails the 102 decode.
    EXPECT_FALSE(DecodeDTM(QStringLiteral("DTM+2:2023x201:102'"), QString(), date, dd, dt, time, false));
    // "12" is too short for a 402 time.
    EXPECT_FALSE(DecodeDTM(QStringLiteral("DTM+2:12:402'"), QString(), date, dd, dt, time, false));
    EXPECT_TRUE(quiet.shown().isEmpty());
}

TEST(SplitSegments, OneSegmentPerLineHonouringRelease)
{
    // A released "?'" stays inside FTX, and every other unreleased "'" ends a segment.
    EXPECT_EQ(SplitSegments(QStringLiteral("UNH+1'BGM+231'FTX+AAI+++ZO?'N'UNT+4+1'")),
              (QStringList{QStringLiteral("UNH+1'"), QStringLiteral("BGM+231'"), QStringLiteral("FTX+AAI+++ZO?'N'"),
                           QStringLiteral("UNT+4+1'")}));
    // Line breaks between segments, a wrapped segment, and text after the last terminator.
    EXPECT_EQ(SplitSegments(QStringLiteral("UNH+1'\r\nBGM+2\r\n31'\nUNT+3")),
              (QStringList{QStringLiteral("UNH+1'"), QStringLiteral("BGM+231'"), QStringLiteral("UNT+3")}));
    // Text made only of line breaks gives no segments at all.
    EXPECT_TRUE(SplitSegments(QStringLiteral("\r\n\r\n")).isEmpty());
    // Blanks between segments are no part of the next one; blanks inside a segment stay.
    EXPECT_EQ(SplitSegments(QStringLiteral("UNH+1'   \r\n\tBGM+2 3'  ")),
              (QStringList{QStringLiteral("UNH+1'"), QStringLiteral("BGM+2 3'")}));
}

TEST(TrimBetweenSegments, BlanksAndEmptyLinesBetweenSegmentsGo)
{
    QStringList lines{QStringLiteral("UNH+1'   "), QString(), QStringLiteral("  BGM+220+A B'\t"), QStringLiteral("FTX+AAI+++a"),
                      QStringLiteral("  b'"), QStringLiteral("FTX+AAI+++c? '  "), QStringLiteral("   ")};
    // Each line that ends a segment loses its surrounding blanks, and empty or blank lines are
    // dropped. "  b'" keeps its leading blanks because the line before it has no terminator, so it
    // continues that segment.
    TrimBetweenSegments(lines);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("UNH+1'"), QStringLiteral("BGM+220+A B'"), QStringLiteral("FTX+AAI+++a"),
                                  QStringLiteral("  b'"), QStringLiteral("FTX+AAI+++c? '")}));
    EXPECT_EQ(RemoveReleaseCharacters(QStringLiteral("Fleur ?+ Co??")), QStringLiteral("Fleur + Co?"));
}

} // namespace

TEST(SegmentBody, NoValueEndsInTheTerminator)
{
    // A segment with its terminator and the same as the last line of a text without one read alike; a released
    // "'" is text.
    EXPECT_EQ(SegmentBody(QStringLiteral("RFF+ACL:999999'")), QStringLiteral("RFF+ACL:999999"));
    // Without a terminator the body is returned unchanged.
    EXPECT_EQ(SegmentBody(QStringLiteral("RFF+ACL:999999")), QStringLiteral("RFF+ACL:999999"));
    // "?'" is released text, so nothing is taken off.
    EXPECT_EQ(SegmentBody(QStringLiteral("FTX+AAO+2+E12+D?'")), QStringLiteral("FTX+AAO+2+E12+D?'"));
    // Each check runs once with the terminator and once without, and both must agree.
    for (const QString& end : {QStringLiteral("'"), QString()}) {
        SCOPED_TRACE(end.toStdString());
        EXPECT_EQ(GetSegmentElement(QStringLiteral("RFF+ACL:999999") + end, 1, 1), QStringLiteral("999999"));
        EXPECT_EQ(GetSegmentElement(QStringLiteral("RFF+ACL:999999:B") + end, 1, 2), QStringLiteral("B"));
        EXPECT_EQ(GetSegmentElement(QStringLiteral("ERC+E12") + end, 1, 0), QStringLiteral("E12"));
        QDate date;
        QTime time;
        // Default-constructed fallbacks are enough here, because format 102 fills the date itself.
        EXPECT_TRUE(DecodeDTM(QStringLiteral("DTM+137:20260310:102") + end, QStringLiteral("x"), date, {}, {}, time, true));
        EXPECT_EQ(date, QDate(2026, 3, 10));
    }
}
