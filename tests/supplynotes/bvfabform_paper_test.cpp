// The FloraHolland note printed through the window's own print run to files: which partijen, numbers, marks and
// totals each sheet of a stored note carries, read back with pdftotext -bbox.
#include "tests/supplynotes/avbriefform_fixture.h"

#include "core/notes/numbering.h"
#include "platform/print/printsession.h"
#include "toolkit/print/printerobject.h"
#include "toolkit/print/printset.h"
#include "toolkit/print/printsystem.h"
#include "tests/support/pdfcheck.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace kv;
using kv::test::AVBriefFormTest;
using kv::ui::Button;

namespace {

constexpr double kMmPerPt = 25.4 / 72.0;
constexpr double kTolerance = 0.5;
constexpr double kChar = 12 * 0.6 * kMmPerPt; // one Courier 12 pt character

using Word = kv::test::PdfWord;

// The window with the print dialog answered: every sheet to a file.
class ToFileForm : public supplynotes::TBVFabform
{
public:
    using TBVFabform::TBVFabform;
    QString file;

protected:
    bool ExecPrintDialog() override
    {
        m_printToFile = file;
        return true;
    }
};

class BVFPaperTest : public AVBriefFormTest
{
protected:
    void SetUp() override
    {
        AVBriefFormTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        if (qEnvironmentVariableIsEmpty("KV_TEST_DATA"))
            GTEST_SKIP() << "KV_TEST_DATA not set";
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            GTEST_SKIP() << "pdftotext missing";
        print::registerPrintFontSubstitutes();
        system.addPrinter(QStringLiteral("kvtest"), qEnvironmentVariable("KV_TEST_DATA") + QStringLiteral("/kvtest.ppd"));
        printer.selectPrinter(QStringLiteral("kvtest"));
        for (const char* copy : {"PrintCopyFH", "PrintBBCopyFH", "ExtraCopyVRM"})
            delivery.setValue(QLatin1String(copy), false);
    }

    // A stored FloraHolland GP clock note on blank A4 (paper 1) or the pre-printed form (0), opened in the window.
    ToFileForm& open(int partijen, int fustcount, const char* sql, const db::Params& params = {}, int paper = 1)
    {
        const qint64 id = addNote(3, QStringLiteral("AB12CD"), partijen, kFust, fustcount);
        conn.execute(QStringLiteral("UPDATE AVBRIEVEN SET AVBPAPERTYPE = :PAPER, GPCODE = 'GP', AANVOERDERNR = 12, "
                                    "VEILGROEPNR = '7', ") + QLatin1String(sql) + QStringLiteral(" WHERE ID = :ID"),
                     [&] {
                         db::Params p = params;
                         p.insert(QStringLiteral("ID"), id);
                         p.insert(QStringLiteral("PAPER"), paper);
                         return p;
                     }());
        conn.commitRetaining();
        supplynotes::NoteEditorEnvironment env = environment();
        env.printer = &printer;
        env.setupAVBPrinter = [](int, bool& showDialog) { showDialog = true; };
        mod->setCurrentVeilingNr(3);
        auto* f = new ToFileForm(std::move(env));
        f->file = dir.filePath(QStringLiteral("note%1.pdf").arg(id));
        form.reset(f);
        mod->setNoteWindow(f);
        f->ReadOptions();
        mod->tbListAVbrieven().refresh();
        EXPECT_TRUE(mod->tbListAVbrieven().locate({QStringLiteral("ID")}, {id}));
        mod->BeginEditSession(true);
        f->show();
        dialogs.clear();
        return *f;
    }

    // The sheets the run wrote: the file, then file-2, file-3 ...
    QList<QList<Word>> print(ToFileForm& f, const QString& question, bool errorExpected = false)
    {
        dialogs.expect(Button::Ok | Button::Cancel, Button::Ok, question);
        f.PrintBtnClick();
        dialogs.verifyDone();
        if (!errorExpected) {
            EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
        }
        QList<QList<Word>> sheets;
        for (int n = 1;; ++n) {
            const QFileInfo info(f.file);
            const QString name = n == 1 ? f.file
                                        : info.dir().filePath(info.completeBaseName() + QStringLiteral("-%1.pdf").arg(n));
            if (!QFile::exists(name))
                break;
            sheets << words(name);
        }
        return sheets;
    }

    static QList<Word> words(const QString& pdf) { return kv::test::pdfWords(pdf); }

    static bool at(const QList<Word>& w, const QString& text, double x, double y)
    {
        return kv::test::wordAt(w, text, x, y, kTolerance).has_value();
    }

    // The text of the words on a line (Y within the tolerance) from x0 to x1, in order.
    static QString line(const QList<Word>& w, double y, double x0, double x1)
    {
        QList<Word> on;
        for (const Word& word : w)
            if (std::abs(word.y0 - y) <= kTolerance && word.x0 >= x0 - kTolerance && word.x0 <= x1)
                on << word;
        std::sort(on.begin(), on.end(), [](const Word& a, const Word& b) { return a.x0 < b.x0; });
        QString text;
        for (const Word& word : on)
            text += word.text;
        return text;
    }

