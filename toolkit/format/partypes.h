#pragma once

#include "toolkit/format/numformat.h"

#include <QString>

namespace kv::toolkit {

enum class TDataType { dtByte, dtDouble, dtExtended, dtInteger, dtShortint, dtSingle, dtSmallInt, dtWord };
enum class TNumericType { ntGeneral, ntExponent, ntFixed, ntNumber, ntCurrency, ntParType };
enum class TUnitSystem { usSI, usImperial };
enum class TParType {
    ptNone, ptAngle, ptArea, ptConcM, ptConcV, ptCount, ptCpS, ptdB, ptEnergy, ptForce, ptFraction, ptH,
    ptMomInertia, ptLength, ptMass, ptMassflow, ptMu, ptNrpm, ptPercent, ptPress, ptPR, ptPower, ptQ, ptRatio,
    ptRho, ptSFCshaft, ptTemp, ptTime, ptTorque, ptTSFC, ptVelocity, ptVolume, ptZp
};

struct DataTypeRange
{
    long double min;
    long double max;
};

bool isIntegerType(TDataType type);
DataTypeRange dataTypeRange(TDataType type);

// The parameter tables: display pattern, unit text and factor (stored value = shown number x factor).
QString parTypeFormatEntry(TParType type, TUnitSystem system);
QString parTypeUnit(TParType type, TUnitSystem system);
long double parTypeFactor(TParType type, TUnitSystem system);

// The custom format when set, else the table's pattern.
QString parTypeFormat(const QString& customFormat, TParType type, TUnitSystem system);
// The pattern with its decimals shifted so that a stored-unit number shows with the same resolution.
QString scaledParTypeFormat(const QString& format, long double factor);
int formatDecimals(const QString& format);
int exponentWidth(const QString& format);

struct NumberFormat
{
    TDataType dataType = TDataType::dtExtended;
    TNumericType numericType = TNumericType::ntGeneral;
    int digits = 12;
    int decimals = 2;
    bool trimZeroes = false;
    long double scaleOffset = 0;
    long double customScale = 1;
    QString customFormat;
    TUnitSystem unitSystem = TUnitSystem::usSI;
    TParType parType = TParType::ptNone;
};

QString formatNumber(const NumberFormat& f, bool applyScale, long double x, const FormatSettings& fs);
QString formatNumber(const NumberFormat& f, bool applyScale, long double x);

// Reads a shown number (0 when unreadable); parameter types convert to the stored unit.
long double parseDisplayText(const QString& text, TNumericType numericType, TParType parType, TUnitSystem system,
                             const FormatSettings& fs);

} // namespace kv::toolkit
