#pragma once

#include <QString>

#include <array>

namespace kv::util {

// The web addresses the help menu opens; an empty one leaves its item out.
struct WebLinks
{
    struct Site
    {
        QString address; // also the item's caption
        QString hint;
    };
    QString manual;              // the program's manual (a PDF document)
    QString questions;           // the frequently-asked-questions page
    std::array<Site, 5> sites{}; // FloraHolland, Plantion, Rhein-Maas, Floricode, the maker
    // File name of the remote-help program in the program folder; empty when the release has none.
    QString remoteHelpProgram;
};

// The addresses this release comes with.
WebLinks ReleaseWebLinks();

} // namespace kv::util
