// The command buffers' hooks and the check that a script-given callback address is plug-in code.
#include "Runtime/Camera/CommandBuffers/CommandBufferHooks.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include <dlfcn.h>
#include "Runtime/Player/Settings/NativePluginRegistry.h"

namespace
{
constexpr CommandBufferHooks MakeNullCommandBufferHooks()
{
    CommandBufferHooks hooks{};
    hooks.resolveComputeBuffer = NULL_HOOK(CommandBufferHooks, resolveComputeBuffer);
    return hooks;
}
constexpr CommandBufferHooks kNullCommandBufferHooks = MakeNullCommandBufferHooks();
CommandBufferHooks s_CommandBufferHooks = kNullCommandBufferHooks;
const HookSlotName kCommandBufferHooksSlots[] = {
    HOOK_SLOT(CommandBufferHooks, resolveComputeBuffer),
};
RegisterHookTable s_CommandBufferHooksRegistration("CommandBufferHooks", s_CommandBufferHooks, kCommandBufferHooksSlots, &kNullCommandBufferHooks);
}

CommandBufferHooks& GetCommandBufferHooks() { return s_CommandBufferHooks; }

bool IsAddressInNativePlugin(const void* address)
{
    if (address == nullptr)
        return false;
    Dl_info info;
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return false;
    // The object that holds the address, by handle: only already-loaded objects are answered.
    void* owner = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (owner == nullptr)
        return false;
    bool found = false;
    NativePluginRecord record;
    for (size_t i = 0; !found && GetNativePluginRecord(i, record); ++i)
        found = record.handle == owner;
    dlclose(owner);
    return found;
}
