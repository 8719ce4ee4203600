/*
 * Draws a horizontal header whose sections carry stacked captions read from the model. levels
 * splits a section's text at its line breaks, depth is the most lines of any visible section, and
 * each band level gets an equal share of the height. bandRect widens a band left and right over
 * neighbouring visible sections whose lines match from the top down to that level. paintSection
 * draws every level's full rect but clips it to its own section, so the pieces painted by each
 * section sharing a band join into one band.
 */
#include "platform/ui/grid/bandheader.h"

#include "platform/ui/grid/gridcolumn.h"

#include <QBrush>
#include <QPainter>
#include <QStyleOptionHeader>

#include <algorithm>

namespace kv::ui {

namespace {

// The bands of a section's lines: all but the caption, or the one line alone.
int bandCount(const QStringList& levels)
{
    // Example: "A\nB\nC" has 3 lines and so 2 bands; a single line "C" still counts as one band.
    return levels.size() <= 1 ? 1 : int(levels.size()) - 1;
}

} // namespace

QStringList BandHeader::levels(int logical) const
{
    if (!model())
        return {};
    const QVariant lines = model()->headerData(logical, Qt::Horizontal, GridHeaderLinesRole);
    // Without the lines role, the plain display caption is split instead.
    return (lines.isValid() ? lines : model()->headerData(logical, Qt::Horizontal)).toString().split(u'\n');
}

int BandHeader::depth() const
{
    int most = 1;
    for (int s = 0; s < count(); ++s)
        if (!isSectionHidden(s))
            most = std::max(most, int(levels(s).size()));
    return most;
}

QSize BandHeader::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    // Each line needs its text height plus 6 pixels; for example, a depth of 3 with a 14-pixel
    // font asks for 60 pixels.
    size.setHeight(std::max(size.height(), depth() * (fontMetrics().height() + 6)));
    return size;
}

QRect BandHeader::bandRect(int logical, int level) const
{
    if (logical < 0 || logical >= count() || isSectionHidden(logical))
        return {};
    return bandRect(logical, level, QRect(sectionViewportPosition(logical), 0, sectionSize(logical), height()));
}

QRect BandHeader::bandRect(int logical, int level, const QRect& section) const
{
    const QStringList mine = levels(logical);
    const int bands = bandCount(mine);
    // Rows are equal shares of the whole height: 60 pixels at depth 3 gives 20 per level, and a
    // section with fewer lines lets its caption fill the rest below its bands.
    const int rowHeight = section.height() / depth();
    const int top = section.top() + level * rowHeight;
    // Levels past the section's lines give an empty rect, as does any level but 0 of a one-line
    // section.
    if (level < 0 || level >= int(mine.size()) || (mine.size() == 1 && level > 0))
        return {};
    if (level == bands) // the section's own caption, below its bands
        return QRect(section.left(), top, section.width(), section.bottom() - top + 1);

    auto shares = [&](int other) {
        const QStringList theirs = levels(other);
        // A neighbour shares this band only if it has a band at this level and the same lines from
        // level 0 down to it; matching the lower line alone is not enough.
        if (bandCount(theirs) <= level)
            return false;
        for (int i = 0; i <= level; ++i)
            if (theirs[i] != mine[i])
                return false;
        return true;
    };
    int left = section.left();
    int right = section.right();
    const int visual = visualIndex(logical);
    // Hidden sections are stepped over without ending the run; the walk stops at the first visible
    // section that does not share.
    for (int v = visual - 1; v >= 0; --v) {
        const int l = logicalIndex(v);
        if (isSectionHidden(l))
            continue;
        if (!shares(l))
            break;
        left -= sectionSize(l);
    }
    for (int v = visual + 1; v < count(); ++v) {
        const int l = logicalIndex(v);
        if (isSectionHidden(l))
            continue;
        if (!shares(l))
            break;
        right += sectionSize(l);
    }
    const bool alone = mine.size() == 1; // a band without a caption takes the whole height
    return QRect(left, top, right - left + 1, alone ? section.bottom() - top + 1 : rowHeight);
}

void BandHeader::paintSection(QPainter* painter, const QRect& rect, int logical) const
{
    if (!rect.isValid())
        return;
    const QStringList mine = levels(logical);
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.section = logical;
    opt.textAlignment = Qt::AlignCenter;
    opt.position = QStyleOptionHeader::Middle;
    const QVariant background = model()->headerData(logical, Qt::Horizontal, Qt::BackgroundRole);
    if (background.canConvert<QBrush>()) {
        opt.palette.setBrush(QPalette::Button, background.value<QBrush>());
        opt.palette.setBrush(QPalette::Window, background.value<QBrush>());
    }
    painter->save();
    painter->setClipRect(rect);
    // A band wider than the view keeps its caption in sight: it is drawn as far as the view shows it.
    const QRect shown(0, rect.top(), viewport()->width(), rect.height());
    for (int level = 0; level < int(mine.size()); ++level) {
        opt.rect = bandRect(logical, level, rect).intersected(shown);
        opt.text = mine[level];
        style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    }
    painter->restore();
}

} // namespace kv::ui
