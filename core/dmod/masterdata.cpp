/*
 * Describes which auction groups to show, both as filter text and as an in-memory row test, and
 * provides small helpers for master-data screens. These helpers are a name search that resumes
 * after its last hit, parsing of a stock margin, a low-stock test, and copying the four sort codes
 * of a quick code's product into the quick-code row.
 */
#include "core/dmod/masterdata.h"

#include "platform/db/dataset.h"

#include <QStringList>

namespace kv::core::masterdata {

namespace {

// A null never passes a comparison, as in the database.
bool compare(const db::Value& v, const std::function<bool(int)>& test)
{
    return !v.isNull() && test(v.asInt());
}

} // namespace

QString VeilgroepSelection::text() const
{
    QStringList parts;
    if (veilingnr > 0)
        parts << QStringLiteral("(JQVeilingnr = '%1')").arg(veilingnr);
    if (vestnr > 0)
        parts << QStringLiteral("(VeilVestnr = '%1')").arg(vestnr);
    // Codes 10, 11 and 12 select groups of product types rather than one type; any other positive
    // code must match exactly, and zero or below adds no condition.
    switch (productType) {
    case 10:
        parts << QStringLiteral("(ProductType = '0')");
        break;
    case 11:
        parts << QStringLiteral("(ProductType <> '3')");
        break;
    case 12:
        parts << QStringLiteral("((ProductType > '0') and (ProductType <> '3'))");
        break;
    default:
        if (productType > 0)
            parts << QStringLiteral("(ProductType = '%1')").arg(productType);
    }
    if (activeOnly)
        parts << QStringLiteral("(Active = 'true')");
    // With no condition set, the result is an empty string.
    return parts.join(QStringLiteral(" and "));
}

// Keeps the same cases as text() but tests a fetched row in memory: the ID fields must equal their
// values, codes 10, 11 and 12 use the same comparisons as there, and Active must be non-zero; any
// null tested field rejects the row.
bool VeilgroepSelection::accepts(const db::Record& row) const
{
    if (veilingnr > 0 && !compare(row.value(QStringLiteral("JQVEILINGNR")), [this](int v) { return v == veilingnr; }))
        return false;
    if (vestnr > 0 && !compare(row.value(QStringLiteral("VEILVESTNR")), [this](int v) { return v == vestnr; }))
        return false;
    if (productType > 0) {
        const db::Value type = row.value(QStringLiteral("PRODUCTTYPE"));
        std::function<bool(int)> test;
        switch (productType) {
        case 10:
            test = [](int t) { return t == 0; };
            break;
        case 11:
            test = [](int t) { return t != 3; };
            break;
        case 12:
            test = [](int t) { return t > 0 && t != 3; };
            break;
        default:
            test = [this](int t) { return t == productType; };
        }
        if (!compare(type, test))
            return false;
    }
    if (activeOnly && !compare(row.value(QStringLiteral("ACTIVE")), [](int v) { return v != 0; }))
        return false;
    return true;
}

int NameSearch::find(const QString& text, int rowCount, const std::function<QString(int row)>& nameAt)
{
    const QString wanted = text.trimmed().toUpper();
    if (wanted.isEmpty())
        return -1;
    // After the last row the search starts at the top again; a search that found nothing does too.
    const int start = (m_last < 0 || m_last >= rowCount - 1) ? 0 : m_last + 1;
    for (int row = start; row < rowCount; ++row) {
        if (nameAt(row).toUpper().contains(wanted)) {
            m_last = row;
            return row;
        }
    }
    m_last = -1;
    return -1;
}

int marginFromText(const QString& text)
{
    bool ok = false;
    const int margin = text.trimmed().toInt(&ok);
    // Empty or non-numeric text gives margin 0.
    return ok ? margin : 0;
}

bool stockIsLow(const QVariant& stock, int margin)
{
    if (stock.isNull() || !stock.isValid())
        return false;
    bool ok = false;
    const qint64 value = stock.toLongLong(&ok);
    // Stock equal to the margin counts as low (5 with margin 5); non-numeric stock never does.
    return ok && value <= margin;
}

void takeProductSortCodes(db::Dataset& snelcode, db::Dataset& products)
{
    const QVariant product = snelcode.value(QStringLiteral("PRODUCTCODE"));
    bool found = false;
    // Without a product code, or when the product is not found, all four sort codes are cleared.
    if (!product.isNull()) {
        if (!products.isActive())
            products.open();
        found = products.locate({QStringLiteral("PRODUCTCODE")}, {product});
    }
    for (int n = 1; n <= 4; ++n) {
        const QString sk = QStringLiteral("SK%1").arg(n);
        snelcode.fieldByName(sk).setValue(found ? products.value(sk) : QVariant());
    }
    // Runs after the copy, so a sort code left empty by the product also clears its value.
    for (int n = 1; n <= 4; ++n) {
        if (snelcode.value(QStringLiteral("SK%1").arg(n)).toString().trimmed().isEmpty())
            snelcode.fieldByName(QStringLiteral("SK%1VALUE").arg(n)).clear();
    }
}

} // namespace kv::core::masterdata
