/*
 * Sets up transfer tests by running the registered runtime initializers.
 */
#include "Runtime/Transfer/Tests/TransferTestRecords.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"

namespace transfertests
{
void EnsureTransferTestEnvironment()
{
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
}
}
