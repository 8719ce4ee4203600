#include "core/notes/numbering.h"

#include "core/util/jqutil.h"

#include <QRegularExpression>
#include <QStringList>

namespace kv::core {

namespace {

// Mask of a FloraHolland number: five letter-or-digit positions and a last letter position.
const QString& fhMask()
{
    static const QString mask = QStringLiteral("AAAAAL");
    return mask;
}

// Candidates tried before giving up when every number of the range is taken.
constexpr int kMaxTries = 1000000;

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

QStringList memoLines(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(lineBreak);
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

// Raises the prefix after its digit run overflowed: trailing 'Z's become 'A' and the character before them
// goes up by one; a leading 'Z' is never raised and stays.
QString carryPrefix(QString prefix)
{
    int i = prefix.size() - 1;
    while (i >= 0 && prefix.at(i) == u'Z')
        --i;
    for (int j = qMax(i + 1, 1); j < prefix.size(); ++j)
        prefix[j] = u'A';
    if (i >= 0)
        prefix[i] = QChar(char16_t(prefix.at(i).unicode() + 1));
    return prefix;
}

QString stepDigitRun(const QString& nr, int veilingnr, int count)
{
    const int width = AVBnrWidth(veilingnr);
    const QString s = util::ZeroPad(nr.trimmed(), width);

    // The digit run ends at the last digit from the second character on (at the first character when
    // there is none) and takes in the digits just before it.
    qsizetype end = 0;
    for (qsizetype i = s.size() - 1; i >= 1; --i) {
        if (isAsciiDigit(s.at(i))) {
            end = i;
            break;
        }
    }
    qsizetype start = end;
    while (start > 0 && isAsciiDigit(s.at(start - 1)))
        --start;

    const QString prefix = s.left(start).toUpper();
    const QString suffix = s.mid(end + 1).toUpper();
    const QString digits = s.mid(start, end - start + 1);

    bool isNumber = false;
    const qint64 value = digits.toLongLong(&isNumber);
    if (!isNumber || !isAsciiDigit(digits.at(0)))
        return prefix + digits + suffix;

    const qint64 wanted = value + count;
    if (wanted < 0)
        return QString(qMax<qsizetype>(width - nr.size(), 0), u'0') + nr;

    const QString stepped = util::ZeroPad(QString::number(wanted), int(digits.size()));
    const bool overflowed = stepped.toLongLong() < wanted;
    return (overflowed ? carryPrefix(prefix) : prefix) + stepped + suffix;
}

int stepOf(int avbsPrinted, int nwagens)
{
    return avbsPrinted >= 1 ? avbsPrinted : qMax(nwagens, 1);
}

// A note of the list holding the number, or one stands for a number a document took when it left: each of
// the numbers such a note took is issued, so stepping one at a time passes them all.
std::optional<TakenNote> takenNumber(NoteNumberContext& context, const QString& nr)
{
    if (context.issuedNumber(nr))
        return TakenNote{0, 1};
    return context.findNote(nr);
}

// Steps from nr until a number no note of the list and auction holds and no document took. A number that
// stepping leaves unchanged (one without digits) would be found again for ever: then there is no number.
QString firstFreeAfter(NoteNumberContext& context, int veilingnr, QString nr, int step, bool stepFromFound)
{
    for (int tries = 0;; ++tries) {
        const QString next = context.incAVBvolgnr(nr, veilingnr, step);
        const std::optional<TakenNote> taken = takenNumber(context, next);
        if (!taken)
            return next;
        if (next == nr || tries >= kMaxTries)
            return {};
        if (stepFromFound)
            step = stepOf(taken->avbsPrinted, taken->nwagens);
        nr = next;
    }
}

} // namespace

int AVBnrWidth(int veilingnr)
{
    return veilingnr == 1 ? 5 : 6;
}

QString ForbiddenAVBnrLetters(int veilingnr)
{
    switch (veilingnr) {
    case 1: return QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    case 3: return QStringLiteral("IOU");
    default: return {};
    }
}

QString IncMaskedAVBnr(const QString& mask, const QString& nr)
{
    if (mask.isEmpty() || mask.size() != nr.size())
        return {};
    QString r = nr.toUpper();
    if (r.size() != mask.size())
        return {};
    const QString forbidden = ForbiddenAVBnrLetters(3);
    for (qsizetype i = r.size() - 1; i >= 0; --i) {
        QChar c = r.at(i);
        if (c == u'9') {
            if (mask.at(i) == u'0') {
                r[i] = u'0';
                continue;
            }
            r[i] = u'A';
            break;
        }
        if (c == u'Z') {
            r[i] = mask.at(i) == u'L' ? u'A' : u'0';
            continue;
        }
        do
            c = QChar(char16_t(c.unicode() + 1));
        while (forbidden.contains(c));
        r[i] = c;
        break;
    }
    return r;
}

QString IncAVBvolgnr(const QString& nr, int veilingnr, int count)
{
    if (veilingnr == 3) {
        QString result = nr;
        for (int i = 0; i < count; ++i)
            result = IncMaskedAVBnr(fhMask(), result);
        return result;
    }
    return stepDigitRun(nr, veilingnr, count);
}

QString LastNonEmptyLine(const QString& text)
{
    const QStringList lines = memoLines(text);
    return lines.isEmpty() ? QString() : lines.last().trimmed();
}

QString KarAVBvolgnr(int kar, const QString& volgwagens, int veilingnr, const QString& nr)
{
    if (kar <= 1)
        return nr;
    const QStringList lines = memoLines(volgwagens);
    if (lines.size() < kar - 1)
        return IncAVBvolgnr(nr, veilingnr, kar - 1);
    return lines.at(kar - 2).trimmed();
}

QStringList NumbersOfNote(int veilingnr, const QString& abvolgnr, const QString& volgwagens, int avbsPrinted, int nwagens)
{
    QStringList numbers;
    if (abvolgnr.trimmed().isEmpty())
        return numbers;
    const int carts = stepOf(avbsPrinted, nwagens);
    for (int kar = 1; kar <= carts; ++kar) {
        const QString number = KarAVBvolgnr(kar, volgwagens, veilingnr, abvolgnr.trimmed()).trimmed();
        if (!number.isEmpty() && !numbers.contains(number))
            numbers << number;
    }
    return numbers;
}

QString FotodienstIRN(int veilingnr, int partijnr, const QString& volgwagens, int aanvoerdernr, const QString& nr,
                      const QString& selldateText)
{
    if (veilingnr != 1)
        return {};
    constexpr int perKar = 4;
    return util::ZeroPad(QString::number(aanvoerdernr), 6)
           + util::ZeroPad(KarAVBvolgnr(util::CeilDiv(partijnr, perKar), volgwagens, 1, nr), 5)
           + util::SeqLetter(partijnr, perKar) + selldateText.right(1);
}

std::optional<QString> NextAVBvolgnr(int veilingnr, NoteNumberContext& context)
{
    if (veilingnr == 3 && context.printA4FH()) {
        // The series number is offered, not taken: the note window takes it once the note passes its check.
        QString nr;
        for (;;) {
            if (!context.fhSeriesNumber(false, nr))
                return std::nullopt;
            if (!takenNumber(context, nr))
                return nr;
            if (!context.fhSeriesNumber(true, nr))
                return std::nullopt;
        }
    }

    const std::optional<LastNoteValues> last = context.lastNote();
    QString start;
    int step = 1;
    if (last) {
        const QString lastCart = veilingnr > 0 ? LastNonEmptyLine(last->volgwagens) : QString();
        const bool gpNote = veilingnr == 3 && last->veilvestnr == 5 && last->gpcode.trimmed() == u"GP+";
        const bool bloNote = last->abtype > 0 && last->aanvoertype == 1 && veilingnr != 1 && veilingnr != 3;
        if (last->avbsPrinted == 0 && (gpNote || bloNote)) {
            start = last->abvolgnr;
        } else if (!lastCart.isEmpty() && last->avbsPrinted < 1) {
            start = lastCart;
        } else {
            start = last->abvolgnr;
            step = stepOf(last->avbsPrinted, last->nwagens);
        }
    }

    const QString global = context.globalLastNumber();
    if (!global.isEmpty())
        return firstFreeAfter(context, veilingnr, global, 1, false);
    return firstFreeAfter(context, veilingnr, start, step, true);
}

} // namespace kv::core
