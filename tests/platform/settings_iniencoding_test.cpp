/*
 * Tests how the INI reader decodes bytes. It must recognise UTF-8, UTF-16 and UTF-32 by their byte
 * order mark, read unmarked 8-bit text as Windows-1252 line by line, and accept CR, LF or CR LF
 * line ends. It must refuse whole any text it cannot decode, giving a Dutch reason. Through load,
 * it must also refuse anything at a path that is not a readable file. Test inputs come from the
 * system iconv program, so the decoder is checked against a converter outside the project.
 */
#include "platform/settings/filereading.h"
#include "platform/settings/inifile.h"
#include "platform/settings/yqregistry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using namespace kv::settings;

namespace {

// The reference text: two sections, an accented value with a euro sign, keys holding a bracketed
// type suffix, and CR LF line ends.
const QString kText = QStringLiteral("[SettingsHKCU]\r\nBedrijfsnaam [rdString] =Kwekerij Één & Café €\r\n"
                                     "BUinterval [rdInteger] =3\r\n\r\n[DBase]\r\nVersion=10.1.11.0\r\n");

// The text converted by iconv, a converter nobody on this project wrote.
QByteArray iconv(const QString& text, const char* to)
{
    // An empty result stands for "iconv missing or failed"; the tests assert on it before relying
    // on the bytes.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("iconv"));
    if (program.isEmpty())
        return {};
    QProcess p;
    p.start(program, {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"), QString::fromLatin1(to)});
    p.write(text.toUtf8());
    p.closeWriteChannel();
    // Waits ten seconds at most. A timeout or a non-zero exit also gives an empty result.
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

// Checks that section order is kept and that keys containing spaces and brackets are matched
// whole.
void expectContents(const IniFile& ini)
{
    EXPECT_EQ(ini.sections(), (QStringList{QStringLiteral("SettingsHKCU"), QStringLiteral("DBase")}));
    EXPECT_EQ(ini.value(QStringLiteral("SettingsHKCU"), QStringLiteral("Bedrijfsnaam [rdString]")),
              QStringLiteral("Kwekerij Één & Café €"));
    EXPECT_EQ(ini.value(QStringLiteral("SettingsHKCU"), QStringLiteral("BUinterval [rdInteger]")), QStringLiteral("3"));
    EXPECT_EQ(ini.value(QStringLiteral("DBase"), QStringLiteral("Version")), QStringLiteral("10.1.11.0"));
}

} // namespace

TEST(IniEncoding, EveryMarkedEncodingAndLineEndIsRead)
{
    QString crOnly = kText;
    crOnly.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    QString lfOnly = kText;
    lfOnly.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Every case must decode to the same contents. iconv writes no mark for UTF-16BE, so the
    // big-endian mark is prepended by hand, and the CP1252 case has no mark at all.
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8", kText.toUtf8()},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + kText.toUtf8()},
        {"UTF-16 LE with mark", iconv(kText, "UTF-16")}, // iconv writes the mark in little-endian order
        {"UTF-16 BE with mark", "\xFE\xFF" + iconv(kText, "UTF-16BE")},
        {"UTF-32 with mark", iconv(kText, "UTF-32")},
        {"UTF-16 LE with mark, CR only", iconv(crOnly, "UTF-16")},
        {"Windows-1252", iconv(kText, "CP1252")},
        {"CR only", crOnly.toUtf8()},
        {"LF only", lfOnly.toUtf8()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty()) << "iconv missing";
        IniFile ini;
        EXPECT_TRUE(ini.parse(c.bytes));
        // A successful parse leaves errorString empty, so a message left over from encoding
        // detection fails here.
        EXPECT_TRUE(ini.errorString().isEmpty());
        expectContents(ini);
    }
}

// One line written by an 8-bit program leaves every other accented value as it was.
TEST(IniEncoding, OneWindows1252LineDoesNotGarbleTheUtf8Lines)
{
    // UTF-8 lines with one line holding a single 8-bit byte. Decoding is chosen per line, because
    // one choice for the whole file would garble either that line or the others.
    const QByteArray bytes = QStringLiteral("[SettingsHKCU]\r\nBedrijfsnaam [rdString] =Kwekerij Één & Café €\r\n").toUtf8()
                             + "Plaats [rdString] =Ma\xeflande\r\n"
                             + QStringLiteral("Straat [rdString] =Ruïneweg 1\r\n").toUtf8();
    IniFile ini;
    ASSERT_TRUE(ini.parse(bytes));
    EXPECT_EQ(ini.value(QStringLiteral("SettingsHKCU"), QStringLiteral("Bedrijfsnaam [rdString]")),
              QStringLiteral("Kwekerij Één & Café €"));
    EXPECT_EQ(ini.value(QStringLiteral("SettingsHKCU"), QStringLiteral("Plaats [rdString]")), QStringLiteral("Maïlande"));
    EXPECT_EQ(ini.value(QStringLiteral("SettingsHKCU"), QStringLiteral("Straat [rdString]")), QStringLiteral("Ruïneweg 1"));
}

// What cannot be decoded is refused whole with a Dutch reason, never half read.
TEST(IniEncoding, UndecodableTextIsRefusedWithAReason)
{
    // Marked UTF-16; below it is cut short or extended to make it invalid.
    const QByteArray utf16 = iconv(kText, "UTF-16");
    ASSERT_FALSE(utf16.isEmpty());
    // Unmarked UTF-16 and binary bytes are not guessed at. A trailing odd byte, an unpaired
    // surrogate, or a NUL in any encoding each give their own reason.
    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"UTF-16 without mark", iconv(kText, "UTF-16LE"), "tekenset is onbekend"},
        {"binary", QByteArray("PK\x03\x04\x00\x00[SettingsHKCU]\r\na=b\r\n", 28), "tekenset is onbekend"},
        {"UTF-16 cut in half a character", utf16.left(utf16.size() - 1), "geen geldige UTF-16"},
        {"UTF-16 with a lone surrogate", utf16 + QByteArray("\x00\xD8", 2) + QByteArray("a\0", 2), "geen geldige UTF-16"},
        {"UTF-16 holding U+0000", iconv(kText + QChar(u'\0') + QStringLiteral("x=y\r\n"), "UTF-16"), "NUL-teken"},
        {"UTF-16 BE holding U+0000", "\xFE\xFF" + iconv(QStringLiteral("[a]\r\nb=c") + QChar(u'\0'), "UTF-16BE"), "NUL-teken"},
        {"UTF-32 holding U+0000", iconv(QChar(u'\0') + kText, "UTF-32"), "NUL-teken"},
        {"UTF-8 with mark holding NUL", "\xEF\xBB\xBF" + kText.toUtf8() + QByteArray("x=\0y\r\n", 6), "NUL-teken"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IniFile ini;
        // A value set beforehand must be gone after the failed parse, so a refused parse leaves
        // nothing half read and nothing old.
        ini.setValue(QStringLiteral("Old"), QStringLiteral("k"), QStringLiteral("v"));
        EXPECT_FALSE(ini.parse(c.bytes));
        EXPECT_TRUE(ini.sections().isEmpty());
        EXPECT_TRUE(ini.errorString().contains(QString::fromUtf8(c.reason))) << ini.errorString().toStdString();
    }
}

TEST(IniEncoding, LoadReadsFromDiskAndRefusesWhatIsNoFile)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("JQDBase.ini"));
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Written as marked UTF-16, so load goes through detection on bytes read from disk.
        f.write(iconv(kText, "UTF-16"));
    }
    IniFile ini;
    ASSERT_TRUE(ini.load(good)) << ini.errorString().toStdString();
    expectContents(ini);

    // Imported into the store, the accented value arrives whole.
    SettingsRoots roots{dir.filePath(QStringLiteral("user")), dir.filePath(QStringLiteral("machine"))};
    TYqRegistry reg(roots);
    reg.setCompany(QStringLiteral("Ostrevan"));
    reg.setApplicName(QStringLiteral("Kolvanta EAB"));
    reg.setVersion(QStringLiteral("10.1"));
    // Importing removes the type suffix from each key: "Bedrijfsnaam [rdString]" is read back as a
    // string and "BUinterval [rdInteger]" as the integer 3.
    reg.importIniSection(QStringLiteral("SettingsHKCU"), ini);
    EXPECT_EQ(reg.readString(QStringLiteral("Bedrijfsnaam"), {}), QStringLiteral("Kwekerij Één & Café €"));
    EXPECT_EQ(reg.readInteger(QStringLiteral("BUinterval"), 0), 3);

    const QString folder = dir.filePath(QStringLiteral("folder.ini"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString pipe = dir.filePath(QStringLiteral("pipe.ini"));
    // Opening a pipe for reading would wait for a writer, so load must refuse it as not an
    // ordinary file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // The good file is refused through the hook, so permission denial is tested even when running
    // as root.
    setFileOpenHook([&good](const QString& path) { return path == good ? EACCES : 0; });
    const struct
    {
        QString path;
        const char* reason;
    } refused[] = {
        {dir.filePath(QStringLiteral("missing.ini")), "bestaat niet"},
        {folder, "map"},
        {pipe, "geen gewoon bestand"},
        {good, "u hebt geen rechten om het te lezen"}, // in Dutch, not the system's words
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.path.toStdString());
        IniFile failed;
        EXPECT_FALSE(failed.load(r.path));
        EXPECT_TRUE(failed.errorString().startsWith(QStringLiteral("Het bestand ")));
        EXPECT_TRUE(failed.errorString().contains(QString::fromUtf8(r.reason))) << failed.errorString().toStdString();
    }
    // Cleared so that later tests in the process open files normally.
    setFileOpenHook({});
}
