/*
 * Fuzzes the mail parser and the EDIFACT segment helpers: seeds() gathers sample mails from the
 * test data folder plus one hand-written interchange, and mutate() applies one to eight random
 * edits to a seed. Each mutant goes through parseMail, safeFileName for any attachment name, then
 * SplitSegments, GetSegmentElement, DecodeDTM and FindSegment on up to 50 of its segments. The
 * random engine is seeded through fuzzSeed, and the loop ends at a round count or a time budget,
 * whichever comes first.
 */
#include "messaging/edifactsegments.h"
#include "platform/mail/mimemessage.h"

#include "tests/support/fuzzing.h"
#include "tests/support/scripteddialogs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <random>

// Mutated mails and segments: every input gives a result or a clear message, never a crash or a hang.
namespace {

QList<QByteArray> seeds()
{
    QList<QByteArray> out;
    QDir dir(qEnvironmentVariable("KV_TEST_DATA") + QStringLiteral("/mails"));
    for (const QString& name : dir.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            out << f.readAll();
    }
    out << QByteArray("UNB+UNOA:3+1:14+2:14+121212:1200+R'\r\nUNH+1+EDA'\r\nDTM+137:201212121200:203'\r\n"
                      "FTX+AAI+++A?:B?'C?" "?'\r\nNAD+BY+1234::9'\r\nUNT+5+1'\r\nUNZ+1+R'\r\n");
    return out;
}

QByteArray mutate(QByteArray data, std::mt19937& rng)
{
    // Tokens that shift how parsing goes: EDIFACT separators and the release character, MIME line
    // breaks and a boundary header, an extended filename parameter, an encoded-word start, and
    // pieces of a DTM segment.
    static const char* const kTokens[] = {"\r\n", "'", "?", "+", ":", "--", "\r\n\r\n", "Content-Type: multipart/mixed; boundary=",
                                       "filename*=utf-8''%2e%2e%2f", "=?utf-8?B?", "base64", "DTM+137:", ":203'"};
    std::uniform_int_distribution<int> kind(0, 5);
    // One to eight edits per input; each picks a position inside the current data, or 0 when the
    // data is empty.
    const int steps = 1 + int(rng() % 8);
    for (int i = 0; i < steps; ++i) {
        const qsizetype pos = data.isEmpty() ? 0 : qsizetype(rng() % quint32(data.size()));
        switch (kind(rng)) {
        case 0:
            // Overwrites one byte; skipped on empty data, where position 0 holds no byte.
            if (!data.isEmpty())
                data[pos] = char(rng());
            break;
        case 1:
            // remove stops at the end of the data, so removing up to 63 bytes near the end only
            // shortens it.
            data.remove(pos, qsizetype(rng() % 64));
            break;
        case 2:
            data.insert(pos, kTokens[rng() % std::size(kTokens)]);
            break;
        case 3:
            // Copies a slice of up to 199 bytes of the data into itself at pos; a start past the
            // end gives an empty slice, and data.size() + 1 keeps the modulus nonzero when the
            // data is empty.
            data.insert(pos, data.mid(qsizetype(rng() % quint32(data.size() + 1)), qsizetype(rng() % 200)));
            break;
        case 4:
            // Cuts everything from pos on; on empty data pos is 0 and nothing changes.
            data.truncate(pos);
            break;
        default:
            // Inserts a run of up to 19 copies of one random byte.
            data.insert(pos, QByteArray(int(rng() % 20), char(rng())));
            break;
        }
    }
    return data;
}

TEST(MailParseFuzz, MutatedInputsNeverCrashOrHang)
{
    kv::test::ScriptedDialogs dialogs; // "Empty Segment string" may be shown; questions are not asked
    const QList<QByteArray> inputs = seeds();
    // More than five seeds means the mail files were found; with the built-in interchange alone
    // the test stops here.
    ASSERT_GT(inputs.size(), 5);
    std::mt19937 rng(kv::test::fuzzSeed("MailParseFuzz", 20121212));
    const qint64 budget = kv::test::fuzzBudgetMs(10000);
    QElapsedTimer timer;
    timer.start();
    int rounds = 0;
    // Bounded: a fixed number of rounds, or ten seconds on a slow machine.
    for (; rounds < 3000 && timer.elapsed() < budget; ++rounds) {
        const QByteArray input = mutate(inputs.at(int(rng() % quint32(inputs.size()))), rng);
        const kv::mail::ReceivedMail mail = kv::mail::parseMail(input);
        // Only a parsed attachment name is passed through safeFileName, whose result must hold no
        // slash and must not be the parent folder.
        if (mail.hasAttachment) {
            const QString name = kv::mail::safeFileName(mail.attachmentName);
            EXPECT_FALSE(name.contains(QLatin1Char('/')));
            EXPECT_NE(name, QStringLiteral(".."));
        }
        // Latin-1 maps every byte to one character, so any mutated bytes become a string without
        // decoding failures.
        const QString text = QString::fromLatin1(mail.hasAttachment ? mail.attachmentData : input);
        const QStringList segments = kv::messaging::SplitSegments(text);
        // At most 50 segments per round bound the cost of one round; element indexes 0 to 5 and
        // component indexes -1 to 3 go past the usual ranges on purpose.
        for (const QString& segment : segments.mid(0, 50)) {
            for (int e = 0; e < 6; ++e)
                for (int c = -1; c < 4; ++c)
                    kv::messaging::GetSegmentElement(segment, e, c);
            QDate date;
            QTime time;
            // The results are not checked: a round passes when these calls return.
            kv::messaging::DecodeDTM(segment, QStringLiteral("fuzz"), date, QDate(2000, 1, 1), QTime(0, 0), time, false);
            kv::messaging::FindSegment(segments, 0, segment.left(3), segment.mid(3, 2), QStringLiteral("UNT"));
        }
    }
    // Fails when the budget ran out after 50 rounds or fewer, which would mean almost nothing was
    // fuzzed.
    EXPECT_GT(rounds, 50);
}

} // namespace
