/*
 * Turns the lines of a settlement message, one segment per line, into EDAState: the header values
 * and one TEDA per lot with its purchases. ReadEDA clears the state and sorts each message's lots
 * by note number, then lot number. It then checks the message type and reads the sender (UNB), the
 * header (BGM, DTM, NAD) and every PGI lot in turn. useDataModule must be called first for
 * sort-code texts and follow-cart checks; without it both are skipped. Values that cannot be
 * stored throw EEDAError, while unreadable values ask the user, whose Abort unwinds as an Abort
 * exception; both end in ReadEDA returning false.
 */
#include "messaging/edareader.h"

#include "core/codes/codevalues.h"
#include "core/dmod/aflevdmod.h"
#include "core/services/auctionmessaging.h"
#include "core/util/jqutil.h"
#include "messaging/edifactsegments.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/dialogs.h"
#include "platform/messagetexts.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace kv::messaging {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Position of the n-th (1-based) occurrence of c, or -1.
qsizetype nth(const QString& s, QChar c, int n, qsizetype from = 0)
{
    // Starting one before from lets the first search include position from itself; each further
    // search begins just past the previous hit. An n of zero returns from - 1.
    qsizetype pos = from - 1;
    for (int k = 0; k < n; ++k) {
        pos = s.indexOf(c, pos + 1);
        if (pos < 0)
            return -1;
    }
    return pos;
}

// Text after the n-th c up to the next stop character (or the end); empty when there is no n-th c.
QString after(const QString& line, QChar c, int n, QChar stop)
{
    // Positions are counted in the segment body as SegmentBody returns it, not in the raw line.
    const QString b = SegmentBody(line);
    const qsizetype p = nth(b, c, n);
    if (p < 0)
        return {};
    const qsizetype end = b.indexOf(stop, p + 1);
    // Without a stop character after the hit, the rest of the body is taken.
    return end < 0 ? b.mid(p + 1) : b.mid(p + 1, end - p - 1);
}

// Text after the n-th c up to the terminator.
QString afterToEnd(const QString& line, QChar c, int n)
{
    const QString b = SegmentBody(line);
    const qsizetype p = nth(b, c, n);
    return p < 0 ? QString() : b.mid(p + 1);
}

// Component index (0-based) of the element after the tag.
QString component(const QString& line, int index)
{
    const QString b = SegmentBody(line);
    // Only the first element after the tag is split into its ':' components: for a body
    // PRI+AAA:12,5, component 0 is AAA and component 1 is 12,5. A missing component is empty.
    const qsizetype plus = b.indexOf(u'+');
    if (plus < 0)
        return {};
    QString element = b.mid(plus + 1);
    const qsizetype nextPlus = element.indexOf(u'+');
    if (nextPlus >= 0)
        element = element.left(nextPlus);
    const QStringList parts = element.split(u':');
    return index < parts.size() ? parts.at(index) : QString();
}

bool startsWithTag(const QString& line, const char* tag)
{
    return line.startsWith(QLatin1String(tag));
}

QString encodingError(const char* what, const QString& value)
{
    return QStringLiteral("Exception encoding ") + QLatin1String(what) + u' ' + value + u'\r'
           + kv::texts::reportToOstrevan();
}

// What a settlement may hold; a value beyond refuses the message. Prices and amounts are in euros.
constexpr qint64 kMaxPurchaseQuantity = 9999999;
constexpr qint64 kMaxLotQuantity = 999999999;
constexpr double kMaxPrice = 999999.9999;
constexpr qint64 kMaxLotAmount = 999999999999999; // ten-thousandths: 99,999,999,999.9999

[[noreturn]] void outOfRange(const QString& what, const QString& segment, const QString& avbnr)
{
    // Refuses the whole message: the EEDAError reaches ReadEDA's handler, which shows it and
    // returns false.
    throw EEDAError(QStringLiteral("%1 buiten bereik in EDA bericht van AVB %2: %3").arg(what, avbnr, segment));
}

// Digits, with a sign in front at most.
bool isWholeNumber(const QString& text)
{
    // A lone sign or an empty text is not a number; 12345678901 counts as whole, while 12a and 1.5
    // do not.
    const qsizetype from = text.startsWith(u'-') || text.startsWith(u'+') ? 1 : 0;
    if (text.size() <= from)
        return false;
    for (qsizetype i = from; i < text.size(); ++i)
        if (text.at(i) < u'0' || text.at(i) > u'9')
            return false;
    return true;
}

} // namespace

