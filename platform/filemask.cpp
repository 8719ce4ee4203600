/*
 * Matches a name against a wildcard mask, both case folded, in one scan that backtracks only to
 * the last '*'.
 */
#include "platform/filemask.h"

namespace kv {

bool matchesFileMask(const QString& name, const QString& mask)
{
    if (mask == QLatin1String("*") || mask == QLatin1String("*.*"))
        return true;
    const QString n = name.toCaseFolded();
    const QString m = mask.toCaseFolded();
    // On a mismatch after a '*', the star takes one more name character: for ab.txt and *.txt it
    // takes a, then ab, and then .txt matches.
    qsizetype ni = 0, mi = 0, starMi = -1, starNi = 0;
    while (ni < n.size()) {
        if (mi < m.size() && (m.at(mi) == QLatin1Char('?') || m.at(mi) == n.at(ni))) {
            ++ni;
            ++mi;
        } else if (mi < m.size() && m.at(mi) == QLatin1Char('*')) {
            starMi = mi++;
            starNi = ni;
        } else if (starMi >= 0) {
            mi = starMi + 1;
            ni = ++starNi;
        } else {
            return false;
        }
    }
    // Stars left at the end of the mask match nothing.
    while (mi < m.size() && m.at(mi) == QLatin1Char('*'))
        ++mi;
    return mi == m.size();
}

} // namespace kv
