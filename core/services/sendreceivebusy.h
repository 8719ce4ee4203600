#pragma once

namespace kv::core {

// Whether a send/receive of a mailbox is running in this process: the mailboxes hold it while they
// exchange mail, and the scheduler skips a run while it is held, so that no note goes out twice.
class SendReceiveBusy
{
public:
    static bool isBusy();

    // Holds the flag for its lifetime; scopes may nest.
    class Scope
    {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

private:
    static int s_depth;
};

} // namespace kv::core
