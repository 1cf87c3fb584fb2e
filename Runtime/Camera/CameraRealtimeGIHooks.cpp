/*
 * Holds the single table of function pointers through which camera code calls realtime GI, and
 * hands it out by reference. The table starts as a copy of a constant one filled with no-ops, so a
 * slot can be called before anything is installed. Registration receives the live table, its slot
 * names and that constant table.
 */
#include "Runtime/Camera/CameraRealtimeGIHooks.h"
#include "Runtime/Core/Hooks/HookTables.h"

namespace
{
constexpr CameraRealtimeGIHooks MakeNullCameraRealtimeGIHooks()
{
    // Value initialisation leaves an unassigned slot null, so a new slot needs a line here and one
    // in the slot list.
    CameraRealtimeGIHooks hooks{};
    hooks.isRealtimeGIAvailable = NULL_HOOK(CameraRealtimeGIHooks, isRealtimeGIAvailable);
    hooks.updateRealtimeGIEnvironment = NULL_HOOK(CameraRealtimeGIHooks, updateRealtimeGIEnvironment);
    hooks.drawGIDebugVisualisation = NULL_HOOK(CameraRealtimeGIHooks, drawGIDebugVisualisation);
    hooks.defaultFalloffTable = NULL_HOOK(CameraRealtimeGIHooks, defaultFalloffTable);
    return hooks;
}
constexpr CameraRealtimeGIHooks kNullCameraRealtimeGIHooks = MakeNullCameraRealtimeGIHooks();
CameraRealtimeGIHooks s_CameraRealtimeGIHooks = kNullCameraRealtimeGIHooks;
const HookSlotName kCameraRealtimeGIHooksSlots[] = {
    HOOK_SLOT(CameraRealtimeGIHooks, isRealtimeGIAvailable),
    HOOK_SLOT(CameraRealtimeGIHooks, updateRealtimeGIEnvironment),
    HOOK_SLOT(CameraRealtimeGIHooks, drawGIDebugVisualisation),
    HOOK_SLOT(CameraRealtimeGIHooks, defaultFalloffTable),
};
RegisterHookTable s_CameraRealtimeGIHooksRegistration("CameraRealtimeGIHooks", s_CameraRealtimeGIHooks, kCameraRealtimeGIHooksSlots,
                                                      &kNullCameraRealtimeGIHooks);
}

CameraRealtimeGIHooks& GetCameraRealtimeGIHooks() { return s_CameraRealtimeGIHooks; }
