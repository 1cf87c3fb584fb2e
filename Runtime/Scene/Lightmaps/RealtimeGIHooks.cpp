/*
 * Holds the table of realtime-GI functions, filled with null hooks until a runtime installs its
 * own, so that callers find a function in every slot.
 */
#include "Runtime/Scene/Lightmaps/RealtimeGIHooks.h"
#include "Runtime/Core/Hooks/HookTables.h"

namespace
{
constexpr RealtimeGIHooks MakeNullRealtimeGIHooks()
{
    RealtimeGIHooks hooks{};
    hooks.sceneLoaded = NULL_HOOK(RealtimeGIHooks, sceneLoaded);
    hooks.sceneSystemsChanged = NULL_HOOK(RealtimeGIHooks, sceneSystemsChanged);
    hooks.usesHighRangeOutput = NULL_HOOK(RealtimeGIHooks, usesHighRangeOutput);
    return hooks;
}
constexpr RealtimeGIHooks kNullRealtimeGIHooks = MakeNullRealtimeGIHooks();
// Initialised from a constant expression, so the slots are already filled before dynamic
// initialisers, such as the registration below, run.
RealtimeGIHooks s_RealtimeGIHooks = kNullRealtimeGIHooks;
const HookSlotName kRealtimeGISlots[] = {
    HOOK_SLOT(RealtimeGIHooks, sceneLoaded),
    HOOK_SLOT(RealtimeGIHooks, sceneSystemsChanged),
    HOOK_SLOT(RealtimeGIHooks, usesHighRangeOutput),
};
RegisterHookTable s_RealtimeGIRegistration("RealtimeGIHooks", s_RealtimeGIHooks, kRealtimeGISlots, &kNullRealtimeGIHooks);
}

RealtimeGIHooks& GetRealtimeGIHooks() { return s_RealtimeGIHooks; }
