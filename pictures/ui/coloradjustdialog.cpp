/*
 * Shows a picture next to a preview of it and returns the full picture with one adjustment
 * applied, picked by the current tab page with its sliders. The preview is always computed on a
 * reduced copy, so it stays quick for large photos. Slider moves, the FFT radio buttons and tab
 * switches all go through changed(), which redraws the preview only while the lock box is checked;
 * otherwise the Voorbeeld button redraws it. adjust() runs the dialog modally and processes the
 * whole picture only after OK.
 */
#include "pictures/ui/coloradjustdialog.h"

#include "pictures/coloradjust.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kv::pictures {

namespace {

// Size bound for the reduced copy and minimum size of both picture labels.
constexpr int previewSide = 240;

// The values double as tab indexes for apply(), so this order must match the order in which the
// constructor adds the pages.
enum Page { ContrastPage, HsvPage, HslPage, RgbPage, EqualizePage, FftPage, GammaPage, SharpenPage };

// Every page gets a QFormLayout here; addSlider and the constructor cast page->layout() to
// QFormLayout and rely on it.
QWidget* newPage(QTabWidget* pages, const char* name, const QString& title)
{
    auto* page = new QWidget(pages);
    page->setObjectName(QLatin1String(name));
    new QFormLayout(page);
    pages->addTab(page, title);
    return page;
}

} // namespace

