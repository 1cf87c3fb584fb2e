/*
 * Answers how many displays a frame renders, and whether a given one is among them, through a
 * single table of function pointers that starts out with one-display answers and can be replaced
 * by an owner.
 */
#include "Runtime/Settings/DisplayActivation.h"
#include "Runtime/Core/Hooks/HookTables.h"

namespace
{
// Until further displays can be turned on, the frame renders display 0 alone.
int32_t OneDisplay() { return 1; }
bool OnlyFirstDisplayActive(int32_t display) { return display == 0; }

constexpr DisplayActivationHooks kSingleDisplay = {&OneDisplay, &OnlyFirstDisplayActive};
DisplayActivationHooks s_DisplayActivationHooks = kSingleDisplay;
const HookSlotName kDisplayActivationHooksSlots[] = {
    HOOK_SLOT(DisplayActivationHooks, getDisplayCount),
    HOOK_SLOT(DisplayActivationHooks, isDisplayActive),
};
RegisterHookTable s_DisplayActivationHooksRegistration("DisplayActivationHooks", s_DisplayActivationHooks, kDisplayActivationHooksSlots, &kSingleDisplay);
}

void SetDisplayActivationHooks(const DisplayActivationHooks& hooks)
{
    InstallOrClearHooks(s_DisplayActivationHooks, hooks);
}

int32_t GetRenderedDisplayCount()
{
    // Called without a null test: the table starts as a full copy of kSingleDisplay, so both slots
    // are filled from the start.
    return s_DisplayActivationHooks.getDisplayCount();
}

bool IsDisplayRendered(int32_t display)
{
    return s_DisplayActivationHooks.isDisplayActive(display);
}
