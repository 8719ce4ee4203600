// The archive window's rules: picker check, lot filter, validity dates, send status and safe deletes.

#include "pictures/archiverules.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv::pictures;

namespace {

// Fixed now at 10:00. Tomorrow's midnight therefore lies ten hours short of now plus one day, so
// the first end date allowed is the day after tomorrow.
const QDateTime TenOClock(QDate(2026, 3, 10), QTime(10, 0));

// Builds a picture with its lookup flag true and usage 0 unless another is given. An empty
// optional stands for a null column, and the last picker case sets the flag false.
PickedImage picked(const char* id, std::optional<int> category, std::optional<int> subject,
                   std::optional<int> usage = 0)
{
    return PickedImage{QString::fromLatin1(id), true, category, subject, usage};
}

TEST(ArchiveRules, PickerReportsEveryFailingPicture)
{
    // Subject 0, category 4 with subject 7, and a null usage all pass.
    EXPECT_TRUE(CheckPickedImages({picked("NL1", 1, 0), picked("NL2", 4, 7), picked("NL3", 1, 3, std::nullopt)})
                    .isEmpty());
    const QStringList errors = CheckPickedImages(
        {picked("NL1", 1, -1), picked("NL2", std::nullopt, 2), picked("NL3", 1, 2), picked("NL4", 2, 1),
         picked("L5", 1, 0, 1), PickedImage{QStringLiteral("NL6"), false, {}, {}, {}}});
    // Six pictures go in and NL3 passes, so five messages come back in input order, one per
    // failing picture.
    ASSERT_EQ(errors.size(), 5);
    EXPECT_EQ(errors[0], QStringLiteral("Vul onderwerp in voor beeld nr NL1"));
    EXPECT_EQ(errors[1], QStringLiteral("Vul categorie in voor beeld nr NL2"));
    EXPECT_EQ(errors[2], QStringLiteral("Vul categorie in voor beeld nr NL4"));
    // The middle of L5's message depends on its usage, so only the fixed start and end are
    // checked.
    EXPECT_TRUE(errors[3].startsWith(QStringLiteral("Beeld L5 is een "))) << errors[3].toStdString();
    EXPECT_TRUE(errors[3].endsWith(QStringLiteral("\r\nen kan niet als beeldveilbeeld gebruikt worden.")));
    EXPECT_EQ(errors[4], PickerLookupErrorText);
}

TEST(ArchiveRules, LotFilter)
{
    // The lot has product 123, a package count of 10 and first sort key S20 with value 060.
    LotFilterData lot;
    lot.productCode = 123;
    lot.aantalPerFust = 10;
    lot.sk[0] = QStringLiteral("S20");
    lot.skValue[0] = QStringLiteral("060");
    // Fields left empty here stay null, as they would for null columns.
    auto row = [](std::optional<int> product, std::optional<int> ape, const char* sk1, const char* value1) {
        ArchiveImageRow r;
        r.productCode = product;
        r.aantalPerEenheid = ape;
        r.sk[0] = QString::fromLatin1(sk1);
        r.skValue[0] = QString::fromLatin1(value1);
        return r;
    };
    // onProduct and onData switch the two checks on, and with both off every row passes. A null
    // product or null count does not fail a check. For example, row(123, 12) fails only because 12
    // differs from the lot's 10.
    const struct
    {
        ArchiveImageRow row;
        bool onProduct, onData, accepted;
    } cases[] = {
        {row(999, 5, "S99", "1"), false, false, true},
        {row(123, {}, "", ""), true, false, true},
        {row({}, {}, "", ""), true, false, true},
        {row(999, {}, "", ""), true, false, false},
        {row(999, 10, "S20", "060"), false, true, true},
        {row(123, 12, "", ""), true, true, false},
        {row(123, {}, "S20", "060"), true, true, true},
        {row(123, {}, "S20 ", "060"), true, true, true}, // CHAR columns come padded
        {row(123, {}, "S20", "070"), true, true, false},
        {row(123, {}, "S21", "060"), true, true, false},
    };
    // On a failure, the message shows which row and which switches gave the wrong answer.
    for (const auto& c : cases)
        EXPECT_EQ(LotFilterAccepts(c.row, lot, c.onProduct, c.onData), c.accepted)
            << c.row.productCode.value_or(-1) << " " << c.row.sk[0].toStdString() << c.row.skValue[0].toStdString()
            << " product " << c.onProduct << " data " << c.onData;
}

TEST(ArchiveRules, EndDateAtTenOClock)
{
    EXPECT_FALSE(EndDateAllowed(QDate(2026, 3, 11), TenOClock)); // tomorrow lies before now plus one day
    EXPECT_TRUE(EndDateAllowed(QDate(2026, 3, 12), TenOClock));
    // A past date and an empty date are both refused.
    EXPECT_FALSE(EndDateAllowed(QDate(2026, 3, 9), TenOClock));
    EXPECT_FALSE(EndDateAllowed(QDate(), TenOClock));
}

TEST(ArchiveRules, EndDateRequeuesPerBank)
{
    // Bank 0 has status 2 and three uploads, and the second bank has one upload but no status.
    ArchiveImageRow sentFH;
    sentFH.statusFH = 2;
    sentFH.uploadCountFH = 3;
    sentFH.uploadCountPlantion = 1;
    sentFH.endDate = QDateTime(QDate(2026, 4, 1), QTime(0, 0));
    const QDate newEnd(2026, 5, 1);

    // With only the second bank on and its status unset, nothing is requeued and no status is set,
    // even though it has an upload.
    EndDateChange onlyPlantion = EndDateChanged(sentFH, newEnd, TenOClock, false, true);
    EXPECT_FALSE(onlyPlantion.requeue);
    EXPECT_FALSE(onlyPlantion.setStatusFH || onlyPlantion.setStatusPlantion);

    EndDateChange fh = EndDateChanged(sentFH, newEnd, TenOClock, true, false);
    EXPECT_TRUE(fh.requeue);
    EXPECT_TRUE(fh.setStatusFH);
    EXPECT_FALSE(fh.setStatusPlantion);
    // The message quotes the old and new end dates as dd-MM-yyyy and bank 0's upload count of 3.
    EXPECT_TRUE(fh.message.contains(QStringLiteral("van 01-04-2026 in 01-05-2026\r\nen dit beeld is al 3 keer")));
    EXPECT_FALSE(fh.message.contains(QStringLiteral("VERLOPEN")));

    ArchiveImageRow expired = sentFH;
    // An old end date just 14 hours after now already shows as VERLOPEN and adds the warning
    // paragraph.
    expired.endDate = QDateTime(QDate(2026, 3, 11), QTime(0, 0));
    EndDateChange both = EndDateChanged(expired, newEnd, TenOClock, true, true);
    EXPECT_TRUE(both.setStatusFH && both.setStatusPlantion);
    EXPECT_TRUE(both.message.contains(QStringLiteral("van 11-03-2026 (VERLOPEN) in 01-05-2026")));
    EXPECT_TRUE(both.message.contains(QStringLiteral("\r\n\r\nLet op: eenmaal verlopen beelden")));

    ArchiveImageRow neverUploaded = sentFH;
    neverUploaded.uploadCountFH = 0;
    neverUploaded.uploadCountPlantion = std::nullopt;
    // With no uploads on either bank (0 and null), a new end date requeues nothing.
    EXPECT_FALSE(EndDateChanged(neverUploaded, newEnd, TenOClock, true, true).requeue);
}

TEST(ArchiveRules, StatusAndMenus)
{
    // Refused only for status 2 with the flag set; status 1 or a cleared flag is not refused.
    EXPECT_TRUE(SentStatusRefused(2, true));
    EXPECT_FALSE(SentStatusRefused(1, true));
    EXPECT_FALSE(SentStatusRefused(2, false));
    EXPECT_EQ(StatusToSendText(1, true), QStringLiteral("Updaten"));
    EXPECT_EQ(StatusToSendText(1, false), QStringLiteral("Te verzenden"));
    // A null status reads like a status that has not been sent.
    EXPECT_EQ(StatusToSendText(std::nullopt, true), QStringLiteral("Te verzenden"));
    EXPECT_EQ(BankMenus(false, true), BankMenuMode::PlantionOnly);
    EXPECT_EQ(BankMenus(true, true), BankMenuMode::Both);
    EXPECT_EQ(BankMenus(false, false), BankMenuMode::Off);
}

TEST(ArchiveRules, ExpiredWithMargin)
{
    ArchiveImageRow r;
    // A row with no end date never counts as expired.
    EXPECT_FALSE(IsExpired(r, TenOClock, 0));
    r.endDate = QDateTime(QDate(2026, 3, 5), QTime(0, 0));
    EXPECT_TRUE(IsExpired(r, TenOClock, 0));
    // The end date lies five days before now: with a margin of 0 it is expired, with a margin of 7
    // it is not.
    EXPECT_FALSE(IsExpired(r, TenOClock, 7));
    r.usage = 1; // a logo never expires
    EXPECT_FALSE(IsExpired(r, TenOClock, 0));
}

TEST(ArchiveRules, DeletesOnlyRegularFilesInsideTheFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(QStringLiteral("beelden/"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("sub")));
    auto touch = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    touch(folder + QStringLiteral("nl1.jpg"));
    touch(folder + QStringLiteral("sub/nl2.jpg"));
    touch(root.filePath(QStringLiteral("outside.jpg")));
    // The link sits inside the folder but points to a file outside it, and it must be refused.
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("outside.jpg")), folder + QStringLiteral("link.jpg")));

    // Returns the canonical absolute path of the named file inside the folder.
    EXPECT_EQ(DeletablePictureFile(folder, QStringLiteral("nl1.jpg")), QDir(folder).canonicalPath() + "/nl1.jpg");
    EXPECT_FALSE(DeletablePictureFile(folder, QStringLiteral("sub/nl2.jpg")).isEmpty());
    // A name in another letter case is another file, which the row did not name.
    for (const char* bad : {"", "  ", "missing.jpg", "NL1.JPG", "sub", "../outside.jpg", "link.jpg", "/etc/hostname"})
        EXPECT_TRUE(DeletablePictureFile(folder, QString::fromLatin1(bad)).isEmpty()) << bad;
}

} // namespace
