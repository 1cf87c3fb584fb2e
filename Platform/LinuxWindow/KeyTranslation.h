#pragma once
// The window system's key codes to the engine's key codes and characters, and the display
// names of key codes that the launcher's input bindings show.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

// 0 for keys the engine has no code for.
int32_t TranslateSDLKeyCode(int32_t sdlKey);
// The key's character; for keys without one, the engine key code (0 when none).
int32_t TranslateSDLKeyCharacter(int32_t sdlKey);
// Mouse buttons 0 to 2 by their hand, every other code by the input manager's key name.
core::string GetKeyDisplayName(int32_t keyCode);
