#pragma once

#include <QString>

class QPrinter;

namespace kv::ui {

// Where a print dialog sends the print: a file (the dialog's "print to file"; then no queue is used, and a
// machine without one prints all the same) or a queue.
struct PrintTarget
{
    QString file;  // the file chosen; empty: the queue
    QString queue; // the queue chosen (empty with a file)

    bool toFile() const { return !file.isEmpty(); }
};

// The target a printer set up by a print dialog (or by a test in its place) holds.
PrintTarget printTargetOf(const QPrinter& printer);

} // namespace kv::ui
