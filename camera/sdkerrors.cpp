/*
 * Maps result codes of the three SDKs to English texts and turns a failed call into an
 * ECamException. Each SDK has its own table of code and text rows. lookUp scans one table for the
 * low 16 bits of a code, and SdkErrorText picks the table by CamSdk. SdkErrorMessage wraps the
 * text with the function name and the full code in hex, and CheckSdkError throws that message for
 * any nonzero code. CheckConnectIndex throws the same exception type for a bad camera number.
 */
#include "camera/sdkerrors.h"

#include <algorithm>

namespace camera {

namespace {

// One code and its text; the text is a string literal, so rows own nothing and need no cleanup.
struct ErrorRow
{
    std::uint32_t code;
    const char* text;
};

// CD-SDK codes. lookUp scans the rows linearly, so their order matters only if a code appears
// twice, and then the first row wins.
const ErrorRow cdErrors[] = {
    {1, "Unimplemented"},
    {2, "Internal error"},
    {3, "Memory allocation failed"},
    {4, "Memory free failed"},
    {5, "Operation cancelled"},
    {6, "Incompatible version"},
    {7, "Not supported"},
    {8, "Unexpected exception"},
    {9, "Protection violation"},
    {10, "Mission subcomponent"},
    {11, "Selection unavailable"},
    {32, "File IO error"},
    {33, "File too many open"},
    {34, "File not found"},
    {35, "File open error"},
    {36, "File close error"},
    {37, "File seek error"},
    {38, "File tell error"},
    {39, "File read error"},
    {40, "File write error"},
    {41, "File permission error"},
    {42, "File disk full error"},
    {43, "File already exists"},
    {44, "File format unrecognized"},
    {45, "File data corrupt"},
    {46, "File naming not applicable"},
    {64, "Directory not found"},
    {65, "Directory IO error"},
    {66, "Directory entry not found"},
    {67, "Directory entry exists"},
    {68, "Directory not empty"},
    {80, "Properties unavailable"},
    {81, "Properties mismatch"},
    {83, "Properties not loaded"},
    {96, "Invalid parameter"},
    {97, "Invalid handle"},
    {98, "Invalid pointer"},
    {99, "Invalid index"},
    {100, "Invalid length"},
    {101, "Invalid function pointer"},
    {102, "Invalid sort function"},
    {128, "Device not found"},
    {129, "Device busy"},
    {130, "Device invalid"},
    {131, "Device emergency"},
    {132, "Device memory full"},
    {133, "Device internal error"},
    {134, "Device invalid parameter"},
    {135, "Device no disk"},
    {136, "Device disk error"},
    {137, "Device CompactFlash gate changed"},
    {138, "Device dial changed"},
    {139, "Device not installed"},
    {140, "Device stay awake"},
    {141, "Device not released"},
    {160, "Stream IO error"},
    {161, "Stream not open"},
    {162, "Stream already open"},
    {163, "Stream open error"},
    {164, "Stream close error"},
    {165, "Stream seek error"},
    {166, "Stream tell error"},
    {167, "Stream read error"},
    {168, "Stream write error"},
    {169, "Stream permission error"},
    {170, "Stream could not begin thread"},
    {171, "Stream bad options"},
    {172, "Stream end of stream"},
    {192, "Communication port in use"},
    {193, "Communication disconnected"},
    {194, "Communication device incompatible"},
    {195, "Communication buffer full"},
    {196, "Communication USB bus error"},
    {208, "USB device lock error"},
    {209, "USB device unlock error"},
    {224, "STI unknown error"},
    {225, "STI internal error"},
    {226, "STI device create error"},
    {227, "STI device release error"},
    {228, "STI device not launched"},
    {240, "Enum not applicable"},
    {241, "Invalid function call"},
    {242, "Handle not found"},
    {243, "Invalid ID"},
    {244, "Wait timeout error"},
};

// PR-SDK codes: the small SDK codes, then rows from 0x2000 with PTP response texts and rows from
// 0xA000 with extension texts. Codes 33, 34 and 97 to 100 carry different texts here than in the
// CD table, so a code must be looked up in the table of the SDK that returned it.
const ErrorRow prErrors[] = {
    {1, "Unimplemented"},
    {2, "Internal error"},
    {3, "Memory allocation failed"},
    {4, "Memory free failed"},
    {5, "Operation cancelled"},
    {6, "Incompatible version"},
    {7, "Not supported"},
    {8, "Unexpected exception"},
    {9, "Protection violation"},
    {10, "Mission subcomponent"},
    {11, "Selection unavailable"},
    {33, "Invalid parameter"},
    {34, "Invalid handle"},
    {97, "Invalid function call"},
    {98, "Wait timeout error"},
    {99, "Insufficient buffer"},
    {100, "Event callback exists"},
    {0x2000, "Undefined"},
    {0x2002, "General error"},
    {0x2003, "Session not ppen"},
    {0x2004, "Invalid transaction ID"},
    {0x2005, "Operation not supported"},
    {0x2006, "Parameter not supported"},
    {0x2007, "Incomplete transfer"},
    {0x2008, "Invalid storage ID"},
    {0x2009, "Invalid object handle"},
    {0x200A, "Device property not supported"},
    {0x200B, "Invalid object format code"},
    {0x200C, "Store full"},
    {0x200D, "Object write protected"},
    {0x200E, "Store read only"},
    {0x200F, "Access denied"},
    {0x2010, "No thumbnail present"},
    {0x2011, "Self test failed"},
    {0x2012, "Partial deletion"},
    {0x2013, "Store not available"},
    {0x2014, "Specification by format unsupported"},
    {0x2015, "No valid object info"},
    {0x2016, "Invalid code format"},
    {0x2017, "Unknown vendor code"},
    {0x2018, "Capture already terminated"},
    {0x2019, "Device busy"},
    {0x201A, "Invalid parent object"},
    {0x201B, "Invalid device property format"},
    {0x201C, "Invalid device property value"},
    {0x201D, "Invalid parameter"},
    {0x201E, "Session already open"},
    {0x201F, "Transaction cancelled"},
    {0x2020, "Specification of destination unsupported"},
    {0xA000, "Extension undefined"},
    {0xA001, "Extension unknown command received"},
    {0xA002, "Extension memoey allocation failed"},
    {0xA003, "Extension internal error"},
    {0xA004, "Extension dir IO error"},
    {0xA005, "Extension refused by other process"},
    {0xA006, "Extension cover closed"},
    {0xA007, "Extension no release"},
    {0xA008, "Extension device is hot"},
    {0xA009, "Extension low battery"},
    {0xA00A, "Extension already exit"},
};

// EDS codes: the CD rows plus 245, then PTP responses, take-picture failures from 0x8D01 and
// vendor responses from 0xA001. SdkErrorText also falls back to this table for any CamSdk that is
// neither CD nor PR.
const ErrorRow edsErrors[] = {
    {1, "Unimplemented"},
    {2, "Internal error"},
    {3, "Memory allocation failed"},
    {4, "Memory free failed"},
    {5, "Operation cancelled"},
    {6, "Incompatible version"},
    {7, "Not supported"},
    {8, "Unexpected exception"},
    {9, "Protection violation"},
    {10, "Mission subcomponent"},
    {11, "Selection unavailable"},
    {32, "File IO error"},
    {33, "File too many open"},
    {34, "File not found"},
    {35, "File open error"},
    {36, "File close error"},
    {37, "File seek error"},
    {38, "File tell error"},
    {39, "File read error"},
    {40, "File write error"},
    {41, "File permission error"},
    {42, "File disk full error"},
    {43, "File already exists"},
    {44, "File format unrecognized"},
    {45, "File data corrupt"},
    {46, "File naming not applicable"},
    {64, "Directory not found"},
    {65, "Directory IO error"},
    {66, "Directory entry not found"},
    {67, "Directory entry exists"},
    {68, "Directory not empty"},
    {80, "Properties unavailable"},
    {81, "Properties mismatch"},
    {83, "Properties not loaded"},
    {96, "Invalid parameter"},
    {97, "Invalid handle"},
    {98, "Invalid pointer"},
    {99, "Invalid index"},
    {100, "Invalid length"},
    {101, "Invalid function pointer"},
    {102, "Invalid sort function"},
    {128, "Device not found"},
    {129, "Device busy"},
    {130, "Device invalid"},
    {131, "Device emergency"},
    {132, "Device memory full"},
    {133, "Device internal error"},
    {134, "Device invalid parameter"},
    {135, "Device no disk"},
    {136, "Device disk error"},
    {137, "Device CompactFlash gate changed"},
    {138, "Device dial changed"},
    {139, "Device not installed"},
    {140, "Device stay awake"},
    {141, "Device not released"},
    {160, "Stream IO error"},
    {161, "Stream not open"},
    {162, "Stream already open"},
    {163, "Stream open error"},
    {164, "Stream close error"},
    {165, "Stream seek error"},
    {166, "Stream tell error"},
    {167, "Stream read error"},
    {168, "Stream write error"},
    {169, "Stream permission error"},
    {170, "Stream could not begin thread"},
    {171, "Stream bad options"},
    {172, "Stream end of stream"},
    {192, "Communication port in use"},
    {193, "Communication disconnected"},
    {194, "Communication device incompatible"},
    {195, "Communication buffer full"},
    {196, "Communication USB bus error"},
    {208, "USB device lock error"},
    {209, "USB device unlock error"},
    {224, "STI unknown error"},
    {225, "STI internal error"},
    {226, "STI device create error"},
    {227, "STI device release error"},
    {228, "STI device not launched"},
    {240, "Enum not applicable"},
    {241, "Invalid function call"},
    {242, "Handle not found"},
    {243, "Invalid ID"},
    {244, "Wait timeout error"},
    {245, "Generic error plus one"},
    {0x2003, "PTP session not open"},
    {0x2004, "PTP invalid transaction id"},
    {0x2007, "PTP incomplete transfer"},
    {0x2008, "PTP invalid strage id"},
    {0x200A, "PTP device property not supported"},
    {0x200B, "PTP invalid object format code"},
    {0x2011, "PTP self test failed"},
    {0x2012, "PTP partial deletion"},
    {0x2014, "PTP specification by format unsupported"},
    {0x2015, "PTP no valid object info"},
    {0x2016, "PTP invalid code format"},
    {0x2017, "PTP unknown vender code"},
    {0x2018, "PTP capture already terminated"},
    {0x201A, "PTP invalid parent object"},
    {0x201B, "PTP invalid device prop format"},
    {0x201C, "PTP invalid device prop value"},
    {0x201E, "PTP session already open"},
    {0x201F, "PTP transaction cancelled"},
    {0x2020, "PTP specification of destination unsupported"},
    {0x2021, "PTP not camera supported SDK version"},
    {0x8D01, "Take picture error, focus failed"},
    {0x8D02, "Take picture error, reserved"},
    {0x8D03, "Take picture error, currently configuring mirror up"},
    {0x8D04, "Take picture error, scurrently cleaning sensor"},
    {0x8D05, "Take picture error, currently performing silent operations"},
    {0x8D06, "Take picture error, card not installed"},
    {0x8D07, "Take picture error, error writing to card"},
    {0x8D08, "Take picture error, card write protected"},
    {0x8D09, "Take picture error, movie crop NG"},
    {0x8D0A, "Take picture error, strobo charge NG"},
    {0x8D0B, "Take picture error, no lens NG"},
    {0x8D0C, "Take picture error, special movie mode NG"},
    {0xA001, "PTP vendor unknown command"},
    {0xA005, "PTP vendor operation refused"},
    {0xA006, "PTP vendor lenc cover close"},
    {0xA101, "PTP vendor low battery"},
    {0xA102, "PTP vendor object not ready"},
    {0xA104, "PTP vendor cannot make object"},
    {0xA106, "PTP vendor memorystatus not ready"},
};

// Only the low 16 bits are compared, so the high half never selects a row: in the PR table
// 0x00012019 and 0x2019 both find "Device busy". The scan stops at the first row with that code. A
// code found in no row, including 0, gives the fixed unknown text and never an empty string.
template <std::size_t N>
QString lookUp(const ErrorRow (&table)[N], std::uint32_t code)
{
    // Codes up to 0xFFFF pass unchanged; for 0x80002019 the top bits are dropped and 0x2019 is
    // compared.
    const std::uint32_t low = code & 0xFFFF;
    for (const ErrorRow& row : table)
        if (row.code == low)
            return QString::fromLatin1(row.text);
    return QStringLiteral("Unkown error");
}

} // namespace

// Each per-SDK wrapper passes its own array, and lookUp deduces the array's size, so rows can be
// added without keeping a separate count.
QString CDErrorText(std::uint32_t code)
{
    return lookUp(cdErrors, code);
}

QString PRErrorText(std::uint32_t code)
{
    return lookUp(prErrors, code);
}

QString EDSErrorText(std::uint32_t code)
{
    return lookUp(edsErrors, code);
}

// CD and PR return from inside the switch. EDS breaks out, and any other value that reaches this
// function also ends at the EDS table.
QString SdkErrorText(CamSdk sdk, std::uint32_t code)
{
    switch (sdk) {
    case CamSdk::CD:
        return CDErrorText(code);
    case CamSdk::PR:
        return PRErrorText(code);
    case CamSdk::EDS:
        break;
    }
    return EDSErrorText(code);
}

// Only the hex part is padded to eight digits and upper-cased, so the function name keeps its
// case. For example, name "Open" with PR code 0xa00a gives "Open errorcode 0x0000A00A, Extension
// already exit", and code 0x2019 gives "Open errorcode 0x00002019, Device busy".
QString SdkErrorMessage(CamSdk sdk, std::uint32_t code, const QString& functionName)
{
    return functionName + QStringLiteral(" errorcode 0x")
        + QStringLiteral("%1").arg(code, 8, 16, QLatin1Char('0')).toUpper() + QStringLiteral(", ")
        + SdkErrorText(sdk, code);
}

// Zero is taken as success for every SDK. Any other value throws with the built message, even a
// value missing from the table.
void CheckSdkError(CamSdk sdk, std::uint32_t code, const QString& functionName)
{
    if (code == 0)
        return;
    throw ECamException(SdkErrorMessage(sdk, code, functionName));
}

// The checks run in a fixed order: a negative index is reported first, even when no camera exists,
// then an empty list, then an index at or past count. With count 2, indexes 0 and 1 pass and 2 is
// rejected, with beyondCount filled as %1 = 2 and %2 = 2.
void CheckConnectIndex(int index, std::size_t count, const QString& noneFound, const QString& beyondCount)
{
    if (index < 0)
        throw ECamException(QStringLiteral("Not valid value in parameter ConnectToCamera when calling Connect. "
                                           "Value must be at least zero. Currently ConnectToCamera = %1")
                                .arg(index));
    // Index 0 with no cameras gets noneFound here, not the beyond-count text.
    if (count == 0)
        throw ECamException(noneFound);
    // The cast to size_t comes after the negative test, so -1 never turns into a huge unsigned
    // value.
    if (std::size_t(index) >= count)
        throw ECamException(beyondCount.arg(count).arg(index));
}

} // namespace camera
