#pragma once
// Which displays the frame renders. Turning on further displays is not built yet: until its owner
// sets these hooks, one display is rendered, display 0. Both the frame presentation and the render
// manager ask here, so they agree on the displays of a frame.
// Threads: main thread only.
#include <cstdint>

struct DisplayActivationHooks
{
    int32_t (*getDisplayCount)() = nullptr;
    bool (*isDisplayActive)(int32_t display) = nullptr;
};
void SetDisplayActivationHooks(const DisplayActivationHooks& hooks);

// 1 while the hook is unset.
int32_t GetRenderedDisplayCount();
// Only display 0 while the hook is unset.
bool IsDisplayRendered(int32_t display);
