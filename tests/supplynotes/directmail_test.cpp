// The pieces of a direct delivery's mail: export file names, recipients, the text body, data URIs and their
// line breaks, and the rate check across the notes of one invoice.

#include "supplynotes/directmail.h"
#include "supplynotes/directprint.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv::supplynotes;

namespace {

QStringList linesOf(const QString& text)
{
    return text.split(QStringLiteral("\r\n"));
}

// The file name is "nota", the number with any path part dropped, "F" when the flag is true, a
// counter when the name is taken, and the extension. The second call only gets the counter if the
// first call left its file on disk, so the function must create the file and not just name it.
TEST(DirectMailTest, ExportNamesAreNewFilesInTheFolderOnly)
{
    QTemporaryDir dir;
    const QString first = CreateDirectExportFile(dir.path(), QStringLiteral("013428"), true, QStringLiteral(".pdf"));
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("nota013428F.pdf"));
    const QString second = CreateDirectExportFile(dir.path(), QStringLiteral("013428"), true, QStringLiteral(".pdf"));
    EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("nota013428F1.pdf"));
    // A number with a path in it stays a name in the folder.
    const QString odd = CreateDirectExportFile(dir.path(), QStringLiteral("../x"), false, QStringLiteral(".txt"));
    EXPECT_EQ(QFileInfo(odd).absolutePath(), QDir(dir.path()).absolutePath());
    // "../x" loses its path part and becomes "notax.txt" in the same folder, so a note number can
    // never point outside it.
    EXPECT_EQ(QFileInfo(odd).fileName(), QStringLiteral("notax.txt"));
    // All hundred names taken: none.
    for (int i = 0; i < 100; ++i)
        CreateDirectExportFile(dir.path(), QStringLiteral("7"), false, QStringLiteral(".rtf"));
    // The hundred calls take nota7.rtf and nota71.rtf through nota799.rtf, so 99 is the last
    // counter tried.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("nota799.rtf"))));
    // Callers get an empty string when no name is free and must check for it before writing.
    EXPECT_TRUE(CreateDirectExportFile(dir.path(), QStringLiteral("7"), false, QStringLiteral(".rtf")).isEmpty());
}

// DirectMailRecipients splits on ';', trims each part and drops empty ones, so blank or
// separator-only input gives an empty list. The buyer's name in NoBuyerAddressText is trimmed as
// well.
TEST(DirectMailTest, RecipientsAndTextBody)
{
    EXPECT_EQ(DirectMailRecipients(QStringLiteral(" a@x.nl;b@y.nl ")), (QStringList{"a@x.nl", "b@y.nl"}));
    EXPECT_EQ(DirectMailRecipients(QStringLiteral("a@x.nl; ;")), QStringList{"a@x.nl"});
    EXPECT_EQ(DirectMailRecipients(QStringLiteral("  ")), QStringList());
    EXPECT_EQ(DirectMailRecipients(QStringLiteral(" ; ")), QStringList());
    EXPECT_EQ(NoBuyerAddressText(QStringLiteral(" Bloemenhandel ")),
              QStringLiteral("Koper Bloemenhandel heeft geen e-mail adres; de nota/factuur is niet verzonden.\r\n"
                             "Vul het e-mail adres van de koper in (tabblad Koper, Koperslijst)."));
    // The euro sign and the spaces before it become "eur", so "Totaal  € 12,50" reads "Totaaleur
    // 12,50".
    EXPECT_EQ(DirectTextMailBody(QStringLiteral("Totaal  \u20AC 12,50")), QStringLiteral("Totaaleur 12,50"));
}

TEST(DirectMailTest, DataUriLinesAreWrappedUpToTheClosingQuote)
{
    const QString data(200, u'A');
    const QString html = QStringLiteral("<p><img src=\"data:image/png;base64,%1\"></p><p style=\" width=3\">x</p>").arg(data);
    const QString wrapped = WrapDataURILines(html, 78);
    // The second section between double quotes is the src value. The style attribute's quote later
    // in the HTML must stay unwrapped, which is what "up to the closing quote" guards.
    const QString uri = wrapped.section(u'"', 1, 1);
    const QStringList lines = linesOf(uri.mid(uri.indexOf(QStringLiteral("base64,")) + 7));
    ASSERT_EQ(lines.size(), 3) << wrapped.toStdString();
    // The 200 characters come out as 79, 78 and 43. The first length is pinned exactly, so any
    // shift of the first break shows up here.
    EXPECT_EQ(lines.at(0).size(), 79);
    EXPECT_EQ(lines.at(1).size(), 78);
    EXPECT_EQ(lines.at(2).size(), 43);
    // What follows the picture is untouched.
    EXPECT_TRUE(wrapped.endsWith(QStringLiteral("\"></p><p style=\" width=3\">x</p>")));
    // Wrapped once, it stays as it is.
    EXPECT_EQ(WrapDataURILines(wrapped, 78), wrapped);
}

