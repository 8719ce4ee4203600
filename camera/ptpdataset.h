#pragma once

// Reading the PTP datasets (ISO 15740) that the PR-SDK hands over: the device information and a property
// description.

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <optional>

namespace camera {

struct PtpDeviceInfo
{
    QList<std::uint16_t> operations;
    QList<std::uint16_t> events;
    QList<std::uint16_t> properties;
};

// Nothing when the dataset is cut short before the property list ends.
std::optional<PtpDeviceInfo> ReadPtpDeviceInfo(const QByteArray& data);
// The listed values of a property description whose values are `width` bytes wide.
std::optional<QList<std::uint32_t>> ReadPtpPropertyValues(const QByteArray& data, int width);

} // namespace camera
