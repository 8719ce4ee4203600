#pragma once

#include <functional>

class QWidget;

namespace kv::core {

// What the master-data windows call on that is built elsewhere: the code-list imports. Empty hooks leave
// their buttons disabled.
struct MasterDataImports
{
    // Imports a code-list file the user picks into the window's table; true when imported.
    std::function<bool(QWidget* window)> companies;
    std::function<bool(QWidget* window)> containers;
    std::function<bool(QWidget* window)> sortCodes;
    std::function<bool(QWidget* window)> sortValues;
    std::function<bool(QWidget* window)> locations;
    std::function<bool(QWidget* window)> products;
    // Auction groups of a file the user picks: the auction, location, product-type selection and kind
    // (1 flowers, 2 plants).
    std::function<bool(QWidget* window, int veilingnr, int vestnr, int productType, int kind)> auctionGroups;
};

} // namespace kv::core
