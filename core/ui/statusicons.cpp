/*
 * Turns a note's status flag word into small icons and paints them in the notes grid. The flags
 * fall into six groups, each with a fixed x offset and its codes in priority order. StatusIconsFor
 * picks at most one icon per group. StatusIcon draws each glyph once and caches it.
 * StatusIconDelegate combines the two to paint a cell, after masking the flags with the ones it
 * was told to show.
 */
#include "core/ui/statusicons.h"

#include "core/notes/notestatus.h"
#include "platform/ui/grid/gridcolumn.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <array>

namespace kv::core {

namespace {

// One column of the status row: where its icon goes and which code wins.
struct Group
{
    // Pixels from the cell's left edge. The groups are 20 apart, one icon width plus a 4-pixel
    // gap.
    int offset;
    std::vector<std::pair<int, int>> codeIcon; // status code, icon, in priority order
};

// The list is built once, on first use, and shared. The order of pairs inside a group decides the
// icon when several of its flags are set.
const std::array<Group, 6>& groups()
{
    static const std::array<Group, 6> g{{
        {2, {{StPrinted, 0}}},
        {22,
         {{StSendFailed, 5}, {StInOutbox, 2}, {StSent, 3}, {StConfirmed, 4}, {StError, 6}, {StCancelConfirmed, 7}}},
        {42, {{StBeeld1, 18}, {StBeeld2, 19}, {StBeeld3, 20}, {StFotodienst, 21}}},
        {62, {{StEDAReceived, 8}, {StEDACorrection, 11}, {StOverVeild, 12}, {StQtyDeviation, 17}}},
        {82, {{StEKTQueued, 22}, {StEKTSent, 23}, {StEKTFailed, 24}}},
        {102, {{StTestMessage, 9}}},
    }};
    return g;
}

QPixmap drawIcon(int index)
{
    // Coordinates use .5 values so that 1-pixel antialiased pen lines fall on pixel centres and
    // stay sharp.
    const int s = StatusIconSize;
    QPixmap pm(s, s);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(1.5, 1.5, s - 3, s - 3);
    // A filled circle with a darker rim, used under the white marks.
    auto disc = [&](const QColor& c) {
        p.setPen(QPen(c.darker(150), 1));
        p.setBrush(c);
        p.drawEllipse(box);
    };
    // A bold 10-pixel character centred in the whole pixmap.
    auto mark = [&](const QString& text, const QColor& c) {
        QFont f = p.font();
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        p.setPen(c);
        p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, text);
    };
    auto envelope = [&](const QColor& c) {
        p.setPen(QPen(c.darker(160), 1));
        p.setBrush(c);
        p.drawRect(QRectF(1.5, 3.5, s - 3, s - 7));
        p.drawLine(QPointF(1.5, 3.5), QPointF(s / 2.0, s / 2.0 + 1));
        p.drawLine(QPointF(s - 1.5, 3.5), QPointF(s / 2.0, s / 2.0 + 1));
    };
    switch (index) {
    case 0: // printed: a sheet with lines
        p.setPen(QPen(Qt::darkGray, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 1.5, s - 7, s - 3));
        // With s = 16 the loop draws lines at y = 5, 8 and 11, so the sheet has three lines.
        for (int y = 5; y < s - 3; y += 3)
            p.drawLine(QPointF(5.5, y + 0.5), QPointF(s - 5.5, y + 0.5));
        break;
    case 2: envelope(QColor(255, 210, 80)); break;           // in the outbox
    case 3: envelope(QColor(120, 180, 255)); break;          // sent
    case 4: disc(QColor(60, 170, 60)); mark(QStringLiteral("\u2713"), Qt::white); break; // confirmed
    case 5: disc(QColor(220, 40, 40)); mark(QStringLiteral("!"), Qt::white); break;      // sending failed
    case 6: disc(QColor(240, 130, 20)); mark(QStringLiteral("x"), Qt::white); break;     // error reply
    case 7: disc(QColor(130, 130, 130)); mark(QStringLiteral("-"), Qt::white); break;    // cancellation confirmed
    case 8: p.setPen(Qt::NoPen); p.setBrush(QColor(40, 120, 200)); p.drawRect(box); mark(QStringLiteral("\u20ac"), Qt::white); break;
    case 9: mark(QStringLiteral("T"), QColor(160, 0, 160)); break; // test message
    case 11: p.setPen(Qt::NoPen); p.setBrush(QColor(230, 150, 0)); p.drawRect(box); mark(QStringLiteral("C"), Qt::white); break;
    case 12: p.setPen(Qt::NoPen); p.setBrush(QColor(200, 0, 80)); p.drawRect(box); mark(QStringLiteral("+"), Qt::white); break;
    case 17: p.setPen(Qt::NoPen); p.setBrush(QColor(120, 60, 0)); p.drawRect(box); mark(QStringLiteral("\u2260"), Qt::white); break;
    // Indexes 18 to 21 print the numbers 1 to 4.
    case 18: case 19: case 20: case 21: { // pictures 1..4: a frame with a number
        p.setPen(QPen(QColor(0, 110, 110), 1));
        p.setBrush(QColor(180, 235, 235));
        p.drawRoundedRect(box, 2, 2);
        mark(QString::number(index - 17), QColor(0, 80, 80));
        break;
    }
    case 22: case 23: case 24: { // EKT message: a triangle in the state's colour
        const QColor c = index == 22 ? QColor(255, 200, 0) : index == 23 ? QColor(40, 160, 40) : QColor(220, 30, 30);
        QPainterPath path;
        path.moveTo(s / 2.0, 1.5);
        path.lineTo(s - 1.5, s - 1.5);
        path.lineTo(1.5, s - 1.5);
        path.closeSubpath();
        p.setPen(QPen(c.darker(150), 1));
        p.setBrush(c);
        p.drawPath(path);
        break;
    }
    // Indexes with no case here (1, 10, 13 to 16) stay fully transparent.
    default: break; // not drawn by the status column
    }
    return pm;
}

} // namespace

