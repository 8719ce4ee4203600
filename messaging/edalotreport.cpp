/*
 * Builds the fixed-width text report of one settlement lot from the EDAState entry and the booked
 * lot's facts. The report has a left block of header lines and, from the AVbr.Nr line down, a
 * right-hand column of purchases joined at column 28. Free helpers format prices, times, dates and
 * purchase lines. write fills the report, compares inspection codes and, in mode 0 only, compares
 * the quantity against the lot and sets the entry's QtyDeviation. AddColumnLine depends on m_row,
 * which write sets before the first column line.
 */
#include "messaging/edalotreport.h"

#include "core/codes/codevalues.h"
#include "platform/dialogs.h"
#include "platform/messagetexts.h"

#include <QLocale>

namespace kv::messaging {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// Width of the left block: every column line is appended after this many characters, followed by a
// bar and a space.
constexpr int kColumn = 28;

QString shortDate(const QDate& date)
{
    // An invalid date gives an empty text, so the padding functions fill the field with spaces
    // only.
    return date.isValid() ? QLocale().toString(date, QLocale::ShortFormat) : QString();
}

// "hh:nn"; empty for no time or midnight when emptyForZero.
QString hhnn(const QTime& time, bool emptyForZero)
{
    // Midnight is treated the same as an invalid time, so 00:00 is printed for a real time only
    // when emptyForZero is false.
    if (!time.isValid() || time.msecsSinceStartOfDay() == 0)
        return emptyForZero ? QString() : QStringLiteral("00:00");
    return time.toString(QStringLiteral("hh:mm"));
}

QString firstChar(const QString& s)
{
    return s.left(1);
}

// Appends text right-aligned (or left-aligned) in a field of width characters; longer text stays whole.
void appendRight(QString& out, QStringView text, qsizetype width)
{
    // Pads before the text; a text of width or more characters gets no padding and is not cut.
    for (qsizetype i = text.size(); i < width; ++i)
        out += u' ';
    out += text;
}

void appendLeft(QString& out, QStringView text, qsizetype width)
{
    out += text;
    for (qsizetype i = text.size(); i < width; ++i)
        out += u' ';
}

void appendRight(QString& out, qint64 value, qsizetype width)
{
    appendRight(out, QString::number(value), width);
}

// A number in its shortest form of at most precision significant digits, with the locale's decimal point.
QString general(double value, int precision)
{
    // 'g' drops trailing zeros and may switch to exponent form for very large or small values;
    // 12.345 with precision 3 gives 12.3.
    QString s = QString::number(value, 'g', precision);
    s.replace(u'.', QLocale().decimalPoint());
    return s;
}

} // namespace

QString FormatPrice(double value)
{
    QString s = QString::number(value, 'f', 4);
    // Zeros are trimmed only beyond the second decimal: 12.5 becomes 12.5000, then 12.50; 3.14159
    // becomes 3.1416 and stays. The 'f' format always yields a point, so indexOf finds it.
    while (s.endsWith(u'0') && s.size() > s.indexOf(u'.') + 3)
        s.chop(1);
    s.replace(u'.', QLocale().decimalPoint());
    return s;
}

QString CompareKeurcodes(const QString& k01, const QString& k02, const EDALotFacts& lot, QString& warning)
{
    warning.clear();
    const QString text = QStringLiteral("Waarschuwing! %1 gewijzigd van %2 naar %3");
    // Trimmed values are compared, and an empty settlement code never warns, whatever the lot
    // holds. The lot's code is named as the old value and the settlement's as the new one.
    if (!k01.trimmed().isEmpty() && k01.trimmed() != lot.keurcode1.trimmed())
        warning = text.arg(QStringLiteral("K01"), lot.keurcode1, k01);
    if (!k02.trimmed().isEmpty() && k02.trimmed() != lot.keurcode2.trimmed()) {
        // Both warnings share one string, one per CRLF-separated line.
        if (!warning.isEmpty())
            warning += kCrLf;
        warning += text.arg(QStringLiteral("K02"), lot.keurcode2, k02);
    }
    return warning;
}

void FormatKoperLine(const TKoper& k, QString& line)
{
    line.clear();
    // The fixed fields take 49 characters, the separating space included, before the buyer's name.
    line.reserve(50 + k.Kopernaam.size());
    appendRight(line, k.Aantal, 8);
    appendRight(line, firstChar(k.AantalEenheid), 2);
    // Only the first character of each unit code is shown; the price takes at most three
    // significant digits.
    appendRight(line, general(k.prijs(), 3), 9);
    appendRight(line, firstChar(k.PrijsEenheid), 2);
    appendRight(line, shortDate(k.VeilDatum), 11);
    appendRight(line, hhnn(k.VeilTijd, true), 6);
    appendRight(line, k.Kopernr, 10);
    line += u' ';
    line += k.Kopernaam;
}

EDALotReport::EDALotReport(EDAState& state, ui::Dialogs& dialogs, bool manualErrors)
    : m_state(state), m_dialogs(dialogs), m_manualErrors(manualErrors)
{
}

void EDALotReport::AddColumnLine(QStringList& lines, const QString& text)
{
    // Rows missing below the last list entry are made of blanks, so the column can run further
    // down than the left block.
    while (lines.size() <= m_row)
        lines << QString(kColumn, u' ');
    QString& row = lines[m_row];
    // A shorter left row is padded up to the column; a longer one pushes the column text to the
    // right.
    if (row.size() < kColumn)
        row = row.leftJustified(kColumn);
    row += QStringLiteral("| ") + text;
    ++m_row;
}