EEDAError::EEDAError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}

QString EDAUnitText(const QString& code)
{
    return core::messaging::EDAUnitText(code);
}

void ParsePGI(const QString& segment, QString& partijnr, QString& avbnr)
{
    // Example: the body PGI+X+3:a:b:1234 gives partijnr 3 (between the second '+' and the first
    // ':') and avbnr 1234 (after the third ':'), padded to six by ZeroPad.
    const QString b = SegmentBody(segment);
    const qsizetype plus2 = nth(b, u'+', 2);
    const qsizetype colon1 = b.indexOf(u':');
    partijnr = plus2 >= 0 && colon1 > plus2 ? b.mid(plus2 + 1, colon1 - plus2 - 1)
               : plus2 >= 0 && colon1 < 0   ? b.mid(plus2 + 1)
                                            : QString();
    // A first ':' before the second '+', or no second '+', leaves the lot number empty, and it
    // becomes 1.
    if (partijnr.isEmpty())
        partijnr = QStringLiteral("1");
    const qsizetype colon3 = nth(b, u':', 3);
    avbnr = util::ZeroPad(colon3 < 0 ? QString() : b.mid(colon3 + 1), 6);
}

int ComparePGILots(const QStringList& a, const QStringList& b)
{
    QString pa, na, pb, nb;
    ParsePGI(a.isEmpty() ? QString() : a.first(), pa, na);
    ParsePGI(b.isEmpty() ? QString() : b.first(), pb, nb);
    // Note numbers are compared first and lot numbers second, both as case-sensitive text, so lot
    // 10 sorts before lot 2. The result is reduced to -1, 0 or 1.
    int c = QString::compare(na, nb, Qt::CaseSensitive);
    if (c == 0)
        c = QString::compare(pa, pb, Qt::CaseSensitive);
    return (c > 0) - (c < 0);
}

void SortEDALots(QStringList& lines)
{
    int start = 0;
    while (start < lines.size()) {
        // Each UNH to UNT range is one message; without a UNT its lots run to the end of the list.
        const int unh = FindSegment(lines, start, QStringLiteral("UNH"), std::nullopt, QStringLiteral("UNT"));
        if (unh < 0)
            return;
        int unt = FindSegment(lines, unh, QStringLiteral("UNT"), std::nullopt, QStringLiteral("UNZ"));
        if (unt < 0)
            unt = int(lines.size());
        QList<int> pgis;
        for (int i = unh + 1; i < unt; ++i)
            if (startsWithTag(lines.at(i), "PGI"))
                pgis << i;
        // A message without lots is skipped; start always moves past its UNH, so the loop ends.
        if (pgis.isEmpty()) {
            start = unt;
            if (start <= unh)
                start = unh + 1;
            continue;
        }
        QList<QStringList> lots;
        // A lot is its PGI line and every line up to the next PGI or the UNT, so the lots together
        // cover exactly the lines from the first PGI to the UNT.
        for (int k = 0; k < pgis.size(); ++k) {
            const int from = pgis.at(k);
            const int to = k + 1 < pgis.size() ? pgis.at(k + 1) : unt;
            lots << lines.mid(from, to - from);
        }
        // stable_sort keeps lots with equal keys in message order, and writing back in place
        // changes neither the line count nor any line outside the lots.
        std::stable_sort(lots.begin(), lots.end(),
                         [](const QStringList& a, const QStringList& b) { return ComparePGILots(a, b) < 0; });
        int at = pgis.first();
        for (const QStringList& lot : std::as_const(lots))
            for (const QString& l : lot)
                lines[at++] = l;
        // The next message search starts after the written lots, which end at the UNT.
        start = std::max(at, unh + 1);
    }
}

QString FixDecimalSeparator(const QString& text)
{
    // Only the last ',' or '.' is a decimal separator; earlier ones are taken as thousands
    // separators and dropped. 1.234,56 gives 1234 and 56 joined by the locale's decimal point, and
    // a text with neither is returned unchanged.
    const qsizetype last = std::max(text.lastIndexOf(u','), text.lastIndexOf(u'.'));
    if (last < 0)
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (i == last)
            out += QLocale().decimalPoint();
        else if (c != u',' && c != u'.')
            out += c;
    }
    return out;
}

EDAReader::EDAReader(ui::Dialogs& dialogs) : m_dialogs(dialogs) {}

