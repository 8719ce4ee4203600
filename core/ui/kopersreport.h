#pragma once

#include "core/ui/reportforms.h"

#include <optional>

namespace kv::db {
class Dataset;
}

namespace kv::core {

// "Koperslijst": the buyers of the analysis, one line each, from the top down to the print maximum,
// with the number of buyers and the maximum under the last line.
class TJQKopersRepForm : public TJQSchedRepForm
{
public:
    struct Options
    {
        bool allLists = false;          // the box names "Alle Lijsten" in place of the list
        QString listDescr;
        std::optional<int> printMax;    // empty: every buyer prints
        QString printMaxText;           // as the field shows it
    };

    // The title of info is replaced by "Koperslijst".
    TJQKopersRepForm(Info info, db::Dataset& kopers, Options options);

    // The pages of the buyers as the query holds them now; the query goes back to its first row.
    report::PreparedReport prepare();

private:
    db::Dataset& m_kopers;
    Options m_options;
};

} // namespace kv::core
