#pragma once
// The engine's key codes: every key, mouse button and joystick button is a code from 0 to 569.
// Code 0 means "no key". Mouse button b is code 323 + b; button b of any joystick is 330 + b and
// button b of joystick j (1 to 11) is 330 + 20 * j + b.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

const int32_t kKeyCodeCount = 570;
const int32_t kNoKey = 0;
const int32_t kFirstMouseButtonKey = 323;
const int32_t kMouseButtonCount = 7;
const int32_t kFirstJoystickButtonKey = 330;
const int32_t kJoystickButtonCount = 20;
const int32_t kNumberedJoystickCount = 11;

// The name of a code (possibly empty); empty for any value outside 0..569.
core::string KeyToString(int32_t code);
// The code of a name, compared byte for byte (case and spacing matter); 0 for an empty or
// unknown name.
int32_t StringToKey(const core::string& name);
int32_t StringToKey(const char* name);
// The code of joystick `joystick`'s button `button` (joystick 0 meaning any joystick); 0 when
// there is no such button (joystick above 11, button above 19, negative values).
int32_t JoystickButtonToKey(int32_t joystick, int32_t button);

// The process-wide name-to-code map: built when the input manager's class is initialised and
// destroyed when it is cleaned up. Lookups before it is built answer 0.
void BuildKeyNameMap();
void DestroyKeyNameMap();
