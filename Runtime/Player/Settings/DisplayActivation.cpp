/*
 * Forwards display queries to the installed hooks and tests each pointer separately, so a hook
 * left null still gets its own default: a count of 1, or display 0 alone.
 */
#include "Runtime/Player/Settings/DisplayActivation.h"

static DisplayActivationHooks s_DisplayActivationHooks;

void SetDisplayActivationHooks(const DisplayActivationHooks& hooks)
{
    s_DisplayActivationHooks = hooks;
}

int32_t GetRenderedDisplayCount()
{
    return s_DisplayActivationHooks.getDisplayCount != nullptr ? s_DisplayActivationHooks.getDisplayCount() : 1;
}

bool IsDisplayRendered(int32_t display)
{
    return s_DisplayActivationHooks.isDisplayActive != nullptr ? s_DisplayActivationHooks.isDisplayActive(display) : display == 0;
}
