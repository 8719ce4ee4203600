/*
 * Holds the program's numbered message texts and a formatter for Delphi-style Format patterns.
 * text looks a message up by area, number and kind and puts its first line, such as "Error DB 1",
 * before it; the overload then fills the placeholders through format. format reads the pattern
 * once, copies plain text, and renders each placeholder from a QVariant argument in the default
 * locale; a placeholder it cannot fill is copied as written. The other functions return fixed
 * explanation texts.
 */
#include "platform/messagetexts.h"
#include "platform/varianttypes.h"

#include <QLocale>
#include <QVariant>

#include <cmath>
#include <cstring>

namespace kv::texts {

namespace {

struct NumberedText
{
    const char* kind; // "Error" or "Warning"
    const char* area; // AVB, JQ, DB, DL, EDI, NET, OPT, POP, SMTP
    // Together with kind and area it picks one text; the same number recurs across areas and
    // kinds.
    int number;
    const char* body; // the text after the first line, UTF-8
    const char* suffix = nullptr; // a placeholder right after the number ("Error EDI 12%s")
};

// One line per text; the first line of the message ("Error DB 1") is made from kind, area and number.
const NumberedText kTexts[] = {
    {"Error", "DB", 1,
     "De %0:s database of een tabel kan niet geopend worden.\r\nDe database moet geupdate, is beschadigd, onvolledig of\r\n"
     "niet compatible met uw %1:s versie.\r\n\r\nDe foutmelding = %2:s\r\n\r\nStart opnieuw op om uw database te laten updaten.\r\n"
     "U kunt evt. proberen uw laatste database backup terug te zetten.\r\n\r\nBlijven er problemen, noteer dan uw %1:s versie nr.,\r\n"
     "en neem contact op met Ostrevan.\r\nMaak evt. een backup van uw database en e-mail deze naar Ostrevan\r\n\r\n"
     "Foutmelding naar Ostrevan e-mailen?"},
    {"Error", "DB", 3,
     "De %0:sdatabase kan niet geopend worden.\r\nDelen van de database ontbreken of de database is\r\n"
     "niet compatible met uw %1:s versie.\r\n\r\nDe foutmelding = %2:s\r\n\r\n"
     "Druk op Ok om een andere database Netwerk locatie te proberen.\r\n"
     "Lukt dit niet, dan kunt u uw laatste database backup terugzetten of\r\n"
     "de database proberen te repareren (Bestand | Database beheer menu)\r\n"
     "(Maak dan eerst een backup van uw huidige database !)\r\n\r\n"
     "Blijven er problemen, noteer dan uw %1:s versie nr.,\r\nen neem contact op met Ostrevan.\r\n"
     "Maak evt. een backup van uw database en e-mail deze naar Ostrevan"},
    {"Error", "AVB", 11, "Bij BB,IB,MVA moet %s ingevuld zijn"},
    {"Error", "JQ", 17, "Sorteerkenmerk bestaat reeds;\r\nwijzig kenmerk of klik op Cancel/Annuleer!"},
    {"Error", "SMTP", 1, "SMTP server niet ingevuld"},
    {"Error", "SMTP", 3, "User ID niet ingevuld"},
    {"Error", "SMTP", 10,
     "Kan geen verbinding maken met SMTP server (connection failed).\r\n"
     "Controleer e-mail adres, e-mail afzender en SMTP server naam (=%s).\r\nMelding = %s"},
    {"Error", "POP", 1, "POP3 server niet ingevuld"},
    {"Error", "POP", 2, "User ID niet ingevuld"},
    {"Error", "POP", 3, "Paswoord niet ingevuld"},
    {"Error", "POP", 4,
     "POP server response error (userID/paswoord ongeldig?):\r\n%s\r\n\r\nVul evt. uw paswoord opnieuw in."},
    {"Error", "POP", 5,
     "Kan geen verbinding maken met POP server (connection failed).\r\n"
     "Controleer uw POP3 server naam. Vul evt. uw paswoord opnieuw in."},
    {"Error", "EDI", 3,
     "EAB bericht opstellen mislukt\r\nAanvoerbrief volgnummer: %s\r\nAanvoerdersnummer: %s\r\nVeiling: %s"},
    {"Error", "EDI", 7,
     "Kan EDI berichten niet ophalen van POP server\r\nof ophalen afgebroken,\r\n\r\nFoutmelding: \"%s\""},
    {"Error", "EDI", 12, "Kan %s bericht niet %s.", "%s"},
    {"Error", "EDI", 13, "Kan file %s niet opslaan"},
    // EAB responses.
    {"Error", "EDI", 9, "Fout tijdens lezen %s bericht,\r\n\r\nFoutmelding: \"%s\""},
    {"Error", "EDI", 11, "Fout tijdens verwerken EAB response bericht %s,\r\n\r\nFoutmelding: \"%s\""},
    {"Warning", "EDI", 6,
     "Geen aanvoerbrief gevonden voor EAB response bericht\r\nmet Aanvoerbriefnummer %s , %s,\r\n"
     "(BerichtID=\"%s\")\r\ngeen %s gegevens verwerkt."},
    {"Warning", "EDI", 7, "Partij %d in aanvoerbriefnummer %s\r\nvan %s niet gevonden\r\ngeen %s gegevens verwerkt"},
    {"Warning", "EDI", 10,
     "EAB response bericht bevat de volgende foutmelding\r\n"
     "voor aanvoerbrief nummer %s en partijnummer %d (van %s):\r\n%s"},
    // Day settlements.
    {"Error", "EDI", 5, "Kan gevevens met eenheid %s in EDA niet verwerken"},
    {"Error", "EDI", 8, "Fout tijdens lezen EDA bericht,\r\n\r\nFoutmelding: \"%s\""},
    {"Error", "EDI", 10, "Fout tijdens verwerken EDA bericht beginnend met ABnr. %s,\r\n\r\nFoutmelding: \"%s\""},
    {"Warning", "EDI", 2,
     "Kan gegevens met eenheid %s niet verwerken in AVB volgnr. %s\r\nvan  %s. \r\nGeen partij/bloem/steelprijs berekend."},
    {"Warning", "EDI", 3,
     "Aantal %0:s (=%1:d) in EDA komt niet overeen met\r\naantal %0:s (=%2:d) gespecificeerd\r\n"
     "in AVB volgnr. %3:s (Partij %4:s)\r\nvan %5:s."},
    {"Warning", "EDI", 5, "Aanvoerbriefnummer %s (Partij %s)\r\n(van %s) niet gevonden,\r\ngeen %s gegevens verwerkt"},
    {"Warning", "EDI", 9,
     "Elektronisch dagafschrift van partij %d in aanvoerbriefnummer %s\r\nvan %s is niet verwerkt\r\n"
     "omdat veildatum in dagafschrift %s afwijkt\r\nvan veildatum in aanvoerbrief: %s"},
};

// Example: 12345.678 with precision 4 gives "1.235e+04" from QString::number; the exponent "+04"
// is split into sign "+" and digits padded to "004", and with a comma as decimal point the result
// is "1,235E+004". A precision of 1 or less gives no decimals.
QString scientific(double value, int precision, const QLocale& locale)
{
    // Delphi style: d.ddd...E+ddd with precision significant digits.
    QString s = QString::number(value, 'e', std::max(0, precision - 1));
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    QString mantissa = s.left(e);
    QString exponent = s.mid(e + 1);
    // QString::number always writes a sign after the e, so the sign is taken off before the digits
    // are padded to three.
    const QChar sign = exponent.at(0);
    exponent.remove(0, 1);
    while (exponent.size() < 3)
        exponent.prepend(QLatin1Char('0'));
    mantissa.replace(QLatin1Char('.'), locale.decimalPoint());
    return mantissa + QLatin1Char('E') + sign + exponent;
}

} // namespace

// A linear search on all three keys, since one area and number can exist as both kinds: EDI 7 is
// an Error and a Warning. Example: ("EDI", 12, "Error") gives "Error EDI 12%s", CR LF, then the
// body, so formatting fills the suffix from the first argument. An unknown combination gives an
// empty string.
QString text(const char* area, int number, const char* kind)
{
    for (const NumberedText& t : kTexts) {
        if (t.number == number && std::strcmp(t.area, area) == 0 && std::strcmp(t.kind, kind) == 0)
            return QStringLiteral("%1 %2 %3").arg(QLatin1String(kind), QLatin1String(area)).arg(number)
                   + QLatin1String(t.suffix ? t.suffix : "") + QStringLiteral("\r\n") + QString::fromUtf8(t.body);
    }
    return {};
}

QString text(const char* area, int number, const QVariantList& args, const char* kind)
{
    // An unknown text gives an empty pattern, so the result is empty too.
    return format(text(area, number, kind), args);
}

QString connectionLostExplanation(bool embedded)
{
    // embedded picks the text for a database on this computer; otherwise the one for a network or
    // database server.
    if (embedded)
        return QStringLiteral("De verbinding met de database is verbroken: de database op deze computer is afgesloten of niet "
                              "meer beschikbaar.\r\n"
                              "Wijzigingen die nog niet waren opgeslagen, zijn niet bewaard.\r\n"
                              "Maak opnieuw verbinding; lukt dat niet, sluit het programma dan af en start het opnieuw.");
    return QStringLiteral("De verbinding met de database is verbroken: het netwerk of de databaseserver is niet bereikbaar.\r\n"
                          "Wijzigingen die nog niet waren opgeslagen, zijn niet bewaard.\r\n"
                          "Controleer de netwerkverbinding en of de databaseserver draait, en maak daarna opnieuw verbinding.");
}

QString readOnlyDatabaseExplanation()
{
    return QStringLiteral("De database is alleen-lezen: er kan niets in worden opgeslagen.\r\n"
                          "De database is niet beschadigd. Geef deze gebruiker schrijfrechten op het databasebestand en "
                          "de map ervan,\r\nof laat de beheerder de database terugzetten op lezen en schrijven.");
}

QString missingObjectExplanation()
{
    return QStringLiteral("Een tabel, kolom of procedure die het programma nodig heeft, ontbreekt in de database.\r\n"
                          "De database is nog niet bijgewerkt naar deze versie of is van een ander programma.\r\n"
                          "Start het programma opnieuw om de database te laten updaten, of zet uw laatste database backup terug.");
}

QString reportToOstrevan()
{
    return QStringLiteral("Meld deze foutmelding bij Ostrevan SVP");
}

QString restartComputer()
{
    return QStringLiteral("Sluit af en start uw PC en programma opnieuw op");
}

// Placeholder syntax: % [index:] [-] [width] [.precision] type, where width and precision are
// digits or * (taken from the next argument), and type is one of s d u x f n m e g in either case;
// %% gives a single %. next is the running argument index: an explicit index moves it, so after
// %1:s a plain %s takes argument 2.
QString format(const QString& pattern, const QVariantList& args)
{
    // The default locale supplies the decimal point for f, g and e, and grouping and currency for
    // n and m.
    const QLocale locale;
    QString out;
    out.reserve(pattern.size() + 16);
    qsizetype next = 0;
    const qsizetype n = pattern.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = pattern[i];
        if (c != QLatin1Char('%')) {
            out += c;
            ++i;
            continue;
        }
        const qsizetype start = i++;
        if (i < n && pattern[i] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        // Reads a width or precision. A * takes the next argument when it is integral; otherwise
        // it stores -2, which later marks the placeholder as unfillable, and takes no argument.
        // Digits are parsed as the number. Returns false when neither is there, leaving the value
        // as it was.
        auto readNumber = [&](int* value) -> bool {
            if (i < n && pattern[i] == QLatin1Char('*')) {
                ++i;
                if (next < args.size() && kv::isIntegralVariant(args[next])) {
                    *value = args[next++].toInt();
                    return true;
                }
                *value = -2;
                return true;
            }
            const qsizetype from = i;
            while (i < n && pattern[i].isDigit())
                ++i;
            if (i == from)
                return false;
            *value = pattern.mid(from, i - from).toInt();
            return true;
        };

        int index = -1;
        bool left = false;
        int width = -1;
        int precision = -1;
        int number = -1;
        const qsizetype mark = i;
        // Leading digits are an index only when a colon follows; otherwise the scan goes back to
        // mark and they are read again as the width. Example: "%0:s" has index 0, "%10s" has width
        // 10.
        while (i < n && pattern[i].isDigit())
            ++i;
        if (i > mark && i < n && pattern[i] == QLatin1Char(':')) {
            number = pattern.mid(mark, i - mark).toInt();
            index = number;
            ++i;
        } else {
            i = mark;
        }
        if (i < n && pattern[i] == QLatin1Char('-')) {
            left = true;
            ++i;
        }
        readNumber(&width);
        if (i < n && pattern[i] == QLatin1Char('.')) {
            ++i;
            if (!readNumber(&precision))
                precision = 0;
        }
        // A pattern that ends inside a placeholder, or a * without an integral argument, is copied
        // as written.
        if (i >= n || width == -2 || precision == -2) {
            out += pattern.mid(start, i - start);
            continue;
        }
        const QChar type = pattern[i].toLower();
        ++i;
        if (index >= 0)
            next = index;
        // Too few arguments: the placeholder stays as written, so "%s" with no arguments gives
        // "%s".
        if (next >= args.size()) {
            out += pattern.mid(start, i - start);
            continue;
        }
        const QVariant& arg = args[next];
        QString piece;
        bool ok = true;
        switch (type.unicode()) {
        case 's':
            piece = arg.toString();
            // Precision cuts strings: "%.3s" with "abcdef" gives "abc".
            if (precision >= 0)
                piece = piece.left(precision);
            break;
        case 'd':
        case 'u':
            // An argument that kv::isIntegralVariant rejects leaves the placeholder as written.
            if (!kv::isIntegralVariant(arg)) {
                ok = false;
                break;
            }
            {
                const qint64 v = type == QLatin1Char('u') ? qint64(arg.toULongLong()) : arg.toLongLong();
                // The sign is added after the padding, so zeros go between sign and digits: -42
                // with "%.5d" gives "-00042".
                QString digits = QString::number(v < 0 ? -v : v);
                if (precision > digits.size())
                    digits = QString(precision - digits.size(), QLatin1Char('0')) + digits;
                piece = v < 0 ? QLatin1Char('-') + digits : digits;
            }
            break;
        case 'x':
            if (!kv::isIntegralVariant(arg)) {
                ok = false;
                break;
            }
            // Upper-case hex padded with zeros to the precision: 255 with "%.4x" gives "00FF".
            piece = QString::number(arg.toULongLong(), 16).toUpper();
            if (precision > piece.size())
                piece = QString(precision - piece.size(), QLatin1Char('0')) + piece;
            break;
        case 'f':
        case 'n':
        case 'm':
        case 'e':
        case 'g':
            if (!kv::isNumericVariant(arg)) {
                ok = false;
                break;
            }
            {
                const double v = arg.toDouble();
                if (type == QLatin1Char('f')) {
                    // f, n and m default to 2 decimals. f only swaps the dot for the locale's
                    // decimal point, n also groups thousands, and m adds the locale's currency
                    // symbol. Example with a comma locale: 1234.5 gives "1234,50" with f and
                    // "1.234,50" with n.
                    piece = QString::number(v, 'f', precision < 0 ? 2 : precision);
                    piece.replace(QLatin1Char('.'), locale.decimalPoint());
                } else if (type == QLatin1Char('n')) {
                    piece = locale.toString(v, 'f', precision < 0 ? 2 : precision);
                } else if (type == QLatin1Char('m')) {
                    piece = locale.toCurrencyString(v, QString(), precision < 0 ? 2 : precision);
                } else if (type == QLatin1Char('e')) {
                    // e and g default to 15 significant digits.
                    piece = scientific(v, precision < 0 ? 15 : precision, locale);
                } else {
                    piece = QString::number(v, 'g', precision < 0 ? 15 : precision);
                    piece.replace(QLatin1Char('.'), locale.decimalPoint());
                }
            }
            break;
        default:
            ok = false;
            break;
        }
        // An unknown type or an unfit argument copies the whole placeholder as written; next does
        // not advance, so the same argument serves the next placeholder.
        if (!ok) {
            out += pattern.mid(start, i - start);
            continue;
        }
        ++next;
        // Width pads with spaces, on the right for "-" and on the left otherwise; a longer piece
        // is never cut.
        if (width > piece.size())
            piece = left ? piece.leftJustified(width) : piece.rightJustified(width);
        out += piece;
    }
    return out;
}

} // namespace kv::texts
