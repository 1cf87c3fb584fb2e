/*
 * Keeps one process-wide pointer without owning it: replacing it frees nothing.
 */
#include "Platform/LinuxWindow/WindowSystem.h"

static WindowSystem* s_WindowSystem = nullptr;

WindowSystem* GetWindowSystem()
{
    return s_WindowSystem;
}

void SetWindowSystem(WindowSystem* system)
{
    s_WindowSystem = system;
}
