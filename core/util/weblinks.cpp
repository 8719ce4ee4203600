#include "core/util/weblinks.h"

namespace kv::util {

WebLinks ReleaseWebLinks()
{
    WebLinks links;
    // The maker's manual, questions page, site and remote-help program are not part of this release.
    links.sites = {{
        {QStringLiteral("www.royalfloraholland.com"), QString()},
        {QStringLiteral("www.plantion.nl"), QString()},
        {QStringLiteral("www.veiling-rheinmaas.com"), QString()},
        {QStringLiteral("www.floricode.com"), QStringLiteral("Ga naar Floricode website voor opzoeken bedrijfs- of andere codes")},
        {QString(), QString()},
    }};
    return links;
}

} // namespace kv::util
