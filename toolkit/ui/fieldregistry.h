#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace kv::toolkit {

using FieldFactory = std::function<QWidget*()>;

// The classes a field-form stream may name: a fixed list, and nothing else is ever made from a stream.
// The grid navigator is on the list but holds no value: it has no factory, and a stream naming it is skipped.
QStringList registeredFieldClasses();
bool isRegisteredFieldClass(const QString& className);
// A new object of a registered class, or nullptr when the class has no factory (yet).
QWidget* createFieldObject(const QString& className);
// Sets the factory of a class on the list; false for any other name.
bool setFieldClassFactory(const QString& className, FieldFactory factory);

} // namespace kv::toolkit
