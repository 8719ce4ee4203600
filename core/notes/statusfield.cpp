/*
 * Sets or clears one status code in a dataset row's text status field, entering edit mode when
 * needed and posting unless the caller defers posting.
 */
#include "core/notes/statusfield.h"

#include "core/notes/notestatus.h"
#include "platform/db/dataset.h"

namespace kv::core {

bool SetFieldStatusCode(db::Dataset& dataset, const QString& statusField, int code, bool value, bool post)
{
    if (!dataset.isEditing() && !dataset.edit())
        return false;
    db::Field field = dataset.fieldByName(statusField);
    field.setValue(SetStatusCode(field.asString(), code, value));
    return !post || dataset.post();
}

} // namespace kv::core
