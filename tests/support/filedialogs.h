#pragma once
// Picking a file in a QFileDialog as a user types it: selectFile() alone leaves the name box empty while it has
// the focus and the folder is still being listed (as on a loaded machine), and accept() then does nothing.
#include <QFileDialog>
#include <QLineEdit>
#include <QMetaObject>
#include <QString>

namespace kv::test {

inline void pickInFileDialog(QFileDialog* dialog, const QString& file, Qt::ConnectionType how = Qt::AutoConnection)
{
    dialog->selectFile(file);
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(file);
    QMetaObject::invokeMethod(dialog, "accept", how);
}

} // namespace kv::test
