#pragma once

#include "platform/report/reportexport.h"

#include <QString>

namespace kv::report {

class PreparedReport;

// Our own prepared-report file: paper, title and every page's recording and texts. Files of other
// programs with this extension do not open; a value of a cell comes back only when it is one of the
// plain types cells hold (number, text, date, time, truth value). Both throw ExportError.
void saveQrp(const PreparedReport& report, const QString& path, const ExportProgress& progress = {});
PreparedReport loadQrp(const QString& path);

} // namespace kv::report
