#pragma once
// Which displays the frame renders. Turning on further displays is not built yet: until its owner
// installs these hooks, their null object renders one display, display 0. Both the frame presentation and the render
// manager ask here, so they agree on the displays of a frame.
// Threads: main thread only.
#include <cstdint>

struct DisplayActivationHooks
{
    int32_t (*getDisplayCount)() = nullptr;
    bool (*isDisplayActive)(int32_t display) = nullptr;
};
// Installs the non-null slots of hooks; an all-null record puts back the single display.
void SetDisplayActivationHooks(const DisplayActivationHooks& hooks);

// 1 until the owner installs its own.
int32_t GetRenderedDisplayCount();
// Only display 0 until the owner installs its own.
bool IsDisplayRendered(int32_t display);
