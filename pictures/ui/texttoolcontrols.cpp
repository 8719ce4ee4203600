/*
 * Builds the text tool's controls on a toolbar and turns each user change into one formatRequested
 * signal, whose flag says whether the picture should get the focus back. The constructor adds, in
 * order, the font list, the size box, the three style toggles, the four alignment buttons in one
 * exclusive group, and the colour panel. load copies a font into the controls, while font, style
 * and alignment read their current state back. The font list's delegate calls style on every
 * paint, so the list previews each family in the checked bold, italic and underline.
 */
#include "pictures/ui/texttoolcontrols.h"

#include "pictures/ui/colorpanel.h"
#include "platform/ui/dropdown.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QFontComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace kv::pictures {

// The size box: up to three digits, with an up-down button; it may be left empty.
class FontSizeEdit : public QAbstractSpinBox
{
    Q_OBJECT
public:
    explicit FontSizeEdit(QWidget* parent) : QAbstractSpinBox(parent)
    {
        // Three characters match the three digits that validate accepts, so the box never holds a
        // size above 999.
        lineEdit()->setMaxLength(3);
        setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        setAccelerated(true);
    }

    // Any string of zero to three digits is Acceptable, the empty one included, so the user may
    // clear the box. Anything else, such as "12a" or a minus sign, is refused. Nothing is ever
    // Intermediate.
    QValidator::State validate(QString& input, int& /*pos*/) const override
    {
        static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("\\d{0,3}")));
        return digits.match(input).hasMatch() ? QValidator::Acceptable : QValidator::Invalid;
    }

    // Steps from the typed number, or from 14 when the box is empty, and keeps the result within
    // 1..999. For example, an empty box stepped up once shows 15, and 999 stepped up stays 999.
    // setText emits no textEdited, so stepped is the only signal the arrows give.
    void stepBy(int steps) override
    {
        bool ok = false;
        int size = text().toInt(&ok);
        if (!ok)
            size = 14;
        lineEdit()->setText(QString::number(std::clamp(size + steps, 1, 999)));
        emit stepped();
    }

    QSize sizeHint() const override
    {
        const QSize base = QAbstractSpinBox::sizeHint();
        // Four digit widths plus a fixed 28 pixels; the height stays the style's own.
        return {fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 28, base.height()};
    }

    QLineEdit* edit() const { return lineEdit(); }

signals:
    void stepped();

protected:
    // Both arrows stay enabled at every value, even at 1 or 999, because stepBy does the clamping
    // itself.
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
};

namespace {

// The font box: says when its list closes.
class FontNameBox : public kv::ui::FontDropDown
{
public:
    using kv::ui::FontDropDown::FontDropDown;
    std::function<void()> closed;

