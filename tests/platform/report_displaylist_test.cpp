// Pages kept as drawing steps: the text index places texts where Qt's layout puts them, and prepared
// reports of the previous file version (pages as pictures) still open, play and search.

#include "platform/report/preparedreport.h"
#include "platform/report/qrpfile.h"
#include "platform/report/reportexport.h"

#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace kv::report;

TEST(ReportDisplayList, TextIndexMatchesQtsLayout)
{
    struct Case
    {
        QString text;
        int flags;
    };
    const QList<Case> cases{
        {"Kweker 12", Qt::AlignLeft | Qt::AlignTop},
        {"1.234,50", Qt::AlignRight | Qt::AlignVCenter},
        {QStringLiteral("€ 17,25"), Qt::AlignHCenter | Qt::AlignBottom},
        {"AVATAR Tulp  ", Qt::AlignRight | Qt::AlignTop}, // kerning pairs, trailing blanks
        {"Regel een\nRegel twee", Qt::AlignLeft | Qt::AlignVCenter},
        {"Een lange opmerking die over meer regels loopt", Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap},
        {"A\tB", Qt::AlignLeft | Qt::AlignTop},
    };
    PreparedReport report;
    QFont font(QStringLiteral("Liberation Sans"), 11);
    font.setBold(true);
    const QRectF box(20, 30, 40, 12);
    {
        PageCanvas canvas(report, report.addPage());
        canvas.setFont(font);
        for (const Case& c : cases)
            canvas.text(box, c.text, c.flags);
    }
    // The layout Qt gives the same text in hundredths of a millimetre.
    QFont units(font);
    units.setPixelSize(qRound(11 * 25.4 / 72 * 100));
    units.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF metrics(units);
    const QList<PageText>& texts = report.page(0).texts;
    ASSERT_EQ(texts.size(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].text.toStdString());
        const QRectF qt = metrics.boundingRect(QRectF(2000, 3000, 4000, 1200), cases[i].flags, cases[i].text);
        const QRectF mm = texts[i].mm;
        EXPECT_NEAR(mm.left(), qt.left() / 100, 0.05);
        EXPECT_NEAR(mm.top(), qt.top() / 100, 0.05);
        EXPECT_NEAR(mm.width(), qt.width() / 100, 0.05);
        EXPECT_NEAR(mm.height(), qt.height() / 100, 0.05);
    }
}

