#pragma once

// English texts for the result codes of the three SDKs, and the check every adapter applies to an SDK call.

#include "camera/camdefines.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace camera {

enum class CamSdk { CD, PR, EDS };

// Only the low 16 bits of a code are looked at; a code not in the table gives "Unkown error".
QString CDErrorText(std::uint32_t code);
QString PRErrorText(std::uint32_t code);
QString EDSErrorText(std::uint32_t code);
QString SdkErrorText(CamSdk sdk, std::uint32_t code);

// FunctionName + " errorcode 0x" + eight upper-case hex digits of the full code + ", " + the table's text.
QString SdkErrorMessage(CamSdk sdk, std::uint32_t code, const QString& functionName);
// Returns for code 0, raises ECamException with SdkErrorMessage otherwise.
void CheckSdkError(CamSdk sdk, std::uint32_t code, const QString& functionName);

// Checks the camera number given to Connect against the number of cameras found: ECamException for a
// negative number, noneFound when there are none, beyondCount (with %1 the count, %2 the number) when
// the number is beyond them.
void CheckConnectIndex(int index, std::size_t count, const QString& noneFound, const QString& beyondCount);

} // namespace camera
