/*
 * Keeps a fixed table from stored class name to factory for the field-control classes a stream or
 * XML record may name. The table is built once on first use. Lookups answer whether a name is
 * allowed and create a new control of that class. setFieldClassFactory can replace the factory of
 * a listed name but never adds one, so the set of names stays fixed.
 */
#include "toolkit/ui/fieldregistry.h"

#include "toolkit/ui/fieldcontrols.h"
#include "toolkit/ui/numfld.h"
#include "toolkit/ui/numgrid.h"

#include <QHash>

namespace kv::toolkit {

namespace {

QHash<QString, FieldFactory>& registry()
{
    // A function-local static, initialised once on first call.
    static QHash<QString, FieldFactory> map = [] {
        QHash<QString, FieldFactory> m;
        m.insert(QStringLiteral("TStringFld"), [] { return new TStringFld; });
        m.insert(QStringLiteral("TMemoFld"), [] { return new TMemoFld; });
        m.insert(QStringLiteral("TCheckFld"), [] { return new TCheckFld; });
        m.insert(QStringLiteral("TRadioBtnFld"), [] { return new TRadioBtnFld; });
        m.insert(QStringLiteral("TRadioGrpFld"), [] { return new TRadioGrpFld; });
        m.insert(QStringLiteral("TCheckListBoxFld"), [] { return new TCheckListBoxFld; });
        m.insert(QStringLiteral("TComboBoxFld"), [] { return new TComboBoxFld; });
        m.insert(QStringLiteral("TNumFld"), [] { return new TNumFld; });
        m.insert(QStringLiteral("TDateTimePickerFld"), [] { return new TDateTimePickerFld; });
        m.insert(QStringLiteral("TNumGrid"), [] { return new TNumGrid; });
        m.insert(QStringLiteral("TTimeSeriesGrid"), [] { return new TTimeSeriesGrid; });
        // An empty factory: the name counts as registered, but createFieldObject returns nullptr
        // for it, so readers skip its data.
        m.insert(QStringLiteral("TNumGridNavigator"), FieldFactory());
        return m;
    }();
    return map;
}

} // namespace

QStringList registeredFieldClasses()
{
    // Listed separately because QHash iteration order is unspecified. This list has to stay in
    // step with the table above.
    return {QStringLiteral("TStringFld"),       QStringLiteral("TMemoFld"),         QStringLiteral("TCheckFld"),
            QStringLiteral("TRadioBtnFld"),     QStringLiteral("TRadioGrpFld"),     QStringLiteral("TCheckListBoxFld"),
            QStringLiteral("TComboBoxFld"),     QStringLiteral("TNumFld"),          QStringLiteral("TDateTimePickerFld"),
            QStringLiteral("TNumGrid"),         QStringLiteral("TTimeSeriesGrid"),  QStringLiteral("TNumGridNavigator")};
}

bool isRegisteredFieldClass(const QString& className)
{
    return registry().contains(className);
}

QWidget* createFieldObject(const QString& className)
{
    const auto it = registry().constFind(className);
    // *it tests whether the std::function is non-empty.
    return it != registry().constEnd() && *it ? (*it)() : nullptr;
}

bool setFieldClassFactory(const QString& className, FieldFactory factory)
{
    // find rather than insert, so names not in the table are refused. Setting an empty factory
    // makes a class skip-only.
    auto it = registry().find(className);
    if (it == registry().end())
        return false;
    *it = std::move(factory);
    return true;
}

} // namespace kv::toolkit
