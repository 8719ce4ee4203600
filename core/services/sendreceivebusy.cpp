/*
 * Each Scope raises one process-wide count while it lives, and isBusy is true while any Scope is
 * alive.
 */
#include "core/services/sendreceivebusy.h"

namespace kv::core {

int SendReceiveBusy::s_depth = 0;

bool SendReceiveBusy::isBusy()
{
    return s_depth > 0;
}

SendReceiveBusy::Scope::Scope()
{
    ++s_depth;
}

SendReceiveBusy::Scope::~Scope()
{
    --s_depth;
}

} // namespace kv::core
