#pragma once

#include <QPixmap>

namespace kv::toolkit {

// The empty and the ticked check box of the current style, for check-box columns.
struct CheckBoxPictures
{
    QPixmap unchecked;
    QPixmap checked;
};

// Drawn on first use; freed when the application ends.
const CheckBoxPictures& checkBoxPictures();

} // namespace kv::toolkit
