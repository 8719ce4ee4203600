#pragma once

#include <QHeaderView>

namespace kv::ui {

// A horizontal header with bands over the columns. A section's caption is read as lines from the outer band in:
// "band\ncaption", or "band\nsub-band\ncaption". Every line but the last is a band, drawn once across the
// neighbouring sections that share it and all bands above it; the last line is the section's own caption and
// fills what is left of the height (an empty last line leaves an empty cell). A caption of one line is a band
// alone, drawn over the whole height.
class BandHeader final : public QHeaderView
{
public:
    explicit BandHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

    QSize sizeHint() const override;
    // Where a section's band of a level (0: the outer one) is drawn, in the header's coordinates; the level after
    // its bands gives its own caption's cell. Empty when the section has no such level.
    QRect bandRect(int logical, int level) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override;

private:
    QStringList levels(int logical) const;
    int depth() const; // the most lines of any section
    QRect bandRect(int logical, int level, const QRect& section) const;
};

} // namespace kv::ui