void EDAReader::useDataModule(core::AflevDMod& dmod, db::Connection& connection)
{
    // The lambdas keep pointers, so the connection and the data module must outlive this reader or
    // the next useDataModule call.
    db::Connection* conn = &connection;
    m_sortCodeText = [conn](const QString& code) {
        return conn->scalar(QStringLiteral("SELECT FIRST 1 OMSCHRIJVING FROM SORTCODES WHERE CODE = :C"),
                            {{QStringLiteral("C"), code}})
            .toString();
    };
    core::AflevDMod* mod = &dmod;
    m_lookups = mod;
    m_followCart = [mod](const TEDA& current, const QString& pgiAvbnr, int veilingnr, const QString& aanvoerdernr) {
        // True only when the lookup finds the note, a cart index is set, the main note number
        // padded to six equals the current lot's AVBnr ignoring case, and exactly one lot row is
        // open.
        if (aanvoerdernr.trimmed().isEmpty())
            return false; // no supplier: nothing to look up
        QString avbnr6, mainAvbnr;
        int karIndex = -1, partijnr = 0, veiling = veilingnr;
        // Closes the check dataset on every return, the early ones and exceptions included.
        struct Close
        {
            core::AflevDMod* m;
            ~Close() { m->CloseEDAcheck(); }
        } close{mod};
        const bool found = mod->LocateEDAcheckAVB(aanvoerdernr, pgiAvbnr, QStringLiteral("A"), veilingnr,
                                                  current.LeverDatum, avbnr6, karIndex, partijnr, veiling, mainAvbnr);
        if (!found || mainAvbnr.isEmpty() || karIndex < 0)
            return false;
        if (util::ZeroPad(mainAvbnr, 6).compare(current.AVBnr, Qt::CaseInsensitive) != 0)
            return false;
        db::Dataset& partijen = mod->tbEDAcheckAVpartijen();
        // Read after the lookup and before Close runs, while the dataset is still open.
        return partijen.recordCount() == 1;
    };
}

void EDAReader::askOrAbort(const QString& text)
{
    // Ok goes on with the value the caller has already set; Abort unwinds the whole read to
    // ReadEDA, which returns false.
    const ui::Button b = m_dialogs.ask(ui::Icon::Error, ui::Button::Ok | ui::Button::Abort, text);
    if (b == ui::Button::Abort)
        throw Abort{};
}

bool EDAReader::ReadEDA(QStringList& lines)
{
    // When the guard is not engaged, nothing is read and the state is left as it is.
    const EDABusy busy(m_state);
    if (!busy.engaged())
        return false;
    // Every header value belongs to this settlement alone.
    m_state.EDAs.clear();
    m_state.EDAAanvoerdernr.clear();
    m_state.EDAStatus.clear();
    m_state.EDADatum = QDate();
    m_state.EDATijd = QTime();
    // -1 marks unknown: readSender must set the auction number, and readLot fills in the branch
    // number when readSender left it at -1.
    m_state.EDAVeilingNr = -1;
    m_state.EDAVestigingNr = -1;
    m_state.EDASender.clear();
    m_state.EDAReference.clear();
    // The follow-cart lists are read once for all the lots.
    if (m_lookups)
        m_lookups->BeginEDALookups();
    // Ends the lookups on every exit, the error paths included.
    const auto endLookups = qScopeGuard([this] {
        if (m_lookups)
            m_lookups->EndEDALookups();
    });
    try {
        // Sorting first means the lots of one note are read one after another.
        SortEDALots(lines);

        // The message type is accepted at the first UNH that names one of the three types;
        // reaching the last line without one refuses the message.
        for (int i = 0; i < lines.size(); ++i) {
            const QString& l = lines.at(i);
            if (startsWithTag(l, "UNH")
                && (l.contains(QLatin1String("PTYVWD")) || l.contains(QLatin1String("PVWEDI"))
                    || l.contains(QLatin1String("PRICAT"))))
                break;
            if (i == lines.size() - 1)
                throw EEDAError(QStringLiteral("Not an EDA message."));
        }

        readSender(lines);
        readHeader(lines);

        int i = 0;
        // readLot's resume line is forced forward by at least one line, so the loop always
        // advances.
        while (i < lines.size() - 1) {
            if (startsWithTag(lines.at(i), "PGI")) {
                const int resume = readLot(lines, i);
                // -1 means readLot stopped after too many rounds without progress and has already
                // shown its own box.
                if (resume < 0)
                    return false;
                i = std::max(resume, i + 1);
                if (stopRequested())
                    return false;
            } else {
                ++i;
            }
        }
        return !stopRequested();
    } catch (const Abort&) {
        return false;
    } catch (const std::exception& e) {
        QString message;
        if (const auto* eda = dynamic_cast<const EEDAError*>(&e))
            message = eda->message();
        else if (const auto* dbe = dynamic_cast<const db::DbError*>(&e))
            message = db::userMessage(*dbe);
        else
            message = QString::fromLocal8Bit(e.what());
        m_dialogs.ask(ui::Icon::Error, ui::Button::Ok | ui::Button::Abort,
                      texts::text("EDI", 8, {message}) + kCrLf + kCrLf + texts::reportToOstrevan() + kCrLf + kCrLf
                          + QStringLiteral("Klik Ok om door te gaan met verwerken dagafschriften") + kCrLf
                          + QStringLiteral("op Abort om af te breken."));
        return false;
    }
}

