/*
 * Gives the picture settings window its database values. One dataset covers the AANVOERDERNRS rows
 * with JQVEILINGNR = 0, ordered so the main company comes first. The picture-number prefix and
 * next number are read and written through the settingsrow helpers. open must run before
 * company(), checkGln or post are used. post refuses unstorable text, posts any pending company
 * edit, writes the numbering, then updates the cached prefix and next number.
 */
#include "pictures/picturesettingsrows.h"

#include "core/settings/settingsrow.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"

namespace kv::pictures {

namespace {
// Column names in the settings row; the same names are the keys of the value maps and of the
// caption map.
const QString kPrefix = QStringLiteral("IMAGENRPREFIX");
const QString kNext = QStringLiteral("NEXTIMAGEIDNR");
}

PictureSettingsRows::PictureSettingsRows(kv::db::Connection& connection)
    : m_connection(connection)
    , m_company(std::make_unique<kv::db::Dataset>(connection))
{
    m_company->setTableName(QStringLiteral("AANVOERDERNRS"));
    m_company->setServerFilter(QStringLiteral("JQVEILINGNR = 0"));
    // The main company's row (number 0) first.
    m_company->setOrderBy(QStringLiteral("AANVOERDERNR"));
}

PictureSettingsRows::~PictureSettingsRows() = default;

void PictureSettingsRows::open()
{
    // Refreshes only when no edit is pending, so reopening never discards the user's changes.
    if (m_company->isActive() && !m_company->isEditing())
        m_company->refresh();
    else if (!m_company->isActive())
        m_company->open();
    m_company->first();
    const QVariantMap values = kv::core::settingsrow::read(m_connection, kv::core::settingsrow::pictureColumns());
    m_prefix = values.value(kPrefix).toString().trimmed();
    m_next = values.value(kNext);
}

std::optional<QString> PictureSettingsRows::glnError(const QVariant& gln)
{
    if (gln.isNull() || gln.toString().trimmed().isEmpty())
        return std::nullopt;
    bool ok = false;
    // Example: 123 returns the error; 8712345678901 passes; 0 passes; text that does not parse (ok
    // is false) also passes.
    const qint64 value = gln.toLongLong(&ok);
    // 0 passes as no number; anything else needs 13 digits, a sign being none.
    if (ok && value != 0 && (value < 1000000000000LL || value > 9999999999999LL))
        return QStringLiteral("Ongeldig EAN nr., moet 13 cijferig zijn (of geheel leeg)");
    return std::nullopt;
}

std::optional<QString> PictureSettingsRows::checkGln() const
{
    if (!m_company->isActive() || m_company->isEmpty())
        return std::nullopt;
    return glnError(m_company->value(QStringLiteral("BEDREAN")));
}

QList<kv::db::TypedText> PictureSettingsRows::typedTexts(const QString& prefix, const QString& prefixCaption)
{
    return m_company->typedTexts()
           + kv::core::settingsrow::typedTexts({{kPrefix, prefix.trimmed()}}, {{kPrefix, prefixCaption}});
}

void PictureSettingsRows::refuseUnstorableText(const QString& prefix, const QString& prefixCaption)
{
    kv::db::refuseUnstorableText(typedTexts(prefix, prefixCaption));
}

void PictureSettingsRows::post(const QString& prefix, const QString& prefixCaption, const QVariant& nextImageIdNr)
{
    refuseUnstorableText(prefix, prefixCaption);
    if (m_company->isActive() && m_company->isEditing())
        m_company->post();
    QVariantMap values{{kPrefix, prefix.trimmed()}};
    // A blank next number is left out of the write, so the stored one stays and m_next is not
    // changed.
    if (!nextImageIdNr.isNull() && !nextImageIdNr.toString().trimmed().isEmpty())
        values.insert(kNext, nextImageIdNr.toInt());
    // Commits, keeping the transaction open.
    kv::core::settingsrow::write(m_connection, values, {{kPrefix, prefixCaption}}, kv::core::settingsrow::pictureColumns());
    m_prefix = prefix.trimmed();
    if (values.contains(kNext))
        m_next = values.value(kNext);
}

void PictureSettingsRows::cancel()
{
    if (m_company->isActive() && m_company->isEditing())
        m_company->cancel();
}

} // namespace kv::pictures