    QTemporaryDir dir;
    toolkit::PpdFilePrintSystem system;
    toolkit::PrinterObject printer{system};
};

TEST_F(BVFPaperTest, GPClockNoteOfSevenPartijenPrintsTwoPages)
{
    // Location ZON keeps GP on a note of several partijen; page 2 is a note of its own number.
    ToFileForm& f = open(7, 4, "NWAGENS = 1, VEILVESTNR = 5, ABVOLGNRS_VOLGWAGENS = 'AB12CE'");
    const QList<QList<Word>> sheets = print(f, QStringLiteral("Print resterende 1 aanvoerbrieven"));
    ASSERT_EQ(sheets.size(), 2);
    const QList<Word>& p1 = sheets[0];
    const QList<Word>& p2 = sheets[1];
    EXPECT_TRUE(at(p1, QStringLiteral("AB12CD"), 16, 5));
    EXPECT_TRUE(at(p2, QStringLiteral("AB12CE"), 16, 5));
    // Page numbers, because the note has two pages.
    EXPECT_TRUE(at(p1, QStringLiteral("1"), 195 + kChar, 22));
    EXPECT_TRUE(at(p2, QStringLiteral("2"), 195 + kChar, 22));
    // Partijen 1-5 on page 1 at the 11 mm pitch, 6 and 7 on page 2.
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(line(p1, 162 + 22 * n, 8, 14), QString::number(n + 1)) << n;
    EXPECT_EQ(line(p2, 162, 8, 14), QStringLiteral("6"));
    EXPECT_EQ(line(p2, 184, 8, 14), QStringLiteral("7"));
    EXPECT_TRUE(line(p2, 206, 8, 14).isEmpty());
    // GP: the mark, the first note number, one cart and the containers printed so far.
    EXPECT_TRUE(at(p1, QStringLiteral("GP/M"), 10, 120));
    EXPECT_EQ(line(p1, 39.5, 176, 210), QStringLiteral("AB12CD"));
    EXPECT_EQ(line(p1, 58.5, 151, 165), QStringLiteral("1"));
    EXPECT_EQ(line(p1, 58.5, 169, 189), QStringLiteral("20"));
    EXPECT_EQ(line(p2, 58.5, 169, 189), QStringLiteral("28"));
    // The total only on the last page, with the containers of both pages.
    EXPECT_TRUE(line(p1, 272, 17, 40).isEmpty());
    EXPECT_EQ(line(p2, 272, 17, 40), QStringLiteral("28"));
    f.CancelBtnClick();
    endEdit();
}

TEST_F(BVFPaperTest, FollowCartOfADanishCartNote)
{
    ToFileForm& f = open(1, 8,
                         "NWAGENS = 2, VEILVESTNR = 3, FUSTENPERKAR = 4, LADINGDRAGER = 1, LEGBORDENPERKAR = 6, "
                         "RELATEDAVBNR = 'AB12CB', KARNRS = :K, ABVOLGNRS_VOLGWAGENS = 'AB12CE'",
                         {{QStringLiteral("K"), QStringLiteral("111\r\n222")}});
    const QList<QList<Word>> sheets = print(f, QStringLiteral("Print resterende 1 aanvoerbrieven"));
    ASSERT_EQ(sheets.size(), 2);
    const QList<Word>& own = sheets[0];
    const QList<Word>& follow = sheets[1];
    // The note and its follow cart: own numbers, cart numbers, GP marks with "D" for Danish carts, cart sequence.
    EXPECT_TRUE(at(own, QStringLiteral("AB12CD"), 16, 5));
    EXPECT_TRUE(at(follow, QStringLiteral("AB12CE"), 16, 5));
    EXPECT_EQ(line(own, 72, 6, 36), QStringLiteral("111"));
    EXPECT_EQ(line(follow, 72, 6, 36), QStringLiteral("222"));
    EXPECT_TRUE(at(own, QStringLiteral("GPD/M"), 10, 120));
    EXPECT_TRUE(at(follow, QStringLiteral("GPD/V"), 10, 120));
    EXPECT_TRUE(at(own, QStringLiteral("1"), 191, 120));
    EXPECT_TRUE(at(follow, QStringLiteral("2"), 191, 120));
    // Danish containers: one under-carriage and its plates per cart.
    for (const auto* sheet : {&own, &follow}) {
        EXPECT_EQ(line(*sheet, 75, 163, 180), QStringLiteral("1"));
        EXPECT_EQ(line(*sheet, 75, 183, 205), QStringLiteral("6"));
    }
    // Containers per cart in the row and the total; the related note only on the note itself.
    EXPECT_EQ(line(own, 162, 19, 35), QStringLiteral("4"));
    EXPECT_EQ(line(follow, 162, 19, 35), QStringLiteral("4"));
    EXPECT_EQ(line(follow, 272, 17, 40), QStringLiteral("4"));
    EXPECT_EQ(line(own, 269, 120, 205), QStringLiteral("HoortbijAB12CB"));
    EXPECT_TRUE(line(follow, 269, 120, 205).isEmpty());
    // The auction's logo in its box at the top right (254 dpi: 10 pixels a mm).
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) {
        const QString png = dir.filePath(QStringLiteral("logo"));
        QProcess::execute(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                           QStringLiteral("-x"), QStringLiteral("1630"), QStringLiteral("-y"), QStringLiteral("70"),
                           QStringLiteral("-W"), QStringLiteral("420"), QStringLiteral("-H"), QStringLiteral("80"), f.file, png});
        const QImage logo(png + QStringLiteral(".png"));
        ASSERT_FALSE(logo.isNull());
        const QRgb plate = logo.pixel(15, 40); // X 164.5, Y 11
        EXPECT_GT(qGreen(plate), qRed(plate) + 40);
    }
    f.CancelBtnClick();
    endEdit();
}

