#pragma once

#include <QImage>
#include <QString>

// Resizing pictures with a chosen filter, as the picture settings offer them (ResampleFilterIndex).
namespace kv::pictures {

enum class ResampleFilter {
    None = 0,
    Triangle = 1,
    Hermite = 2,
    Bell = 3,
    BSpline = 4,
    Lanczos3 = 5,
    Mitchell = 6,
    Nearest = 7,
    Linear = 8,
    FastLinear = 9,
    Bilinear = 10,
    Bicubic = 11,
    ProjectBW = 12, // thin dark lines on a light ground stay visible
    ProjectWB = 13, // thin light lines on a dark ground stay visible
};

constexpr int kResampleFilterCount = 14;

// The filter of a settings index; an index out of range gives Lanczos3, the default.
ResampleFilter resampleFilterOf(int index);

// src resized to width x height. The result is RGB32, or ARGB32 when src has an alpha channel; its dots per
// metre are those of src. An empty src or size gives a null image.
QImage resampleImage(const QImage& src, int width, int height, ResampleFilter filter);

} // namespace kv::pictures
