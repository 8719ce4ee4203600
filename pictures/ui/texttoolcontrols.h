#pragma once

#include "pictures/picturestore.h"

#include <QColor>
#include <QObject>

class QButtonGroup;
class QFontComboBox;
class QToolBar;
class QToolButton;

namespace kv::pictures {

class ColorPanel;
class FontSizeEdit;

// The font controls of the editing pane's text tool on a toolbar: font name, size, bold, italic,
// underline, alignment and colour. They hand a texts' font to the pane and to the standard-text overlay.
class TextToolControls : public QObject
{
    Q_OBJECT
public:
    explicit TextToolControls(QToolBar* bar);

    // Sets the controls to font (name, size, colour and style); alignment stays.
    void load(const ImageFont& font);
    // The font of the controls: size 14 when the size box holds no number.
    ImageFont font() const;
    FontStyle style() const;
    Qt::Alignment alignment() const;

signals:
    // A control asks for its format on the text being edited; focusView: give the picture the focus after.
    void formatRequested(bool focusView);

private:
    QFontComboBox* m_fontName = nullptr;
    FontSizeEdit* m_size = nullptr;
    QToolButton* m_bold = nullptr;
    QToolButton* m_italic = nullptr;
    QToolButton* m_underline = nullptr;
    QButtonGroup* m_align = nullptr;
    ColorPanel* m_color = nullptr;
};

} // namespace kv::pictures
