// The command buffers' hooks.
#include "Runtime/Camera/CommandBuffers/CommandBufferHooks.h"
#include "Runtime/Core/Hooks/HookTables.h"

namespace
{
constexpr CommandBufferHooks MakeNullCommandBufferHooks()
{
    CommandBufferHooks hooks{};
    hooks.resolveComputeBuffer = NULL_HOOK(CommandBufferHooks, resolveComputeBuffer);
    return hooks;
}
constexpr CommandBufferHooks kNullCommandBufferHooks = MakeNullCommandBufferHooks();
// Copied from a constant, so the table is filled before any static constructor runs.
CommandBufferHooks s_CommandBufferHooks = kNullCommandBufferHooks;
// A hook added to the struct needs an entry here and a null hook above.
const HookSlotName kCommandBufferHooksSlots[] = {
    HOOK_SLOT(CommandBufferHooks, resolveComputeBuffer),
};
RegisterHookTable s_CommandBufferHooksRegistration("CommandBufferHooks", s_CommandBufferHooks, kCommandBufferHooksSlots, &kNullCommandBufferHooks);
}

CommandBufferHooks& GetCommandBufferHooks() { return s_CommandBufferHooks; }
