#pragma once

namespace kv::db {
class Dataset;
}

namespace kv::ui {

class Dialogs;

// Opens dataset, or reads the rows it still holds back (or read by key only), whole on the cancellable path (Dataset::readAll) with the
// box " Moment, inlezen...." of dialogs, shown once the read takes a while: for a window about to use every row of
// a large list (a drop-down of every buyer or product). Does nothing when every row is read. False when the user
// stopped the read (the dataset stays as it was); other failures are thrown.
bool readWhole(kv::db::Dataset& dataset, Dialogs& dialogs);
// The same for a dataset read again (opened when closed), also when every row is read: for a list shown by a
// grid that takes every row's value. Stopped, the rows stay as they were (false).
bool readAgain(kv::db::Dataset& dataset, Dialogs& dialogs);
// Reads a dataset again as Dataset::refresh does, no more: a list read by key (setFetchOnDemand) reads every row's
// key on the cancellable path with that box, shown once the read takes a while (Dataset::refresh(Progress&)).
// Stopped, the rows stay as they were (false).
bool refreshAgain(kv::db::Dataset& dataset, Dialogs& dialogs);

} // namespace kv::ui