void EDAReader::readSender(const QStringList& lines)
{
    m_state.EDAVeilingNr = -1;
    m_state.EDAVestigingNr = -1;
    const int unh = FindSegment(lines, 0, QStringLiteral("UNH"));
    int unbLine = -1;
    // Only a UNB before the first UNH counts, and the first one found is used.
    for (int i = 0; i < (unh < 0 ? lines.size() : unh) && unbLine < 0; ++i)
        if (startsWithTag(lines.at(i), "UNB"))
            unbLine = i;
    const QString unb = unbLine >= 0 ? lines.at(unbLine) : QString();
    if (unbLine >= 0) {
        const auto element = [&unb](int n) {
            const QString e = GetSegmentElement(unb, n);
            // kAbsent marks a missing element, which is stored as empty.
            return e == kAbsent ? QString() : e.trimmed();
        };
        m_state.EDASender = element(2);
        m_state.EDAReference = element(5);
    }
    if (unbLine >= 0) {
        const qsizetype p = nth(unb, u'+', 2);
        // The sender code is the three characters after the second '+', upper-cased before it is
        // compared.
        const QString code = p < 0 ? QString() : unb.mid(p + 1, 3).toUpper();
        auto has = [&unb](const char* s) { return unb.contains(QLatin1String(s)); };
        int& veiling = m_state.EDAVeilingNr;
        int& vest = m_state.EDAVestigingNr;
        // The auction and branch numbers come from matching this code and the whole UNB text
        // against fixed codes. The branches are tried in this order, and the first match wins.
        if (code == u"VBA" || code.contains(QLatin1String("8:Z")) || has("+VBA") || has("8714231140214")
            || has("8713783439043")) {
            veiling = 1;
            vest = code.contains(QLatin1String("8:Z")) ? 8 : 1;
        } else if (code == u"FLO" || code == u"EEL" || code == u"ZON" || code == u"ELD" || has("+FH") || has("+VRM")
                   || has("8714231140184") || has("8713783439081") || has("8718288067623")) {
            veiling = 3;
            const struct { const char* a; const char* b; int vest; } rows[] = {
                {"FHN", "8714231140184", 2}, {"FHR", "8713783439081", 3}, {"8718288067623", nullptr, 33},
                {"FHB", nullptr, 4},         {"FHV", nullptr, 5},         {"FHE", nullptr, 7},
                {"VRM", nullptr, 24},
            };
            // The first row with a match sets the branch; with none, the branch stays -1 and
            // readLot takes it from the lot's NAD AV segment.
            for (const auto& r : rows) {
                if (has(r.a) || (r.b && has(r.b))) {
                    vest = r.vest;
                    break;
                }
            }
        } else if (code.contains(QLatin1String("10"))) {
            veiling = 2;
            vest = 2;
        } else if (code.contains(QLatin1String("6:Z"))) {
            veiling = 4;
            vest = 6;
        }
    }
    // A sender matching none of the branches refuses the message, and the error shows the UNB
    // line.
    if (m_state.EDAVeilingNr == -1)
        throw EEDAError(QStringLiteral("Cannot determine VeilingNr in PTYVWD/PVWEDI/PRICAT from") + kCrLf + unb);
}

