/*
 * Runs the registered runtime initialisers that the transfer tests depend on.
 */
#include "Runtime/Testing/Transfer/TransferTestRecords.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"

namespace transfertests
{
void EnsureTransferTestEnvironment()
{
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
}
}
