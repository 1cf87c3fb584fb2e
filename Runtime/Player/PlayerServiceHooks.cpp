/*
 * Owns the single PlayerExecutableHooks table and registers it with its slot names during static
 * initialisation; both pointers stay null until the executable installs them.
 */
#include "Runtime/Player/PlayerServiceHooks.h"
#include "Runtime/Core/Hooks/HookTables.h"

namespace
{
PlayerExecutableHooks s_ExecutableHooks;

const HookSlotName kPlayerExecutableHooksSlots[] = {
    HOOK_SLOT(PlayerExecutableHooks, initDisplayList),
    HOOK_SLOT(PlayerExecutableHooks, syncPlayerPrefs),
};
RegisterHookTable s_PlayerExecutableHooksRegistration("PlayerExecutableHooks", s_ExecutableHooks, kPlayerExecutableHooksSlots);
}

PlayerExecutableHooks& GetPlayerExecutableHooks() { return s_ExecutableHooks; }
