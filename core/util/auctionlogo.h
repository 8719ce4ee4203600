#pragma once

#include <QImage>
#include <QSize>

namespace kv::core {

// An auction's own logo: its name in white, bold, on a rounded plate of the auction's colour, on a
// transparent ground. Auctions 1 (FH Aalsmeer), 2 and 3 (FloraHolland) and 4 (Plantion); a null image
// for any other.
QImage AuctionLogo(int veilingnr, QSize size);

} // namespace kv::core