ColorAdjustDialog::ColorAdjustDialog(const QImage& picture, QWidget* parent)
    : QDialog(parent)
    , m_picture(picture)
{
    setObjectName(QStringLiteral("ColorAdjustDialog"));
    setWindowTitle(QStringLiteral("Kleuren"));
    // Only shrinks, keeping the aspect ratio: a 1200x800 photo becomes 240x160, while a 200x150
    // picture is used unchanged.
    m_small = picture.width() > previewSide || picture.height() > previewSide
                  ? picture.scaled(previewSide, previewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                  : picture;

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PagesTab"));
    QWidget* page = newPage(m_pages, "ContrastPage", QStringLiteral("Contrast"));
    m_contrast = addSlider(page, "ContrastSlider", QStringLiteral("Contrast"), -100, 100, 0);
    m_brightness = addSlider(page, "BrightnessSlider", QStringLiteral("Helderheid"), -100, 100, 0);
    page = newPage(m_pages, "HsvPage", QStringLiteral("HSV"));
    m_hsvHue = addSlider(page, "HueSlider", QStringLiteral("Tint"), -180, 180, 0);
    m_hsvSaturation = addSlider(page, "SaturationSlider", QStringLiteral("Verzadiging"), -100, 100, 0);
    m_hsvValue = addSlider(page, "ValueSlider", QStringLiteral("Waarde"), -100, 100, 0);
    page = newPage(m_pages, "HslPage", QStringLiteral("HSL"));
    m_hslHue = addSlider(page, "HslHueSlider", QStringLiteral("Tint"), -180, 180, 0);
    m_hslSaturation = addSlider(page, "HslSaturationSlider", QStringLiteral("Verzadiging"), -100, 100, 0);
    m_hslLightness = addSlider(page, "LightnessSlider", QStringLiteral("Lichtheid"), -100, 100, 0);
    page = newPage(m_pages, "RgbPage", QStringLiteral("RGB"));
    m_red = addSlider(page, "RedSlider", QStringLiteral("Rood"), -255, 255, 0);
    m_green = addSlider(page, "GreenSlider", QStringLiteral("Groen"), -255, 255, 0);
    m_blue = addSlider(page, "BlueSlider", QStringLiteral("Blauw"), -255, 255, 0);
    page = newPage(m_pages, "EqualizePage", QStringLiteral("Egaliseren"));
    // This page has no controls; choosing its tab is enough, because currentChanged redraws the
    // preview.
    static_cast<QFormLayout*>(page->layout())
        ->addRow(new QLabel(QStringLiteral("Spreidt de waarden van elke kleur over het hele bereik."), page));
    page = newPage(m_pages, "FftPage", QStringLiteral("FFT"));
    m_fftRadius = addSlider(page, "FftRadiusSlider", QStringLiteral("Straal (%)"), 0, 100, 100);
    m_lowPass = new QRadioButton(QStringLiteral("Lage frequenties behouden"), page);
    m_lowPass->setObjectName(QStringLiteral("LowPassRadio"));
    m_lowPass->setChecked(true);
    auto* highPass = new QRadioButton(QStringLiteral("Lage frequenties wissen"), page);
    highPass->setObjectName(QStringLiteral("HighPassRadio"));
    static_cast<QFormLayout*>(page->layout())->addRow(m_lowPass);
    static_cast<QFormLayout*>(page->layout())->addRow(highPass);
    // Only one button is connected: the two radio buttons share a parent and so are
    // auto-exclusive, and checking either one flips the low-pass button, which emits toggled.
    connect(m_lowPass, &QRadioButton::toggled, this, &ColorAdjustDialog::changed);
    page = newPage(m_pages, "GammaPage", QStringLiteral("Gamma"));
    // The slider counts hundredths: 10..1000 gives gamma 0.1..10, and the default 100 gives 1.0,
    // which apply() gets by dividing by 100.
    m_gamma = addSlider(page, "GammaSlider", QStringLiteral("Gamma (x 0,01)"), 10, 1000, 100);
    page = newPage(m_pages, "SharpenPage", QStringLiteral("Verscherpen"));
    m_sharpen = addSlider(page, "SharpenSlider", QStringLiteral("Sterkte (%)"), 0, 200, 0);
    // Connected after all tabs exist, so adding the tabs does not trigger a redraw; later a tab
    // switch changes the adjustment apply() uses.
    connect(m_pages, &QTabWidget::currentChanged, this, &ColorAdjustDialog::changed);

    m_original = new QLabel(this);
    m_original->setObjectName(QStringLiteral("OriginalLabel"));
    m_previewLabel = new QLabel(this);
    m_previewLabel->setObjectName(QStringLiteral("PreviewLabel"));
    for (QLabel* l : {m_original, m_previewLabel}) {
        l->setMinimumSize(previewSide, previewSide);
        l->setAlignment(Qt::AlignCenter);
    }
    // The left label keeps the unchanged reduced copy; only the right one is redrawn.
    m_original->setPixmap(QPixmap::fromImage(m_small));

    m_lock = new QCheckBox(QStringLiteral("Voorbeeld vergrendelen"), this);
    m_lock->setObjectName(QStringLiteral("PreviewLockCheck"));
    // setChecked runs before the toggled connection below, so the lambda does not fire for it; the
    // button is disabled explicitly further down to match the locked state.
    m_lock->setChecked(true);
    auto* previewButton = new QPushButton(QStringLiteral("Voorbeeld"), this);
    previewButton->setObjectName(QStringLiteral("PreviewButton"));
    connect(previewButton, &QPushButton::clicked, this, &ColorAdjustDialog::drawPreview);
    // Unlocking hands redraws to the button; locking again redraws at once so the preview catches
    // up with changes made while unlocked.
    connect(m_lock, &QCheckBox::toggled, this, [this, previewButton](bool on) {
        previewButton->setEnabled(!on);
        if (on)
            drawPreview();
    });
    previewButton->setEnabled(false);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OkButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuleer"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* pictures = new QHBoxLayout;
    pictures->addWidget(m_original);
    pictures->addWidget(m_previewLabel);
    auto* previewRow = new QHBoxLayout;
    previewRow->addWidget(m_lock);
    previewRow->addWidget(previewButton);
    previewRow->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(pictures);
    layout->addWidget(m_pages);
    layout->addLayout(previewRow);
    layout->addWidget(buttons);
    // First preview, with every control at its default.
    drawPreview();
}

// Puts a slider and a label showing its value in one form row; the value is set before the
// connection, so setting it does not call changed().
QSlider* ColorAdjustDialog::addSlider(QWidget* page, const char* name, const QString& caption, int min, int max,
                                      int value)
{
    auto* slider = new QSlider(Qt::Horizontal, page);
    slider->setObjectName(QLatin1String(name));
    slider->setRange(min, max);
    slider->setValue(value);
    slider->setMinimumWidth(200);
    auto* number = new QLabel(QString::number(value), page);
    number->setMinimumWidth(40);
    auto* row = new QHBoxLayout;
    row->addWidget(slider, 1);
    row->addWidget(number);
    static_cast<QFormLayout*>(page->layout())->addRow(caption, row);
    connect(slider, &QSlider::valueChanged, this, [this, number](int v) {
        number->setNum(v);
        changed();
    });
    return slider;
}

// Only the current page's adjustment is applied; values left on other pages are ignored and never
// combine with it.
QImage ColorAdjustDialog::apply(const QImage& picture) const
{
    switch (m_pages->currentIndex()) {
    case ContrastPage:
        return adjustContrast(picture, m_contrast->value(), m_brightness->value());
    case HsvPage:
        return adjustHsv(picture, m_hsvHue->value(), m_hsvSaturation->value(), m_hsvValue->value());
    case HslPage:
        return adjustHsl(picture, m_hslHue->value(), m_hslSaturation->value(), m_hslLightness->value());
    case RgbPage:
        return adjustRgb(picture, m_red->value(), m_green->value(), m_blue->value());
    case EqualizePage:
        return equalizeHistogram(picture);
    case FftPage:
        return fftFilter(picture, m_fftRadius->value(), m_lowPass->isChecked());
    case GammaPage:
        return adjustGamma(picture, m_gamma->value() / 100.0);
    case SharpenPage:
        return sharpen(picture, m_sharpen->value());
    default:
        return picture;
    }
}

// Same adjustment as the preview, but on the full-size picture rather than the reduced copy.
QImage ColorAdjustDialog::result() const
{
    return apply(m_picture);
}

void ColorAdjustDialog::changed()
{
    // Guards calls that could arrive before the constructor has created the lock box.
    if (m_lock && m_lock->isChecked())
        drawPreview();
}

void ColorAdjustDialog::drawPreview()
{
    // The preview always uses the reduced copy, never the full picture.
    m_preview = apply(m_small);
    m_previewLabel->setPixmap(QPixmap::fromImage(m_preview));
}

std::optional<QImage> ColorAdjustDialog::adjust(const QImage& picture, QWidget* parent)
{
    // Cancel or close returns nothing and skips the full-size work.
    ColorAdjustDialog dialog(picture, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The whole picture can take a while (the frequency filter on a large photo).
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QImage adjusted = dialog.result();
    QApplication::restoreOverrideCursor();
    return adjusted;
}

} // namespace kv::pictures
