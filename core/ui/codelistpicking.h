#pragma once

#include "core/ui/masterdataimports.h"

#include <QString>

#include <functional>

namespace kv::core {

class CodeListImporter;

// The master-data windows' imports: each asks for a file in folder and imports it with an importer made for
// the call; a code list's file time is then stored in the window's date setting.
MasterDataImports codeListMasterDataImports(const QString& folder, std::function<CodeListImporter()> importer);

} // namespace kv::core