// The groups are walked in order and each adds at most one placement, the first listed code whose
// flag is set. Example: with both StSent and StError set, the second group yields only icon 3 at
// offset 22. With no flag set the vector is empty.
std::vector<StatusIconPlacement> StatusIconsFor(quint32 flags)
{
    std::vector<StatusIconPlacement> out;
    for (const Group& g : groups()) {
        for (const auto& [code, icon] : g.codeIcon) {
            if (flags & AVBStatusFlag(code)) {
                out.push_back({icon, g.offset});
                break;
            }
        }
    }
    return out;
}

QPixmap StatusIcon(int index)
{
    // The cache is filled lazily. A null entry means the icon has not been drawn yet.
    static std::array<QPixmap, StatusIconCount> cache;
    // An index outside 0..24 gives a null pixmap.
    if (index < 0 || index >= StatusIconCount)
        return {};
    if (cache[size_t(index)].isNull())
        cache[size_t(index)] = drawIcon(index);
    return cache[size_t(index)];
}

void StatusIconDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Group header rows of the grid keep the default painting and get no icons.
    if (index.data(kv::ui::GridIsGroupRole).toBool()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QRect r = option.rect;
    painter->save();
    painter->fillRect(r, option.palette.color(QPalette::Window));
    painter->setClipRect(r);
    // The raw value role is preferred. EditRole is the fallback when the model does not provide
    // it.
    QVariant raw = index.data(kv::ui::GridRawValueRole);
    if (!raw.isValid())
        raw = index.data(Qt::EditRole);
    // The icons are centred vertically. Example: a 22-pixel row gives top = r.top() + 3. A row
    // lower than the icon starts at the top.
    const int top = r.top() + std::max(0, (r.height() - StatusIconSize) / 2);
    for (const StatusIconPlacement& p : StatusIconsFor(AVBStatusFlags(raw.toString()) & m_shown))
        painter->drawPixmap(r.left() + p.offset, top, StatusIcon(p.icon));
    painter->restore();
}

QSize StatusIconDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // The last group sits at offset 102 and ends at 118, so a width of 122 fits every icon. The
    // height of 18 fits a 16-pixel icon plus a pixel above and below.
    return {std::max(s.width(), 122), std::max(s.height(), StatusIconSize + 2)};
}

} // namespace kv::core