TEST(DirectMailTest, MailHtmlEmbedsPicturesOfTheExportOnly)
{
    QTemporaryDir dir;
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("logo.png"))));
    // Three images are passed in. Only the one that exists inside the folder is embedded; the path
    // that climbs out of the folder and the missing file keep their src as written.
    const QString html = DirectMailHtml(QStringLiteral("<img src=\"logo.png\"> \u20AC 5 <img src=\"../etc/passwd\"> "
                                                       "<img src=\"missing.png\">"),
                                        dir.path());
    EXPECT_TRUE(html.contains(QStringLiteral("<img src=\"data:image/png;base64,\r\n"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("&euro; 5")));
    EXPECT_TRUE(html.contains(QStringLiteral("<img src=\"../etc/passwd\">")));
    EXPECT_TRUE(html.contains(QStringLiteral("<img src=\"missing.png\">")));
    // The URI is split at LF. Every line after the first must stay within 77 bytes, and the base64
    // after the comma must decode back to a loadable image.
    const QByteArray uri = DataURIFromFile(dir.filePath(QStringLiteral("logo.png")));
    for (const QByteArray& line : uri.split('\n').mid(1))
        EXPECT_LE(line.size(), 77);
    EXPECT_FALSE(QImage::fromData(QByteArray::fromBase64(uri.mid(uri.indexOf(',') + 1))).isNull());
}

TEST(DirectMailTest, RateCheckNamesTheLastDifferingRate)
{
    auto rates = [](const char* btw, const char* fust, const char* arbeid, const char* vakhef, const char* overig) {
        auto m = [](const char* t) {
            kv::Money out;
            kv::Money::parse(QString::fromLatin1(t), out);
            return out;
        };
        return DirectNoteRates{m(btw), m(fust), m(arbeid), m(vakhef), m(overig)};
    };
    const DirectNoteRates base = rates("9", "21", "21", "0.5", "21");
    // A Vakheffing of 0.5005 against 0.5 counts as equal. Money keeps 0.5005 at four decimals, so
    // the comparison must allow this difference rather than compare raw values.
    EXPECT_EQ(DirectRateMismatch({base, base, rates("9", "21", "21", "0.5005", "21")}), QString());
    EXPECT_EQ(DirectRateMismatch({base, base, rates("9", "21", "21", "1", "21")}), QStringLiteral("Vakheffing"));
    // The second note differs in both BTW and Vakheffing. The name given is Vakheffing, the later
    // of the two in the order BTW, Fust, Arbeid, Vakheffing.
    EXPECT_EQ(DirectRateMismatch({base, rates("6", "21", "21", "1", "21"), base}), QStringLiteral("Vakheffing"));
    EXPECT_EQ(DirectRateMismatch({base, rates("9", "21", "21", "0.5", "9")}), QStringLiteral("Overige kosten BTW"));
    // The other costs' rate is tested too, but never hides one of the four.
    EXPECT_EQ(DirectRateMismatch({base, rates("6", "21", "21", "1", "9")}), QStringLiteral("Vakheffing"));
    EXPECT_EQ(DirectRateMismatch({base, rates("9", "6", "21", "0.5", "9")}), QStringLiteral("Fustkosten BTW"));
    // The first note that differs names the rate.
    EXPECT_EQ(DirectRateMismatch({base, rates("9", "21", "21", "1", "21"), rates("6", "21", "21", "0.5", "21")}),
              QStringLiteral("Vakheffing"));
    // The rate name is placed into the message between "Ongelijke" and "percentages".
    EXPECT_EQ(DirectRateMismatchMessage(QStringLiteral("BTW")),
              QStringLiteral("Ongelijke BTW percentages in geselecteerde notas.\r\nSelecteer nota\"s met gelijke percentages"));
}

// Per the cases: a blank subject, or one shaped like the program's own subject but for another
// document, number or company, is replaced by the standard one. Any other text, even the standard
// subject with something added, is kept as typed.
TEST(DirectMailTest, TheProgramsSubjectGivesWayToATypedOne)
{
    const QString standard = QStringLiteral("Kwekerij De Tulp Factuur nr. 000101F");
    const struct
    {
        const char* current;
        const char* goes;
    } cases[] = {
        {"", "Kwekerij De Tulp Factuur nr. 000101F"},
        {"  ", "Kwekerij De Tulp Factuur nr. 000101F"},
        // The program's own, for another document, number or company.
        {"Kwekerij De Tulp Lev.Nota nr. 000101", "Kwekerij De Tulp Factuur nr. 000101F"},
        {"Kwekerij Oud Factuur nr. 000099F", "Kwekerij De Tulp Factuur nr. 000101F"},
        // Typed by the user.
        {"Factuur week 12, met creditering", "Factuur week 12, met creditering"},
        {"Kwekerij De Tulp Factuur nr. 000101F (gecorrigeerd)", "Kwekerij De Tulp Factuur nr. 000101F (gecorrigeerd)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DirectMailSubject(QString::fromUtf8(c.current), standard), QString::fromUtf8(c.goes)) << c.current;
}

} // namespace