TEST(ReportDisplayList, PreviousQrpVersionWithPicturePagesStillOpens)
{
    // Version 2 kept each page as a picture in hundredths of a millimetre on the picture's device.
    QPicture picture;
    {
        QPainter p(&picture);
        const double perUnit = picture.logicalDpiX() / 25.4 / 100;
        p.scale(perUnit, perUnit);
        p.drawRect(QRectF(0, 0, 21000, 29700));
        QFont f(QStringLiteral("Liberation Sans"));
        f.setPixelSize(500);
        p.setFont(f);
        p.drawText(QRectF(2000, 2000, 15000, 2000), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Oude pagina"));
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("oud.qrp"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QDataStream out(&file);
        out.setVersion(QDataStream::Qt_6_4);
        out << quint32(0x4B565250) << quint16(2) << int(QPageSize::A4) << QSizeF(210, 297) << qint32(QPageLayout::Portrait)
            << QStringLiteral("Oud") << qint32(1);
        out << picture << qint32(1) << QRectF(20, 20, 40, 6) << QStringLiteral("Oude pagina") << 14.0;
        out << qint32(0) << qint32(0);
    }
    const PreparedReport back = loadQrp(path);
    ASSERT_EQ(back.pageCount(), 1);
    EXPECT_EQ(back.title(), QStringLiteral("Oud"));
    EXPECT_EQ(back.findText(QStringLiteral("oude"), Qt::CaseInsensitive), QList<int>{1});
    // Played at the page's scale: ink in the text's place (20 mm from the left and top), none below it.
    const QImage image = back.render(0, 420); // 2 pixels a millimetre
    int inkInText = 0;
    int inkBelow = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                (y >= 40 && y < 56 && x >= 40 && x < 120 ? inkInText : inkBelow) += 1;
    EXPECT_GT(inkInText, 50);
    EXPECT_EQ(inkBelow, 0);
}

TEST(ReportDisplayList, AQrpCellReadsOnlyTheTypesCellsHold)
{
    // A prepared report of one page whose one cell holds `value`, as the file stores it.
    const auto fileWithCell = [](const QString& path, const std::function<void(QDataStream&)>& value) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QDataStream out(&file);
        out.setVersion(QDataStream::Qt_6_4);
        out << quint32(0x4B565250) << quint16(3) << int(QPageSize::A4) << QSizeF(210, 297) << qint32(QPageLayout::Portrait)
            << QStringLiteral("Cel") << qint32(1);
        out << qint32(0) << qint32(0) << qint32(1) << QRectF(20, 20, 40, 6) << QStringLiteral("300") << 10.0 << qint32(0);
        out << qint32(1) << qint32(0) << qint32(2);
        value(out);
        out << qint32(0);
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cel.qrp"));

    // What cells hold comes back as it was.
    const QList<QVariant> kept{QVariant(300.5), QVariant(qint64(-7)), QVariant(QStringLiteral("Roos")), QVariant(QDate(2026, 1, 7)),
                               QVariant(QDateTime(QDate(2026, 1, 7), QTime(9, 30))), QVariant(true), QVariant()};
    for (const QVariant& v : kept) {
        SCOPED_TRACE(v.toString().toStdString());
        fileWithCell(path, [&](QDataStream& out) { out << v; });
        const PreparedReport back = loadQrp(path);
        ASSERT_EQ(back.page(0).cells.size(), 1);
        EXPECT_EQ(back.page(0).cells[0].value, v);
        EXPECT_EQ(back.page(0).cells[0].value.typeId(), v.typeId());
    }

    // Lists nested 200,000 deep, and a region that claims 2^31 - 1 rectangles: refused at once.
    fileWithCell(path, [](QDataStream& out) {
        for (int i = 0; i < 200000; ++i)
            out << quint32(QMetaType::QVariantList) << qint8(0) << quint32(1);
        out << quint32(QMetaType::UnknownType) << qint8(1);
    });
    EXPECT_THROW(loadQrp(path), ExportError);
    fileWithCell(path, [](QDataStream& out) {
        QByteArray region;
        QDataStream r(&region, QIODevice::WriteOnly);
        r << qint32(10) << quint32(0x7fffffff); // rectangles follow, as many as claimed
        out << quint32(QMetaType::QRegion) << qint8(0) << region;
    });
    EXPECT_THROW(loadQrp(path), ExportError);
    // Nor a type registered by name.
    fileWithCell(path, [](QDataStream& out) { out << quint32(QMetaType::User) << qint8(0) << QByteArray("QPolygon"); });
    EXPECT_THROW(loadQrp(path), ExportError);

    // A value of another type is saved as its text, so our own files always open again.
    PreparedReport report;
    {
        PageCanvas canvas(report, report.addPage());
        canvas.cell(QRectF(10, 10, 30, 6), QStringLiteral("1,2"), 0, 0, QVariant::fromValue(QPointF(1, 2)));
    }
    saveQrp(report, path);
    const PreparedReport back = loadQrp(path);
    EXPECT_EQ(back.page(0).cells[0].value.typeId(), QMetaType::QString);
}

TEST(ReportDisplayList, AVectorDrawingIsSavedAndScaledIntoItsPlace)
{
    // A black square in a 10 x 10 view box, with a white hole in its middle.
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\" viewBox=\"0 0 10 10\">"
                           "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"black\"/>"
                           "<rect x=\"4\" y=\"4\" width=\"2\" height=\"2\" fill=\"white\"/></svg>";
    PreparedReport report;
    {
        PageCanvas canvas(report, report.addPage());
        canvas.setFont(QFont(QStringLiteral("Liberation Sans"), 20));
        canvas.drawing(QRectF(20, 20, 50, 50), svg);
        canvas.text(QRectF(20, 75, 60, 10), QStringLiteral("Onder"));
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tekening.qrp"));
    saveQrp(report, path);
    const PreparedReport back = loadQrp(path);
    ASSERT_EQ(back.pageCount(), 1);
    ASSERT_EQ(back.page(0).drawings.size(), 1);
    EXPECT_EQ(back.findText(QStringLiteral("Onder"), Qt::CaseSensitive), QList<int>{1});

    // 2 pixels a millimetre: the square fills 40..140, its hole 80..100, nothing right of or below it.
    const QImage image = back.render(0, 420);
    const auto dark = [&image](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
    EXPECT_TRUE(dark(45, 45));
    EXPECT_TRUE(dark(135, 135));
    EXPECT_FALSE(dark(90, 90));
    EXPECT_FALSE(dark(145, 90));
    EXPECT_FALSE(dark(90, 145));
    // The text after the drawing still plays, under it.
    int textInk = 0;
    for (int y = 150; y < 170; ++y)
        for (int x = 40; x < 160; ++x)
            textInk += dark(x, y) ? 1 : 0;
    EXPECT_GT(textInk, 30);

    // A step that names a drawing the file does not hold is refused.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const QByteArray count = QByteArray::fromHex("00000001") + QByteArray::fromHex(QByteArray::number(svg.size(), 16).rightJustified(8, '0'));
    const qsizetype at = bytes.lastIndexOf(count);
    ASSERT_GT(at, 0);
    bytes.replace(at, 4, QByteArray::fromHex("00000000"));
    bytes.truncate(at + 4);
    file.resize(0);
    file.write(bytes);
    file.close();
    EXPECT_THROW(loadQrp(path), ExportError);
}