void EDALotReport::write(int index, QStringList& lines, int mode, const EDALotFacts& facts, QString& warning)
{
    warning.clear();
    TEDA& eda = m_state.EDAs[index];
    const QString bar80(80, u'=');
    // Modes 1 and 2 add this lot's report after what lines already holds and put a notice in
    // front; any other mode starts afresh.
    if (mode == 1) {
        lines.prepend(QStringLiteral("Correctie EDA(s) toegevoegd aan einde bericht!"));
        lines << QString() << QStringLiteral("Correctie: ") + eda.CorrectieText << bar80;
    } else if (mode == 2) {
        lines.prepend(QStringLiteral("Overgeveild EDA(s) toegevoegd aan einde bericht!"));
        lines << bar80;
    } else {
        lines.clear();
    }

    QString keur;
    // The inspection-code warnings go into the report itself; the caller's warning covers only the
    // quantity.
    if (!CompareKeurcodes(eda.K01, eda.K02, facts, keur).isEmpty())
        lines << keur;

    QString line = QStringLiteral("AVbr.Nr :");
    appendRight(line, eda.AVBnr, 10);
    line += QLatin1String(" Pnr.:");
    appendRight(line, eda.Partijnr, 2);
    lines << line;
    // The right-hand column starts beside the AVbr.Nr line, the first line of this lot's block.
    m_row = int(lines.size()) - 1;
    lines << QStringLiteral("Aanv.Nr: ") + m_state.EDAAanvoerdernr;
    lines << QStringLiteral("Status : ") + m_state.EDAStatus;
    line = QStringLiteral("Verz.d/t:");
    appendRight(line, shortDate(m_state.EDADatum), 10);
    line += u' ';
    appendRight(line, hhnn(m_state.EDATijd, false), 6);
    lines << line;
    line = QStringLiteral("Lev.d/t :");
    appendRight(line, shortDate(eda.LeverDatum), 10);
    line += u' ';
    appendRight(line, hhnn(eda.LeverTijd, true), 6);
    lines << line;
    // The reader sets TransactieType from the PAT segment: 1 for K, 2 for B, 3 for A; any other
    // value leaves the field blank.
    const QString tr = eda.TransactieType == 1   ? QStringLiteral("Klok")
                       : eda.TransactieType == 2 ? QStringLiteral("Bedr.bem.")
                       : eda.TransactieType == 3 ? QStringLiteral("Admin.")
                                                 : QString();
    line = QStringLiteral("Tr.:");
    appendLeft(line, tr, 10);
    line += QLatin1String(" Prod.:");
    appendRight(line, eda.ProductCode, 6);
    lines << line;
    line = QStringLiteral("Gem.pr.veiling:");
    appendRight(line, FormatPrice(eda.GemVeilingPrijs), 12);
    lines << line;
    line = QStringLiteral("Tot.geveild   :");
    // A total of zero or less leaves the field empty.
    if (eda.TotVeilQty > 0)
        appendRight(line, general(eda.TotVeilQty, 15), 12);
    lines << line;

    AddColumnLine(lines, QStringLiteral("Kopers/aantallen/opbrengst"));
    AddColumnLine(lines, QStringLiteral("  Aantal U    Prijs U  Veildatum -tijd   KoperNr Kopernaam"));
    // One column row per purchase, in message order.
    for (const TKoper& k : std::as_const(eda.Kopers)) {
        FormatKoperLine(k, line);
        AddColumnLine(lines, line);
    }
    AddColumnLine(lines, QString(75, u'-'));
    line = QStringLiteral("Tot:");
    appendRight(line, eda.TotAantal, 4);
    line += u' ';
    appendRight(line, u"(U=eenheidcode,1-stuks,2=bos,3=fust,4=laag,5=container)", 66);
    AddColumnLine(lines, line);

    // Reset first, so modes 1 and 2 and a matching count leave no deviation.
    eda.QtyDeviation = 0;
    // The unit's first character chooses the lot count that is compared: 1 bloemCount, 2 bosCount,
    // 3 fustCount. Any other unit adds only a note to the report.
    if (mode == 0) {
        const QString unit = EDAUnitText(eda.AantalEenheid);
        const QString u = firstChar(eda.AantalEenheid);
        int count = 0;
        bool known = true;
        if (u == u"1")
            count = facts.bloemCount;
        else if (u == u"2")
            count = facts.bosCount;
        else if (u == u"3")
            count = facts.fustCount;
        else
            known = false;
        if (!known) {
            lines << texts::text("EDI", 5, {unit});
        } else if (count != eda.TotAantal) {
            // Positive when the lot holds more than the settlement: a lot count of 100 against a
            // total of 90 gives 10.
            eda.QtyDeviation = count - eda.TotAantal;
            const QString text = texts::text("EDI", 3,
                                             {unit, eda.TotAantal, count, eda.AVBnr, eda.Partijnr,
                                              core::VeilingName(m_state.EDAVeilingNr)},
                                             "Warning");
            // With manual error processing the warning also shows in a box at once; it goes into
            // the report and into the returned warning in either case.
            if (m_manualErrors)
                m_dialogs.warning(text);
            lines << text;
            warning = QStringLiteral("Waarschuwing") + kCrLf + text;
        }
    }

    line = QStringLiteral("Gem.pr: ");
    appendRight(line, FormatPrice(eda.GemPrijs), 11);
    line += QLatin1String("  BTW:");
    appendRight(line, eda.BTW, 5);
    line += u' ';
    appendRight(line, QStringLiteral("(globale eenheid=") + EDAUnitText(eda.PrijsEenheid) + u')', 44);
    // Written into row m_row, the next row of the column, whatever that row already holds.
    AddColumnLine(lines, line);
    // The sort codes come already formatted by the reader, one code per CRLF-ended line.
    lines << QStringLiteral("Kwal./Keur/Sort.codes:");
    lines << eda.SortCodes;
}

} // namespace kv::messaging
