#pragma once

class QAbstractItemView;

namespace kv::ui {

// The open cell editor of a view hands its value to the model and closes. False, with the
// editor left open, when the model under the view refused the value (it has said why): a model that counts its
// refusals in the property "refusedEdits" (DatasetModel does). True without an editor.
bool commitOpenEditor(QAbstractItemView* view);

// Closes the open cell editor of a view without handing its value over.
void discardOpenEditor(QAbstractItemView* view);

} // namespace kv::ui