void EDAReader::readHeader(const QStringList& lines)
{
    const int bgm = FindSegment(lines, 0, QStringLiteral("BGM"), QStringLiteral("492"));
    if (bgm >= 0) {
        // Without a BGM 492 segment the status stays empty, as ReadEDA cleared it.
        m_state.EDAStatus = SegmentBody(lines.at(bgm)).endsWith(u"46") ? QStringLiteral("Voorlopig") : QStringLiteral("Definitief");
    }
    // The header date is searched from the BGM up to the first PGI; without a BGM the search
    // starts at the last line.
    const int from = bgm >= 0 ? bgm : int(lines.size()) - 1;
    const int dtm = FindSegment(lines, from, QStringLiteral("DTM"), QStringLiteral("+137"), QStringLiteral("PGI"));
    if (dtm >= 0)
        DecodeDTM(lines.at(dtm), QStringLiteral("EDA datum/tijd (DTM 137)"), m_state.EDADatum, QDate(), QTime(),
                  m_state.EDATijd, true);
    const int nad = FindSegment(lines, 0, QStringLiteral("NAD"), QStringLiteral("MF"));
    if (nad >= 0) {
        QString nr = after(lines.at(nad), u'+', 2, u':');
        // Auction 4 keeps at most the last five characters of the supplier number; every other
        // auction pads it to six with ZeroPad.
        if (m_state.EDAVeilingNr == 4) {
            if (nr.size() > 5)
                nr = nr.right(5);
        } else {
            nr = util::ZeroPad(nr, 6);
        }
        m_state.EDAAanvoerdernr = nr;
    }
}

