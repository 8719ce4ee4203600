#pragma once

#include <QString>
#include <QVariant>

#include <functional>

namespace kv::db {
class Dataset;
class Record;
}

// Rules of the master-data windows that need no window: the auction-group selection, the name search,
// the stock colour and the sort characteristics a quick code takes from its product.
namespace kv::core::masterdata {

// The selection controls of the auction-group window. Product type 10: general only, 11: flowers and general
// (no plants), 12: flowers only (no general, no plants), other values above 0: that type.
struct VeilgroepSelection
{
    int veilingnr = 0;
    int vestnr = 0;
    int productType = 0;
    bool activeOnly = false;

    bool isEmpty() const { return veilingnr <= 0 && vestnr <= 0 && productType <= 0 && !activeOnly; }
    // The selection as a readable condition, e.g. "(JQVeilingnr = '3') and (ProductType <> '3')"; empty for none.
    QString text() const;
    // Whether a row of VEILGROEPNRS passes.
    bool accepts(const db::Record& row) const;
};

// The name search of the company and product windows. Remembers the last row found; the next search starts
// after it. After the last row, or a search that found nothing, it starts at the first row again.
class NameSearch
{
public:
    // Starts over (a new search text, a regrouping, an all-active action).
    void reset() { m_last = -1; }
    int lastFound() const { return m_last; }
    // The next row (of rowCount) whose name contains text (trimmed, any case), or -1; empty text: -1 and
    // nothing changes.
    int find(const QString& text, int rowCount, const std::function<QString(int row)>& nameAt);

private:
    int m_last = -1;
};

// The margin typed in the container window: its whole number, 0 when it is none.
int marginFromText(const QString& text);
// A stock shown in red: at or below the margin. An empty stock (no stock kept) never is.
bool stockIsLow(const QVariant& stock, int margin);

// The quick code's sort characteristics after a product was chosen: SK1-SK4 of the product (found in
// products by PRODUCTCODE), cleared without a product; then every SK<n>VALUE whose SK<n> is empty is
// cleared. The quick code must be in edit or insert state.
void takeProductSortCodes(db::Dataset& snelcode, db::Dataset& products);

} // namespace kv::core::masterdata