    void hidePopup() override
    {
        // Also called when the box itself hides (the window closing): only a list that was open counts.
        const bool wasOpen = view()->isVisible();
        kv::ui::FontDropDown::hidePopup();
        // closed is optional; when it is set, it fires after the base class has hidden the list.
        if (wasOpen && closed)
            closed();
    }
};

// Shows each family of the font box's list in the style of the toggle buttons.
class StyledFamilyDelegate : public QStyledItemDelegate
{
public:
    StyledFamilyDelegate(std::function<FontStyle()> style, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_style(std::move(style))
    {
    }

protected:
    // Rebuilds the item font from the row's family name at the view's own point size, then applies
    // whichever style toggles are checked at paint time.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        QFont font(index.data(Qt::DisplayRole).toString());
        font.setPointSizeF(option->font.pointSizeF());
        const FontStyle style = m_style();
        font.setBold(style.bold);
        font.setItalic(style.italic);
        font.setUnderline(style.underline);
        option->font = font;
    }

private:
    std::function<FontStyle()> m_style;
};

// Adds one checkable, auto-raised button to the bar. When the icon theme has no icon under that
// name, the button shows its text instead, for example "V" for bold.
QToolButton* toggle(QToolBar* bar, const char* name, const QString& text, const QString& tip, const char* icon)
{
    auto* b = new QToolButton(bar);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(tip);
    b->setIcon(QIcon::fromTheme(QLatin1String(icon)));
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setToolButtonStyle(b->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    bar->addWidget(b);
    return b;
}

} // namespace

TextToolControls::TextToolControls(QToolBar* bar)
    : QObject(bar)
{
    auto* name = new FontNameBox(bar);
    name->setObjectName(QStringLiteral("ImageTextFontNameComboBox"));
    name->setToolTip(QStringLiteral("Lettertype"));
    name->setEditable(false);
    name->setMinimumContentsLength(14);
    name->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The delegate is owned by the box and reads the toggles through style() each time a row is
    // painted.
    name->view()->setItemDelegate(new StyledFamilyDelegate([this] { return style(); }, name));
    // Fires whenever a list that was open closes, even when no other family was picked, and always
    // asks for the focus back on the picture.
    name->closed = [this] { emit formatRequested(true); };
    m_fontName = name;
    bar->addWidget(name);

    m_size = new FontSizeEdit(bar);
    m_size->setObjectName(QStringLiteral("FontSizeMaskEdit"));
    m_size->setToolTip(QStringLiteral("Lettergrootte"));
    // The box starts at 14, the same size that font() and load fall back to.
    m_size->edit()->setText(QStringLiteral("14"));
    bar->addWidget(m_size);
    // Typing keeps the focus in the box (a second digit follows); the arrows hand it back to the picture.
    connect(m_size->edit(), &QLineEdit::textEdited, this, [this] { emit formatRequested(false); });
    connect(m_size, &FontSizeEdit::stepped, this, [this] { emit formatRequested(true); });

    m_bold = toggle(bar, "BoldButton", QStringLiteral("V"), QStringLiteral("Vet"), "format-text-bold");
    m_italic = toggle(bar, "ItalicButton", QStringLiteral("C"), QStringLiteral("Cursief"), "format-text-italic");
    m_underline =
        toggle(bar, "UnderlineButton", QStringLiteral("O"), QStringLiteral("Onderstreept"), "format-text-underline");
    // Each toggle's caption is drawn in the style it switches, which shows when the text-only
    // fallback is used.
    QFont f = m_bold->font();
    f.setBold(true);
    m_bold->setFont(f);
    f = m_italic->font();
    f.setItalic(true);
    m_italic->setFont(f);
    f = m_underline->font();
    f.setUnderline(true);
    m_underline->setFont(f);
    for (QToolButton* b : {m_bold, m_italic, m_underline})
        connect(b, &QToolButton::clicked, this, [this] {
            // Repaints the font list so its rows take the new style at once.
            m_fontName->view()->viewport()->update();
            emit formatRequested(true);
        });

    m_align = new QButtonGroup(this);
    m_align->setExclusive(true);
    const struct
    {
        const char* name;
        const char* text;
        const char* tip;
        const char* icon;
        Qt::Alignment alignment;
    } aligns[] = {
        {"LeftAlign", "|<", "Links uitlijnen", "format-justify-left", Qt::AlignLeft},
        {"CenterAlign", "><", "Midden", "format-justify-center", Qt::AlignHCenter},
        {"RightAlign", ">|", "Rechts uitlijnen", "format-justify-right", Qt::AlignRight},
        {"JustifyAlign", "<>", "Uitvullen", "format-justify-fill", Qt::AlignJustify},
    };
    for (const auto& a : aligns) {
        QToolButton* b = toggle(bar, a.name, QString::fromLatin1(a.text), QString::fromUtf8(a.tip), a.icon);
        // Each button's id in the group is its Qt::Alignment value, so alignment() can cast
        // checkedId straight back.
        m_align->addButton(b, int(a.alignment));
    }
    // Left is checked from the start so checkedId is never -1; after that, the exclusive group
    // keeps exactly one button checked.
    m_align->button(int(Qt::AlignLeft))->setChecked(true);
    // Only clicks emit this signal; setChecked from code does not.
    connect(m_align, &QButtonGroup::buttonClicked, this, [this] { emit formatRequested(true); });

    m_color = new ColorPanel(bar, QSize(16, 16));
    m_color->setObjectName(QStringLiteral("ImageTextColorSelect"));
    m_color->setToolTip(QStringLiteral("Tekst kleur"));
    m_color->setAutoRaise(true);
    bar->addWidget(m_color);
    // The text takes the controls' format whether the dialog was confirmed or not.
    connect(m_color, &ColorPanel::dialogClosed, this, [this] { emit formatRequested(true); });
}

void TextToolControls::load(const ImageFont& font)
{
    // Only the family goes to the list; size and style go to their own controls.
    m_fontName->setCurrentFont(QFont(font.font.family()));
    // A font without a point size, such as one set in pixels where pointSize gives -1, shows 14.
    const int points = font.font.pointSize() > 0 ? font.font.pointSize() : 14;
    m_size->edit()->setText(QString::number(points));
    m_bold->setChecked(font.font.bold());
    m_italic->setChecked(font.font.italic());
    m_underline->setChecked(font.font.underline());
    m_color->setColor(font.color);
}

ImageFont TextToolControls::font() const
{
    ImageFont f;
    // Starts from a bare font of the chosen family, so nothing but the controls' values carries
    // over.
    f.font = QFont(m_fontName->currentFont().family());
    bool ok = false;
    const int size = m_size->text().toInt(&ok);
    // An empty box and "0" both give 14; "0" parses but fails size > 0.
    f.font.setPointSize(ok && size > 0 ? size : 14);
    const FontStyle s = style();
    f.font.setBold(s.bold);
    f.font.setItalic(s.italic);
    f.font.setUnderline(s.underline);
    f.color = m_color->color();
    return f;
}

FontStyle TextToolControls::style() const
{
    return MakeFontStyle(m_bold->isChecked(), m_italic->isChecked(), m_underline->isChecked());
}

Qt::Alignment TextToolControls::alignment() const
{
    // For example, the centre button has id int(Qt::AlignHCenter), so it reads back as
    // AlignHCenter.
    return Qt::Alignment(m_align->checkedId());
}

} // namespace kv::pictures

#include "texttoolcontrols.moc"