// Reads the lot starting at pgiLine; returns the line the scan resumes on, or -1 when the read stops.
int EDAReader::readLot(const QStringList& lines, int pgiLine)
{
    m_state.EDAs.append(TEDA());
    const qsizetype lotIndex = m_state.EDAs.size() - 1;
    // The entry is looked up by index each time instead of holding a reference into the list
    // across the calls below.
    auto lot = [this, lotIndex]() -> TEDA& { return m_state.EDAs[lotIndex]; };
    ParsePGI(lines.at(pgiLine), lot().Partijnr, lot().AVBnr);
    int veilingnr = m_state.EDAVeilingNr;
    // CheckVeilingnrByAVBnr may change the auction number for this note. Only the first lot's
    // result is stored in the state; every lot uses its own value for the follow-cart check.
    core::CheckVeilingnrByAVBnr(lot().AVBnr, veilingnr);
    if (lotIndex == 0)
        m_state.EDAVeilingNr = veilingnr;

    const QString pgi = QStringLiteral("PGI");
    int pos = pgiLine;
    // Each find searches from pos up to the next PGI and moves pos past what it found, so a lot's
    // segments are read in order and none twice. A missing segment leaves pos where it was.
    auto find = [&](const char* tag, const std::optional<QString>& contains) {
        const int idx = FindSegment(lines, pos, QLatin1String(tag), contains, pgi);
        if (idx >= 0)
            pos = idx + 1;
        return idx;
    };

    int idx = find("DTM", QStringLiteral("+35"));
    if (idx >= 0)
        DecodeDTM(lines.at(idx), QStringLiteral("Leverdatum/tijd (DTM 35)"), lot().LeverDatum, QDate(), QTime(),
                  lot().LeverTijd, false);

    idx = find("PRI", QStringLiteral("AAD"));
    if (idx >= 0) {
        bool ok = false;
        // An unreadable average price becomes 0 without a question.
        const double avg = QLocale().toDouble(FixDecimalSeparator(component(lines.at(idx), 1).trimmed()), &ok);
        lot().GemVeilingPrijs = ok ? avg : 0;
        // Written as not-less-or-equal so that a NaN value is refused as well.
        if (!(std::abs(lot().GemVeilingPrijs) <= kMaxPrice))
            outOfRange(QStringLiteral("Gemiddelde veilprijs"), lines.at(idx), lot().AVBnr);
        const QString qty = component(lines.at(idx), 4).trimmed();
        if (!qty.isEmpty()) {
            // An out-of-range quantity refuses the message; an unreadable one asks the user and
            // leaves 0.
            const double v = QLocale().toDouble(qty, &ok);
            if (ok && !(std::abs(v) <= double(kMaxLotQuantity)))
                outOfRange(QStringLiteral("Geveilde hoeveelheid"), lines.at(idx), lot().AVBnr);
            if (ok) {
                lot().TotVeilQty = v;
            } else {
                lot().TotVeilQty = 0;
                askOrAbort(encodingError("TotVeilQty", qty));
            }
        }
    }

    idx = find("TAX", QStringLiteral("VAT"));
    if (idx >= 0) {
        const QString b = SegmentBody(lines.at(idx));
        const qsizetype c2 = nth(b, u':', 2);
        QString vat;
        // The VAT rate is the text after the second ':' up to the next '+'. A rate gets a percent
        // sign, and an empty one stays empty.
        if (c2 >= 0) {
            const qsizetype end = b.indexOf(u'+', c2 + 1);
            vat = end < 0 ? b.mid(c2 + 1) : b.mid(c2 + 1, end - c2 - 1);
        }
        lot().BTW = vat.isEmpty() ? vat : vat + u'%';
    }

    idx = find("NAD", QStringLiteral("AV"));
    if (idx >= 0)
        lot().VeilingCode = after(lines.at(idx), u'+', 2, u':');
    // Only when the sender left the branch unknown: a numeric VeilingCode becomes the branch,
    // otherwise the auction number does.
    if (m_state.EDAVestigingNr == -1) {
        bool ok = false;
        const int v = lot().VeilingCode.toInt(&ok);
        m_state.EDAVestigingNr = ok ? v : m_state.EDAVeilingNr;
    }

    idx = find("RFF", QStringLiteral("IL"));
    if (idx >= 0)
        lot().RefIL = afterToEnd(lines.at(idx), u':', 1);
    idx = find("RFF", QStringLiteral("ACL"));
    if (idx >= 0)
        lot().RefACL = afterToEnd(lines.at(idx), u':', 1);

    idx = find("PAT", std::nullopt);
    if (idx >= 0) {
        const QString t = after(lines.at(idx), u'+', 2, u':');
        // K, B and A give 1, 2 and 3, the values the report prints; anything else gives 0.
        lot().TransactieType = t == u"K" ? 1 : t == u"B" ? 2 : t == u"A" ? 3 : 0;
    }

    idx = find("PIA", QStringLiteral("5"));
    if (idx >= 0)
        lot().ProductCode = after(lines.at(idx), u'+', 2, u':');

    // Every IMD +C+ segment up to the next PGI adds one sort-code line. Each find moves pos on, so
    // a segment skipped by continue is not met again.
    while ((idx = find("IMD", QStringLiteral("+C+"))) >= 0) {
        const QString b = SegmentBody(lines.at(idx));
        const qsizetype p3 = nth(b, u'+', 3);
        if (p3 < 0)
            continue;
        const qsizetype c1 = b.indexOf(u':', p3 + 1);
        // The value, after the third '+' up to the next ':', is padded on the left to three
        // characters; the code lies between that ':' and the following one.
        const QString value = (c1 < 0 ? b.mid(p3 + 1) : b.mid(p3 + 1, c1 - p3 - 1)).rightJustified(3);
        QString code;
        if (c1 >= 0) {
            const qsizetype c2 = b.indexOf(u':', c1 + 1);
            if (c2 >= 0)
                code = b.mid(c1 + 1, c2 - c1 - 1);
        }
        const QString descr = m_sortCodeText ? m_sortCodeText(code) : QString();
        // One line per code: the code, its description from SORTCODES cut to 20 characters, and
        // the value.
        lot().SortCodes += texts::format(QStringLiteral("%3s %-20s=%3s") + kCrLf, {code, descr.left(20), value});
        if (code.trimmed() == u"K01")
            lot().K01 = value.left(3);
        else if (code.trimmed() == u"K02")
            lot().K02 = value.left(3);
    }

    // Purchases.
    lot().TotAantal = 0;
    lot().Kopers.clear();
    lot().CorrectieCode.clear();
    lot().CorrectieText.clear();
    lot().PrijsEenheid.clear();
    lot().AantalEenheid.clear();
    // work is reused for every purchase, and only quantity, price and correction are reset each
    // round. A purchase without its own NAD BY or DTM therefore keeps the buyer and auction date
    // of the one before; the first purchase starts at the delivery date.
    TKoper work;
    work.VeilDatum = lot().LeverDatum;
    bool first = true;
    qint64 sum = 0;
    int noProgress = 0;
    int lastPos = -1;
    const QString unt = QStringLiteral("UNT");
    // One round per purchase, reading QTY, DTM, NAD BY, FTX CHG and PRI in that order.
    for (;;) {
        work.Aantal = 0;
        work.Prijs = 0;
        work.CorrectieCode = QStringLiteral("0");
        work.CorrectieText.clear();

        idx = find("QTY", std::nullopt);
        QString qtyUnit;
        if (idx >= 0) {
            const QString q = after(lines.at(idx), u':', 1, u':').trimmed();
            bool ok = false;
            work.Aantal = q.toInt(&ok);
            // A whole number too large for a quantity is no typing error: the message is refused.
            if ((!ok && isWholeNumber(q)) || std::abs(qint64(work.Aantal)) > kMaxPurchaseQuantity)
                outOfRange(QStringLiteral("Hoeveelheid"), lines.at(idx), lot().AVBnr);
            // Text that is not a number at all asks the user; with Ok the purchase counts as 0.
            if (!ok) {
                work.Aantal = 0;
                askOrAbort(encodingError("TempQty", q));
            }
            qtyUnit = afterToEnd(lines.at(idx), u':', 2).trimmed().left(3);
        }
        // work.AantalEenheid is set only by the first purchase, so every later unit is compared
        // with the first; one difference marks the lot's unit var.
        if (first)
            work.AantalEenheid = qtyUnit;
        else if (qtyUnit != work.AantalEenheid)
            lot().AantalEenheid = QStringLiteral("var");
        // Checked before adding, so TotAantal never holds a total beyond the limit.
        if (std::abs(qint64(lot().TotAantal) + work.Aantal) > kMaxLotQuantity)
            outOfRange(QStringLiteral("Totale hoeveelheid"), idx >= 0 ? lines.at(idx) : lines.at(pgiLine), lot().AVBnr);
        lot().TotAantal += work.Aantal;

        {
            // An auction date in DTM 7 is tried first, and DTM 97 only when there is none before
            // the next PGI.
            int d = FindSegment(lines, pos, QStringLiteral("DTM"), QStringLiteral("+7"), pgi);
            if (d < 0)
                d = FindSegment(lines, pos, QStringLiteral("DTM"), QStringLiteral("+97"), pgi);
            if (d >= 0) {
                pos = d + 1;
                DecodeDTM(lines.at(d), QStringLiteral("Veildatum/tijd (DTM 7)"), work.VeilDatum, lot().LeverDatum,
                          QTime(0, 0), work.VeilTijd, true);
            }
        }

        idx = find("NAD", QStringLiteral("BY"));
        if (idx >= 0) {
            const QString nr = after(lines.at(idx), u'+', 2, u':');
            bool ok = false;
            work.Kopernr = nr.trimmed().toInt(&ok);
            // A buyer number that is not an integer refuses the message.
            if (!ok)
                throw EEDAError(QStringLiteral("'%1' is geen geldig geheel getal.").arg(nr));
            const QString b = SegmentBody(lines.at(idx));
            // Without a third '+' the name is empty. Otherwise it is the text after the fourth
            // '+', or after the third when there is no fourth, with release characters removed,
            // trimmed and cut to 35 characters.
            if (nth(b, u'+', 3) < 0)
                work.Kopernaam.clear();
            else
                work.Kopernaam = RemoveReleaseCharacters(nth(b, u'+', 4) >= 0 ? afterToEnd(lines.at(idx), u'+', 4)
                                                                              : afterToEnd(lines.at(idx), u'+', 3))
                                     .trimmed()
                                     .left(35);
        }

        {
            // Unlike the other searches, the correction search also stops at UNT.
            const int f = FindSegment(lines, pos, QStringLiteral("FTX"), QStringLiteral("CHG"), pgi, unt);
            if (f >= 0) {
                pos = f + 1;
                const QString code = after(lines.at(f), u'+', 3, u':').left(3);
                work.CorrectieCode = code.isEmpty() ? QStringLiteral("0") : code;
                work.CorrectieText = RemoveReleaseCharacters(afterToEnd(lines.at(f), u'+', 4));
            }
            // The lot's correction code is the first purchase's. A later, different code sets ?
            // and asks the user, while a different text sets varieert without a question.
            if (lot().CorrectieCode.isEmpty()) {
                lot().CorrectieCode = work.CorrectieCode;
            } else if (lot().CorrectieCode != work.CorrectieCode) {
                lot().CorrectieCode = QStringLiteral("?");
                askOrAbort(QStringLiteral("Correctie code niet consistent"));
            }
            if (lot().CorrectieText.isEmpty())
                lot().CorrectieText = work.CorrectieText;
            else if (lot().CorrectieText != work.CorrectieText)
                lot().CorrectieText = QStringLiteral("varieert");
        }

        idx = find("PRI", std::nullopt);
        QString priceUnit;
        if (idx >= 0) {
            const QString p = component(lines.at(idx), 1).trimmed();
            if (!p.isEmpty()) {
                bool ok = false;
                const double v = QLocale().toDouble(FixDecimalSeparator(p), &ok);
                if (ok && std::isfinite(v) && std::abs(v) <= kMaxPrice) {
                    // Stored as a whole number of ten-thousandths: 1.5 gives 15000.
                    work.Prijs = std::llround(v * 10000.0);
                } else if (ok) {
                    outOfRange(QStringLiteral("Prijs"), lines.at(idx), lot().AVBnr);
                } else {
                    work.Prijs = 0;
                    askOrAbort(encodingError("Prijs", p));
                }
            }
            const QString b = SegmentBody(lines.at(idx));
            // The price unit is at most three characters taken after the last ':' of the body.
            priceUnit = b.mid(b.lastIndexOf(u':') + 1).left(3);
        }
        // Both factors are bounded above, so the product fits; the sum is checked before it grows.
        const qint64 amount = qint64(work.Aantal) * work.Prijs;
        // The same test as abs(sum) + abs(amount) > kMaxLotAmount, written so that the check
        // itself cannot overflow.
        if (std::abs(sum) > kMaxLotAmount - std::abs(amount))
            outOfRange(QStringLiteral("Partijbedrag"), idx >= 0 ? lines.at(idx) : lines.at(pgiLine), lot().AVBnr);
        sum += amount;
        if (first)
            work.PrijsEenheid = priceUnit;
        else if (priceUnit != work.PrijsEenheid)
            lot().PrijsEenheid = QStringLiteral("var");

        lot().Kopers.append(work);
        // On the first purchase, the lot's empty units take that purchase's units.
        if (first) {
            lot().AantalEenheid = lot().AantalEenheid.isEmpty() ? work.AantalEenheid : lot().AantalEenheid;
            lot().PrijsEenheid = lot().PrijsEenheid.isEmpty() ? work.PrijsEenheid : lot().PrijsEenheid;
        }
        first = false;
        // Counts rounds in which no segment was found, so pos did not move.
        if (pos == lastPos)
            ++noProgress;
        lastPos = pos;
        // Keeps the event loop running through a long message.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();

        // A follow cart's PGI continues this lot.
        if (pos < lines.size() && startsWithTag(lines.at(pos), "PGI")) {
            QString partij, avbnr;
            ParsePGI(lines.at(pos), partij, avbnr);
            if (partij == u"A" && m_followCart
                && m_followCart(lot(), avbnr, veilingnr, m_state.EDAAanvoerdernr)) {
                ++pos;
                continue;
            }
        }
        // The lot ends at the next PGI, at UNT, at the end of the lines or on a stop request.
        if (pos >= lines.size() || startsWithTag(lines.at(pos), "PGI") || startsWithTag(lines.at(pos), "UNT")
            || stopRequested())
            break;
        // More than 100 rounds without progress stop the whole read with an error box.
        if (noProgress > 100) {
            m_dialogs.error(QStringLiteral("Fout in EDA bericht van AVB %1 van %2,").arg(lot().AVBnr,
                                                                                      core::VestigingFullName(m_state.EDAVestigingNr))
                            + kCrLf + QStringLiteral("Lezen gestopt"));
            return -1;
        }
    }

    // Average price per unit: purchases of 10 at 1.50 and 30 at 2.00 give a sum of 750000, which
    // is 75 euros over 40 units, or 1.875. A total below 1 gives 0.
    lot().GemPrijs = lot().TotAantal >= 1 ? double(sum) / 10000.0 / lot().TotAantal : 0;
    if (!lot().Kopers.isEmpty()) {
        if (lot().AantalEenheid.isEmpty())
            lot().AantalEenheid = lot().Kopers.first().AantalEenheid;
        if (lot().PrijsEenheid.isEmpty())
            lot().PrijsEenheid = lot().Kopers.first().PrijsEenheid;
    }
    // At a PGI the scan resumes on that line, so ReadEDA starts the next lot there; otherwise it
    // resumes one line further on.
    if (pos < lines.size() && startsWithTag(lines.at(pos), "PGI"))
        return pos;
    return pos + 1;
}

} // namespace kv::messaging
