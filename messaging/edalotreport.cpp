#include "messaging/edalotreport.h"

#include "core/codes/codevalues.h"
#include "platform/dialogs.h"
#include "platform/messagetexts.h"

#include <QLocale>

namespace kv::messaging {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr int kColumn = 28;

QString shortDate(const QDate& date)
{
    return date.isValid() ? QLocale().toString(date, QLocale::ShortFormat) : QString();
}

// "hh:nn"; empty for no time or midnight when emptyForZero.
QString hhnn(const QTime& time, bool emptyForZero)
{
    if (!time.isValid() || time.msecsSinceStartOfDay() == 0)
        return emptyForZero ? QString() : QStringLiteral("00:00");
    return time.toString(QStringLiteral("hh:mm"));
}

QString firstChar(const QString& s)
{
    return s.left(1);
}

} // namespace

QString FormatPrice(double value)
{
    QString s = QString::number(value, 'f', 4);
    while (s.endsWith(u'0') && s.size() > s.indexOf(u'.') + 3)
        s.chop(1);
    s.replace(u'.', QLocale().decimalPoint());
    return s;
}

QString CompareKeurcodes(const QString& k01, const QString& k02, const EDALotFacts& lot, QString& warning)
{
    warning.clear();
    const QString text = QStringLiteral("Waarschuwing! %1 gewijzigd van %2 naar %3");
    if (!k01.trimmed().isEmpty() && k01.trimmed() != lot.keurcode1.trimmed())
        warning = text.arg(QStringLiteral("K01"), lot.keurcode1, k01);
    if (!k02.trimmed().isEmpty() && k02.trimmed() != lot.keurcode2.trimmed()) {
        if (!warning.isEmpty())
            warning += kCrLf;
        warning += text.arg(QStringLiteral("K02"), lot.keurcode2, k02);
    }
    return warning;
}

void FormatKoperLine(const TKoper& k, QString& line)
{
    line = texts::format(QStringLiteral("%8d"), {k.Aantal}) + texts::format(QStringLiteral("%2s"), {firstChar(k.AantalEenheid)})
           + texts::format(QStringLiteral("%9.3g"), {k.prijs()})
           + texts::format(QStringLiteral("%2s"), {firstChar(k.PrijsEenheid)})
           + texts::format(QStringLiteral("%11s"), {shortDate(k.VeilDatum)})
           + texts::format(QStringLiteral("%6s"), {hhnn(k.VeilTijd, true)})
           + texts::format(QStringLiteral("%10d"), {k.Kopernr}) + u' ' + k.Kopernaam;
}

EDALotReport::EDALotReport(EDAState& state, ui::Dialogs& dialogs, bool manualErrors)
    : m_state(state), m_dialogs(dialogs), m_manualErrors(manualErrors)
{
}

void EDALotReport::AddColumnLine(QStringList& lines, const QString& text)
{
    while (lines.size() <= m_row)
        lines << QString(kColumn, u' ');
    QString& row = lines[m_row];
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
    if (!CompareKeurcodes(eda.K01, eda.K02, facts, keur).isEmpty())
        lines << keur;

    lines << texts::format(QStringLiteral("AVbr.Nr :%10s Pnr.:%2s"), {eda.AVBnr, eda.Partijnr});
    m_row = int(lines.size()) - 1;
    lines << QStringLiteral("Aanv.Nr: ") + m_state.EDAAanvoerdernr;
    lines << QStringLiteral("Status : ") + m_state.EDAStatus;
    lines << texts::format(QStringLiteral("Verz.d/t:%10s %6s"), {shortDate(m_state.EDADatum), hhnn(m_state.EDATijd, false)});
    lines << texts::format(QStringLiteral("Lev.d/t :%10s %6s"), {shortDate(eda.LeverDatum), hhnn(eda.LeverTijd, true)});
    const QString tr = eda.TransactieType == 1   ? QStringLiteral("Klok")
                       : eda.TransactieType == 2 ? QStringLiteral("Bedr.bem.")
                       : eda.TransactieType == 3 ? QStringLiteral("Admin.")
                                                 : QString();
    lines << texts::format(QStringLiteral("Tr.:%-10s Prod.:%6s"), {tr, eda.ProductCode});
    lines << texts::format(QStringLiteral("Gem.pr.veiling:%12s"), {FormatPrice(eda.GemVeilingPrijs)});
    lines << QStringLiteral("Tot.geveild   :")
                 + (eda.TotVeilQty > 0 ? texts::format(QStringLiteral("%12g"), {eda.TotVeilQty}) : QString());

    AddColumnLine(lines, QStringLiteral("Kopers/aantallen/opbrengst"));
    AddColumnLine(lines, QStringLiteral("  Aantal U    Prijs U  Veildatum -tijd   KoperNr Kopernaam"));
    for (const TKoper& k : std::as_const(eda.Kopers)) {
        QString line;
        FormatKoperLine(k, line);
        AddColumnLine(lines, line);
    }
    AddColumnLine(lines, QString(75, u'-'));
    AddColumnLine(lines, texts::format(QStringLiteral("Tot:%4d %66s"),
                                       {eda.TotAantal, QStringLiteral("(U=eenheidcode,1-stuks,2=bos,3=fust,4=laag,5=container)")}));

    eda.QtyDeviation = 0;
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
            eda.QtyDeviation = count - eda.TotAantal;
            const QString text = texts::text("EDI", 3,
                                             {unit, eda.TotAantal, count, eda.AVBnr, eda.Partijnr,
                                              core::VeilingName(m_state.EDAVeilingNr)},
                                             "Warning");
            if (m_manualErrors)
                m_dialogs.warning(text);
            lines << text;
            warning = QStringLiteral("Waarschuwing") + kCrLf + text;
        }
    }

    AddColumnLine(lines, texts::format(QStringLiteral("Gem.pr: %11s  BTW:%5s %44s"),
                                       {FormatPrice(eda.GemPrijs), eda.BTW,
                                        QStringLiteral("(globale eenheid=") + EDAUnitText(eda.PrijsEenheid) + u')'}));
    lines << QStringLiteral("Kwal./Keur/Sort.codes:");
    lines << eda.SortCodes;
}

} // namespace kv::messaging
