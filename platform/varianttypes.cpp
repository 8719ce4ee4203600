/*
 * Classifies a QVariant by its stored type id: the first function accepts the listed integer
 * types, the second those plus double and float. A bool or a numeric string matches neither.
 */
#include "platform/varianttypes.h"

namespace kv {

bool isIntegralVariant(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isNumericVariant(const QVariant& v)
{
    return isIntegralVariant(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

} // namespace kv
