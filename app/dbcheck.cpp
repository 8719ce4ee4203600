// kolvanta-eab-dbcheck: the engine's validation of one database in a process of its own, which the program
// can stop when the engine hangs on a damaged file (see platform/db/validationhelper.h).
#include "platform/db/connection.h"
#include "platform/db/validationhelper.h"

#include <iostream>

int main()
{
    const int result = kv::db::runValidationHelper(std::cin, std::cout, std::cerr);
    // As the program ends: no engine thread outlives the engine's unloading at exit.
    kv::db::shutdownEngine();
    return result;
}
