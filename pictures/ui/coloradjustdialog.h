#pragma once

#include <QDialog>
#include <QImage>

#include <optional>

class QCheckBox;
class QLabel;
class QRadioButton;
class QSlider;
class QTabWidget;

namespace kv::pictures {

// "Kleuren": the colour adjustments of the picture editors, one page each, with a preview beside the
// original. While the preview is locked it follows every change; unlocked it waits for "Voorbeeld".
// The page shown when the dialog closes is the adjustment applied.
class ColorAdjustDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ColorAdjustDialog(const QImage& picture, QWidget* parent = nullptr);

    // The picture with the shown page's adjustment.
    QImage result() const;
    // The preview as last drawn (a copy of the picture within 240 pixels).
    QImage preview() const { return m_preview; }

    // Modal; the adjusted picture on OK, nothing on cancel.
    static std::optional<QImage> adjust(const QImage& picture, QWidget* parent);

private:
    QSlider* addSlider(QWidget* page, const char* name, const QString& caption, int min, int max, int value);
    QImage apply(const QImage& picture) const;
    void changed();
    void drawPreview();

    QImage m_picture;
    QImage m_small;
    QImage m_preview;
    QTabWidget* m_pages = nullptr;
    QCheckBox* m_lock = nullptr;
    QLabel* m_original = nullptr;
    QLabel* m_previewLabel = nullptr;
    QSlider* m_contrast = nullptr;
    QSlider* m_brightness = nullptr;
    QSlider* m_hsvHue = nullptr;
    QSlider* m_hsvSaturation = nullptr;
    QSlider* m_hsvValue = nullptr;
    QSlider* m_hslHue = nullptr;
    QSlider* m_hslSaturation = nullptr;
    QSlider* m_hslLightness = nullptr;
    QSlider* m_red = nullptr;
    QSlider* m_green = nullptr;
    QSlider* m_blue = nullptr;
    QSlider* m_fftRadius = nullptr;
    QRadioButton* m_lowPass = nullptr;
    QSlider* m_gamma = nullptr;
    QSlider* m_sharpen = nullptr;
};

} // namespace kv::pictures
