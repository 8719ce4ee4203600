/*
 * Classifies Firebird failures by the engine status codes a DbError carries and turns them into
 * Dutch messages for users. Most of DbError's predicates test m_gdsCodes against a group of codes,
 * some together with the operating system's error number or the message text. explainedMessage
 * tries these groups in a fixed order, uses the first explanation that applies, and places the
 * engine's text below it. userMessage adds a general sentence for engine texts that nothing
 * explained. refuseUnstorableText checks typed texts before storage and throws one
 * UnstorableTextError naming every problem.
 */
#include "platform/db/dberror.h"
#include "platform/messagetexts.h"
#include "platform/settings/stringcipher.h"
#include "platform/text/cp1252.h"

#include <algorithm>
#include <cerrno>
#include <initializer_list>

#include <ibase.h>

namespace kv::db {

namespace {

bool hasAny(const std::vector<long>& codes, std::initializer_list<long> wanted)
{
    // True when any code of the status is among the wanted ones; an empty status gives false.
    return std::any_of(codes.begin(), codes.end(), [&](long c) {
        return std::find(wanted.begin(), wanted.end(), c) != wanted.end();
    });
}

} // namespace

// The message is kept both as a QString and as the runtime_error text that what() returns.
DbError::DbError(const QString& message, std::vector<long> gdsCodes, int sqlCode)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_gdsCodes(std::move(gdsCodes))
    , m_sqlCode(sqlCode)
{
}

bool DbError::hasCode(long gdsCode) const
{
    return std::find(m_gdsCodes.begin(), m_gdsCodes.end(), gdsCode) != m_gdsCodes.end();
}

QString DbError::constraintName() const
{
    return m_constraint;
}

bool DbError::isUniqueViolation() const
{
    return hasAny(m_gdsCodes, {isc_unique_key_violation, isc_no_dup});
}

bool DbError::isLockConflict() const
{
    // Update conflicts, deadlocks and lock timeouts all count as a lock conflict, because each
    // means another attachment holds the data.
    return hasAny(m_gdsCodes, {isc_lock_conflict, isc_update_conflict, isc_deadlock, isc_lock_timeout});
}

bool DbError::isConnectionLost() const
{
    return hasAny(m_gdsCodes, {isc_network_error, isc_net_read_err, isc_net_write_err, isc_shutdown,
                               isc_att_shutdown, isc_conn_lost, isc_lost_db_connection});
}

bool DbError::isInUseElsewhere() const
{
    return hasCode(isc_already_opened);
}

bool DbError::isLoginRefused() const
{
    return hasCode(isc_login);
}

void DbError::setColumn(const QString& table, const QString& column)
{
    m_table = table;
    m_column = column;
}

bool DbError::isMissingFile() const
{
    // An I/O error alone is not enough: only the OS error ENOENT makes it a missing file, so a
    // permission error is not reported as missing.
    return hasAny(m_gdsCodes, {isc_io_error, isc_io_open_err}) && m_osError == ENOENT;
}

bool DbError::isMissingObject() const
{
    return hasAny(m_gdsCodes, {isc_dsql_relation_err, isc_dsql_field_err, isc_dsql_procedure_err});
}

bool DbError::isReadOnly() const
{
    if (hasCode(isc_read_only_database))
        return true;
    // A file the engine can open for reading only: "no permission for read-write access to database".
    if (hasCode(isc_no_priv) && m_message.contains(QLatin1String("read-write access to database")))
        return true;
    // The third way is an I/O error whose OS error is a denied access, a read-only file system, or
    // a refused operation.
    return hasAny(m_gdsCodes, {isc_io_error, isc_io_open_err})
        && (m_osError == EACCES || m_osError == EROFS || m_osError == EPERM);
}

namespace {

// A value the engine refused, in the words of a user.
QString refusedValueExplanation(const DbError& error)
{
    const auto& codes = error.gdsCodes();
    // The first matching group wins; for example, a status with both a truncation and a check
    // constraint code gets the length text.
    if (hasAny(codes, {isc_string_truncation, isc_trunc_limits}))
        return QStringLiteral("Een ingevoerde tekst is langer dan het veld toestaat en is niet opgeslagen.");
    if (hasAny(codes, {isc_numeric_out_of_range}))
        return QStringLiteral("Een ingevoerd getal is te groot voor het veld en is niet opgeslagen.");
    // The field is named only when the dataset has set its caption on the error.
    if (hasAny(codes, {isc_not_valid, isc_not_valid_for}))
        return error.fieldCaption().isEmpty()
                   ? QStringLiteral("Een verplicht veld is niet ingevuld; de gegevens zijn niet opgeslagen.")
                   : QStringLiteral("Het veld \"%1\" moet ingevuld zijn; de gegevens zijn niet opgeslagen.")
                         .arg(error.fieldCaption());
    if (hasAny(codes, {isc_convert_error}))
        return QStringLiteral("Een ingevoerde waarde heeft niet de juiste vorm (bijvoorbeeld tekst waar een getal of datum "
                              "hoort) en is niet opgeslagen.");
    if (error.isUniqueViolation())
        return QStringLiteral("Deze waarde bestaat al; vul een unieke waarde in.");
    if (hasAny(codes, {isc_foreign_key}))
        return QStringLiteral("Deze gegevens horen bij andere gegevens (of worden daarin gebruikt) en kunnen zo niet "
                              "worden opgeslagen of verwijderd.");
    if (hasAny(codes, {isc_check_constraint}))
        return QStringLiteral("Een ingevoerde waarde valt buiten de toegestane waarden en is niet opgeslagen.");
    if (hasAny(codes, {isc_arith_except}))
        return QStringLiteral("Een ingevoerde waarde past niet in het veld en is niet opgeslagen.");
    // An empty result means no explanation: explainedMessage then returns the engine's text alone.
    return {};
}

QString withEngineText(const QString& explanation, const DbError& error)
{
    // The explanation comes first, then a blank line, a heading, and the engine's text, with CRLF
    // line breaks.
    return explanation + QStringLiteral("\r\n\r\nMelding van de database:\r\n") + error.message();
}

} // namespace

QString inUseText(const QString& what, const QStringList& holders)
{
    // A blank what gives a general plural subject; otherwise the trimmed name is used with a
    // singular verb.
    const QString subject = what.trimmed().isEmpty() ? QStringLiteral("Deze gegevens zijn") : what.trimmed() + QStringLiteral(" is");
    if (holders.isEmpty())
        return subject + QStringLiteral(" op dit moment in gebruik in een ander venster of op een andere werkplek.");
    // Several holders are listed, separated by commas.
    return subject + QStringLiteral(" op dit moment in gebruik door gebruiker %1.").arg(holders.join(QStringLiteral(", ")));
}

QString explainedMessage(const DbError& error)
{
    // Which data another user holds is what the user can act on; the engine's words for it say nothing more.
    if (error.isLockConflict())
        return inUseText(error.lockedRow(), error.lockHolders())
               + QStringLiteral("\r\nEr is nu niets gewijzigd; probeer het straks opnieuw.");
    QString explanation;
    // The order decides which explanation applies when a status matches several groups: lost
    // connection, then read-only, login, missing object, then refused values.
    if (error.isConnectionLost())
        explanation = texts::connectionLostExplanation(error.isEmbedded());
    else if (error.isReadOnly())
        explanation = texts::readOnlyDatabaseExplanation();
    else if (error.isLoginRefused())
        explanation = QStringLiteral("Aanmelden bij de database is mislukt: de gebruikersnaam of het wachtwoord is onjuist.");
    else if (error.isMissingObject())
        explanation = texts::missingObjectExplanation();
    else
        explanation = refusedValueExplanation(error);
    // Without an explanation, the engine's text is returned unchanged; userMessage relies on this
    // to recognise unexplained texts.
    if (explanation.isEmpty())
        return error.message();
    return withEngineText(explanation, error);
}

void refuseUnstorableText(const QList<TypedText>& typed)
{
    QStringList lines;
    bool characters = false;
    for (const TypedText& t : typed) {
        // A refusal replaces every character and length check for its field.
        if (!t.refusal.isEmpty()) {
            lines << t.refusal;
            continue;
        }
        // The settings keep an enciphered text trimmed.
        const QString text = t.enciphered ? t.text.trimmed() : t.text;
        // Each field whose text has characters reported by charactersWithoutByte gets one line
        // naming its caption and those characters.
        const QStringList lost = charactersWithoutByte(text);
        if (!lost.isEmpty()) {
            characters = true;
            lines << (t.enciphered ? QStringLiteral("Het veld \"%1\" bevat tekens die niet versleuteld bewaard kunnen worden: %2.")
                                   : QStringLiteral("Het veld \"%1\" bevat tekens die de database niet kan bewaren: %2."))
                         .arg(t.caption, listedCharacters(lost));
        } else if (t.enciphered && text.size() > settings::kMaxCipherTextLength) {
            // Length is checked only for an enciphered text whose characters all passed, against
            // kMaxCipherTextLength.
            lines << QStringLiteral("Het veld \"%1\" is te lang om versleuteld te bewaren (maximaal %2 tekens).")
                         .arg(t.caption)
                         .arg(settings::kMaxCipherTextLength);
        }
    }
    // With nothing to refuse, the function returns normally and storage may go on.
    if (lines.isEmpty())
        return;
    // The closing advice is added only when characters were the problem, not for refusals or
    // lengths alone.
    if (characters)
        lines << QStringLiteral("Vervang of verwijder deze tekens.");
    // All lines form one message, so the user sees every problem at once.
    throw UnstorableTextError(lines.join(QStringLiteral("\r\n")));
}

QString userMessage(const DbError& error, const QString& whatHappened)
{
    // The caller's sentence is prefixed as it is; its line break is its own.
    if (!whatHappened.isEmpty())
        return whatHappened + explainedMessage(error);
    // A text that differs from the engine's message is already explained, and a status with no
    // codes is the layer's own message.
    const QString explained = explainedMessage(error);
    // Only the engine's own texts (they carry its status codes) need a Dutch sentence before them.
    if (explained != error.message() || error.gdsCodes().empty())
        return explained;
    // Only engine texts with codes and no explanation reach this point.
    return withEngineText(QStringLiteral("De database heeft de bewerking geweigerd."), error);
}

} // namespace kv::db
