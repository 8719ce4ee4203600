#pragma once

#include <QString>

namespace kv::db {
class Dataset;
}

namespace kv::core {

// Sets or clears a status code in the status field of the dataset's current row. The dataset goes into edit
// mode unless it is editing or inserting already; with post the row is then posted, otherwise the caller posts.
// False when the dataset refused to edit or post.
bool SetFieldStatusCode(db::Dataset& dataset, const QString& statusField, int code, bool value, bool post = true);

} // namespace kv::core
