/*
 * Turns SDL key symbols into engine key codes and characters by range checks and linear table
 * searches. Symbols from 28 to 127 pass through as themselves, with letters lowered; the others go
 * through the tables, where 0 means no entry. The character lookup tries the keypad's characters
 * first and then falls back to the key code, so its answer is not always a real character.
 */
#include "Platform/LinuxWindow/KeyTranslation.h"
#include <SDL2/SDL_keycode.h>
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/Input/KeyCodes.h"

namespace
{
struct KeyMapping
{
    int32_t sdlKey;
    int32_t keyCode;
};

constexpr KeyMapping kKeyTable[] = {
    {SDLK_BACKSPACE, 8}, {SDLK_TAB, 9}, {SDLK_RETURN, 13}, {SDLK_ESCAPE, 27},
    {SDLK_CLEAR, 12}, {SDLK_PAUSE, 19},
    {SDLK_KP_0, 256}, {SDLK_KP_1, 257}, {SDLK_KP_2, 258}, {SDLK_KP_3, 259}, {SDLK_KP_4, 260},
    {SDLK_KP_5, 261}, {SDLK_KP_6, 262}, {SDLK_KP_7, 263}, {SDLK_KP_8, 264}, {SDLK_KP_9, 265},
    {SDLK_KP_PERIOD, 266}, {SDLK_KP_DIVIDE, 267}, {SDLK_KP_MULTIPLY, 268}, {SDLK_KP_MINUS, 269},
    {SDLK_KP_PLUS, 270}, {SDLK_KP_ENTER, 271}, {SDLK_KP_EQUALS, 272},
    {SDLK_UP, 273}, {SDLK_DOWN, 274}, {SDLK_RIGHT, 275}, {SDLK_LEFT, 276},
    {SDLK_INSERT, 277}, {SDLK_HOME, 278}, {SDLK_END, 279}, {SDLK_PAGEUP, 280}, {SDLK_PAGEDOWN, 281},
    {SDLK_F1, 282}, {SDLK_F2, 283}, {SDLK_F3, 284}, {SDLK_F4, 285}, {SDLK_F5, 286}, {SDLK_F6, 287},
    {SDLK_F7, 288}, {SDLK_F8, 289}, {SDLK_F9, 290}, {SDLK_F10, 291}, {SDLK_F11, 292}, {SDLK_F12, 293},
    {SDLK_F13, 294}, {SDLK_F14, 295}, {SDLK_F15, 296},
    {SDLK_NUMLOCKCLEAR, 300}, {SDLK_CAPSLOCK, 301}, {SDLK_SCROLLLOCK, 302},
    {SDLK_RSHIFT, 303}, {SDLK_LSHIFT, 304}, {SDLK_RCTRL, 305}, {SDLK_LCTRL, 306},
    {SDLK_RALT, 307}, {SDLK_LALT, 308}, {SDLK_RGUI, 309}, {SDLK_LGUI, 310},
    {SDLK_MODE, 313}, {SDLK_HELP, 315}, {SDLK_PRINTSCREEN, 316}, {SDLK_SYSREQ, 317},
    {SDLK_MENU, 319}, {SDLK_POWER, 320}, {SDLK_UNDO, 322},
};

// Searched before kKeyTable when a character is wanted: keypad 5 gives '5' (53) here, but key code
// 261 there.
constexpr KeyMapping kKeypadCharacters[] = {
    {SDLK_KP_0, '0'}, {SDLK_KP_1, '1'}, {SDLK_KP_2, '2'}, {SDLK_KP_3, '3'}, {SDLK_KP_4, '4'},
    {SDLK_KP_5, '5'}, {SDLK_KP_6, '6'}, {SDLK_KP_7, '7'}, {SDLK_KP_8, '8'}, {SDLK_KP_9, '9'},
    {SDLK_KP_PERIOD, '.'}, {SDLK_KP_DIVIDE, '/'}, {SDLK_KP_MULTIPLY, '*'}, {SDLK_KP_MINUS, '-'},
    {SDLK_KP_PLUS, '+'}, {SDLK_KP_EQUALS, '='}, {SDLK_KP_ENTER, '\n'},
};

template<size_t N>
int32_t Lookup(const KeyMapping (&table)[N], int32_t sdlKey)
{
    for (const KeyMapping& mapping : table)
        if (mapping.sdlKey == sdlKey)
            return mapping.keyCode;
    return 0;
}

bool IsPrintableRange(int32_t sdlKey)
{
    // Escape (27) and the control codes below it are left to kKeyTable; Delete (127) is inside the
    // range and keeps its value.
    return sdlKey >= 28 && sdlKey <= 127;
}

int32_t LowerLetter(int32_t sdlKey)
{
    // The bounds make the cast to char lossless; 'A' (65) becomes 'a' (97).
    return sdlKey >= 0 && sdlKey < 128 ? int32_t(ToLowerAscii(char(sdlKey))) : sdlKey;
}
}

int32_t TranslateSDLKeyCode(int32_t sdlKey)
{
    if (IsPrintableRange(sdlKey))
        return LowerLetter(sdlKey);
    return Lookup(kKeyTable, sdlKey);
}

int32_t TranslateSDLKeyCharacter(int32_t sdlKey)
{
    if (sdlKey == SDLK_TAB)
        return 9;
    if (IsPrintableRange(sdlKey))
        return LowerLetter(sdlKey);
    if (int32_t character = Lookup(kKeypadCharacters, sdlKey))
        return character;
    // F1 has no character, so it comes back as its key code, 282.
    return TranslateSDLKeyCode(sdlKey);
}

core::string GetKeyDisplayName(int32_t keyCode)
{
    // These codes are 323 plus the button number, the same sum the event pump uses to set mouse
    // button states.
    switch (keyCode)
    {
        case 323: return core::string("Left Mouse");
        case 324: return core::string("Right Mouse");
        case 325: return core::string("Middle Mouse");
        default: return KeyToString(keyCode);
    }
}