// On the pre-printed form the company data follows the stored setting, off while it was never stored, though
// the settings window shows it on.
class BVFCompanyDataTest : public BVFPaperTest
{
protected:
    bool companyDataPrinted()
    {
        ToFileForm& f = open(1, 8, "NWAGENS = 1, VEILVESTNR = 3, FUSTENPERKAR = 8", {}, 0);
        f.PrintBtnClick();
        dialogs.verifyDone();
        EXPECT_TRUE(dialogs.texts(ui::Icon::Error).isEmpty()) << dialogs.allTexts().join(u'|').toStdString();
        const QList<Word> sheet = words(f.file);
        EXPECT_FALSE(sheet.isEmpty()) << "no sheet printed";
        f.CancelBtnClick();
        endEdit();
        return kv::test::findWord(sheet, QStringLiteral("Tel:")).has_value();
    }
};

TEST_F(BVFCompanyDataTest, LeftOutWhileNeverStored)
{
    ASSERT_TRUE(delivery.value(kv::keys::FH.printBedrGeg));
    ASSERT_FALSE(reg->exists(kv::keys::FH.printBedrGeg));
    EXPECT_FALSE(companyDataPrinted());
}

TEST_F(BVFCompanyDataTest, PrintedWhenStoredOn)
{
    reg->write(kv::keys::FH.printBedrGeg, true);
    EXPECT_TRUE(companyDataPrinted());
}

TEST_F(BVFPaperTest, PrePrintedFormPrintsEverySheetWithItsSteppedNumber)
{
    // Pre-printed paper with the default offsets (2, 1): an element at (X, Y) stands at X - 8, Y - 9 from the
    // printable corner, 12 pt in from the paper's edge.
    const double corner = 12 * kMmPerPt;
    const auto x = [corner](double mm) { return corner + std::max(0.0, mm - 8); };
    const auto y = [corner](double mm) { return corner + std::max(0.0, mm - 9); };
    conn.execute(QStringLiteral("INSERT INTO AANVOERDERNRS (JQVEILINGNR, AANVOERDERNR, BEDRNAAM) VALUES (3, 12, 'Tulpenhof')"));
    conn.commitRetaining();
    // One cart of seven partijen without follow-cart numbers: two sheets.
    ToFileForm& f = open(7, 4, "NWAGENS = 1, VEILVESTNR = 5", {}, 0);
    for (const bool companyStored : {false, true}) {
        SCOPED_TRACE(companyStored);
        if (companyStored)
            reg->write(kv::keys::FH.printBedrGeg, true);
        const QList<QList<Word>> sheets = print(f, QStringLiteral("Print resterende 1 aanvoerbrieven"));
        ASSERT_EQ(sheets.size(), 2);
        const QString second = core::KarAVBvolgnr(2, QString(), 3, QStringLiteral("AB12CD"));
        ASSERT_NE(second, QStringLiteral("AB12CD"));
        EXPECT_EQ(line(sheets[0], y(39.5), 0, 40), QStringLiteral("AB12CD"));
        EXPECT_EQ(line(sheets[1], y(39.5), 0, 40), second);
        EXPECT_EQ(line(sheets[1], y(162), x(8), x(14)), QStringLiteral("6"));
        EXPECT_EQ(mod->tbEditAVbrieven().value(QStringLiteral("AVBSPRINTED")).toInt(), 2);
        // The company block only when the setting is stored: nothing stored means off.
        EXPECT_EQ(at(sheets[0], QStringLiteral("Tulpenhof"), x(55), y(20)), companyStored);
    }
    f.CancelBtnClick();
    endEdit();
}

TEST_F(BVFPaperTest, ARunThatStopsCountsOnlyTheSheetsPrinted)
{
    // Blank A4, two carts, no number for the second: the first sheet prints, the run stops at the second.
    ToFileForm& f = open(1, 8, "NWAGENS = 2, VEILVESTNR = 3, FUSTENPERKAR = 4");
    const QList<QList<Word>> sheets = print(f, QStringLiteral("Print resterende 1 aanvoerbrieven"), true);
    const QStringList errors = dialogs.texts(ui::Icon::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Geen aanvoerbriefnummer (voor printen) bekend voor brief/kar 2.")));
    EXPECT_EQ(sheets.size(), 1);
    EXPECT_EQ(mod->tbEditAVbrieven().value(QStringLiteral("AVBSPRINTED")).toInt(), 1);
    f.CancelBtnClick();
    endEdit();
}

} // namespace
