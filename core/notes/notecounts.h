#pragma once

namespace kv::db {
class Connection;
}

namespace kv::core {

// The main window's status bar counts over every list: all notes, and the notes of the outbox as that count
// sees them (IsInEABOutboxCount).
struct NoteCounts
{
    int total = 0;
    int inOutbox = 0;
};
// Both: every note is read once, the outbox's notes by their index.
NoteCounts CountNotes(db::Connection& connection);
int CountAllNotes(db::Connection& connection);
int CountOutboxNotes(db::Connection& connection);

} // namespace kv::core
