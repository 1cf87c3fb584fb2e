/*
 * Creates archive file systems through a factory installed at run time, so callers depend on the
 * interface and not on the class behind it. The factory sits in one hook slot and must be set
 * before the first creation.
 */
#include "Runtime/Files/ArchiveFileSystem.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// One slot with one writer (the player's files wiring), named by the start-up check while empty.
struct ArchiveFileSystemHooks
{
    ArchiveFileSystemFactory createArchiveFileSystem;
};
ArchiveFileSystemHooks s_ArchiveFileSystemHooks = {};
const HookSlotName kArchiveFileSystemHooksSlots[] = {
    HOOK_SLOT(ArchiveFileSystemHooks, createArchiveFileSystem),
};
RegisterHookTable s_ArchiveFileSystemHooksRegistration("ArchiveFileSystemHooks", s_ArchiveFileSystemHooks, kArchiveFileSystemHooksSlots);
} // namespace

void SetArchiveFileSystemFactory(ArchiveFileSystemFactory factory)
{
    InstallOrClearHook(s_ArchiveFileSystemHooks.createArchiveFileSystem, factory);
}

ArchiveFileSystem* CreateArchiveFileSystem(const char* root, MemLabelIdentifier label)
{
    // Read once, so that the null check and the call below use the same pointer.
    ArchiveFileSystemFactory factory = s_ArchiveFileSystemHooks.createArchiveFileSystem;
    FAIL_RETURN_VALUE_IF(factory == nullptr, nullptr, "No archive file-system handler is available to serve '%s'", root);
    return factory(root, label);
}
