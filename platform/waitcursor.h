#pragma once

namespace kv::util {

// Shows the busy cursor for a scope (when there is a GUI application).
class WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

    // Restores the cursor early (before a message box).
    void restore();

private:
    bool m_active = false;
};

} // namespace kv::util
