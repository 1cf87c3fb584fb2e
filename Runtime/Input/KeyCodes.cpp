/*
 * Gives key codes their names and turns names back into codes. One constant table, filled on first
 * use, serves both directions: KeyToString indexes it, while BuildKeyNameMap inverts it into the
 * ordered map that StringToKey searches. The map is shared by the whole process without a lock, so
 * it must be built before the first lookup and destroyed after the last. JoystickButtonToKey
 * formats a name and looks it up, so the map decides which buttons exist.
 */
#include "Runtime/Input/KeyCodes.h"
#include <cstdio>
#include <cstring>
#include <map>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/STLAllocator.h"

namespace
{
// Paired by index with kSpecialCodes, whose length bounds the loop, so both must grow together.
const char* const kSpecialNames[] = {"backspace", "tab", "clear", "return", "pause", "escape", "space"};
const int32_t kSpecialCodes[] = {8, 9, 12, 13, 19, 27, 32};
const char* const kKeypadNames[] = {"[.]", "[/]", "[*]", "[-]", "[+]", "enter", "equals"};
const char* const kNavigationNames[] = {"up", "down", "right", "left", "insert", "home", "end", "page up", "page down"};
// Entry i is code 300 + i: "left ctrl" at index 6 is 306, and "undo" at 22 is 322, just below the
// first mouse button.
const char* const kModifierNames[] = {
    "numlock", "caps lock", "scroll lock", "right shift", "left shift", "right ctrl", "left ctrl", "right alt",
    "left alt", "right cmd", "left cmd", "left super", "right super", "alt gr", "compose", "help",
    "print screen", "sys req", "break", "menu", "power", "euro", "undo",
};

// Every code's name, computed once; the table is constant afterwards.
struct KeyNameTable
{
    // The longest name, "joystick 11 button 19", needs 22 bytes with its terminator.
    char names[kKeyCodeCount][24];

    KeyNameTable()
    {
        // Leaves unassigned codes with an empty name and gives SetCharacter its terminator.
        memset(names, 0, sizeof(names));
        for (size_t i = 0; i < sizeof(kSpecialCodes) / sizeof(kSpecialCodes[0]); ++i)
            Set(kSpecialCodes[i], kSpecialNames[i]);
        for (int32_t c = 33; c <= 64; ++c)
            if (c != 37)
                SetCharacter(c);
        // Codes 65 to 90 stay empty, so "A" is no key name while "a" is 97.
        for (int32_t c = 91; c <= 122; ++c)
            SetCharacter(c);
        Set(127, "delete");
        for (int32_t c = 160; c <= 255; ++c)
            snprintf(names[c], sizeof(names[c]), "world %d", c - 160);
        for (int32_t c = 256; c <= 265; ++c)
            snprintf(names[c], sizeof(names[c]), "[%d]", c - 256);
        for (int32_t i = 0; i < 7; ++i)
            Set(266 + i, kKeypadNames[i]);
        for (int32_t i = 0; i < 9; ++i)
            Set(273 + i, kNavigationNames[i]);
        for (int32_t c = 282; c <= 296; ++c)
            snprintf(names[c], sizeof(names[c]), "f%d", c - 281);
        for (int32_t i = 0; i < 23; ++i)
            Set(300 + i, kModifierNames[i]);
        for (int32_t b = 0; b < kMouseButtonCount; ++b)
            snprintf(names[kFirstMouseButtonKey + b], sizeof(names[0]), "mouse %d", b);
        for (int32_t b = 0; b < kJoystickButtonCount; ++b)
            snprintf(names[kFirstJoystickButtonKey + b], sizeof(names[0]), "joystick button %d", b);
        // Joystick 1 button 0 is 350; joystick 11 button 19 is 569, the last code.
        for (int32_t j = 1; j <= kNumberedJoystickCount; ++j)
            for (int32_t b = 0; b < kJoystickButtonCount; ++b)
                snprintf(names[kFirstJoystickButtonKey + 20 * j + b], sizeof(names[0]), "joystick %d button %d", j, b);
    }
    void Set(int32_t code, const char* name) { snprintf(names[code], sizeof(names[code]), "%s", name); }
    void SetCharacter(int32_t code) { names[code][0] = char(code); }
};

const KeyNameTable& Table()
{
    static const KeyNameTable s_Table;
    return s_Table;
}

// Byte order, a text before a longer one it begins.
struct ByteOrder
{
    bool operator()(const core::string& a, const core::string& b) const
    {
        size_t common = a.size() < b.size() ? a.size() : b.size();
        int c = memcmp(a.data(), b.data(), common);
        return c != 0 ? c < 0 : a.size() < b.size();
    }
};
using KeyNameMap = std::map<core::string, int32_t, ByteOrder, stl_allocator<std::pair<const core::string, int32_t>, kMemResource>>;
KeyNameMap* s_KeyNameMap = nullptr;
}

void BuildKeyNameMap()
{
    if (s_KeyNameMap == nullptr)
        s_KeyNameMap = TOVAN_NEW(KeyNameMap, kMemResource)();
    s_KeyNameMap->clear();
    // A later code replaces an earlier one of the same name; only the empty name repeats.
    for (int32_t code = 0; code < kKeyCodeCount; ++code)
        (*s_KeyNameMap)[core::string(Table().names[code], kMemResource)] = code;
}

void DestroyKeyNameMap()
{
    TOVAN_DELETE(s_KeyNameMap, kMemResource);
    s_KeyNameMap = nullptr;
}

core::string KeyToString(int32_t code)
{
    if (code < 0 || code >= kKeyCodeCount)
        return core::string();
    return core::string(Table().names[code]);
}

int32_t StringToKey(const core::string& name)
{
    // The map does hold an empty name, left pointing at 299, the last nameless code; without this
    // test empty text would give that key.
    if (name.empty() || s_KeyNameMap == nullptr)
        return kNoKey;
    auto found = s_KeyNameMap->find(name);
    return found != s_KeyNameMap->end() ? found->second : kNoKey;
}

int32_t StringToKey(const char* name)
{
    return StringToKey(core::string(name, kMemTempAlloc));
}

int32_t JoystickButtonToKey(int32_t joystick, int32_t button)
{
    char name[100];
    // Negative or too large numbers need no test: they form a name such as "joystick 12 button 0"
    // that the map lacks.
    if (joystick != 0)
        snprintf(name, sizeof(name), "joystick %d button %d", joystick, button);
    else
        snprintf(name, sizeof(name), "joystick button %d", button);
    return StringToKey(name);
}
