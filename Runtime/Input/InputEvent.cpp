/*
 * Gives an input event its value semantics, tidies the character and modifiers of key events, and
 * renders an event as text for the console. Copying and assignment meet in Assign, which gives the
 * target its own duplicate of the command name; the destructor frees it. Init returns an event to
 * its blank state, and InitCommand starts from that before it attaches a name. Describe prints
 * what DescribeText assembles.
 */
#include "Runtime/Input/InputEvent.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// Indexed by event type 0 to 17, so the order must match InputEventType. DescribeText checks the
// bound first, since kinds 20 and 21 have no entry.
const char* const kTypeNames[] = {
    "kMouseDown", "kMouseUp", "kMouseMove", "kMouseDrag", "kKeyDown", "kKeyUp", "kScrollWheel", "kRepaint", "kLayout",
    "kDragUpdated", "kDragPerform", "kIgnore", "kUsed", "kValidateCommand", "kExecuteCommand", "kContextClick",
    "kMouseEnterWindow", "kMouseLeaveWindow",
};
// Entry n names modifier bit n, so modifiers 0x05 print as "shift alt ".
const char* const kModifierWords[] = {"shift ", "ctrl ", "alt ", "cmd ", "num ", "capslock ", "fkey "};

void AppendFormat(core::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(core::string& text, const char* format, ...)
{
    // A longer result is cut to 255 characters plus the terminator.
    char buffer[256];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    text += buffer;
}

bool IsMouseEvent(uint64_t type)
{
    return type <= kMouseDrag || type == kTouchMouseEvent0 || type == kTouchMouseEvent1;
}

bool IsNavigationOrFunctionKey(uint16_t code)
{
    // Keypad codes 256 to 272 lie outside both ranges, and 277 falls in the gap between them.
    return (code >= 273 && code <= 276) || (code >= 278 && code <= 296) || code == 8 || code == 127;
}
}

InputEvent::~InputEvent()
{
    delete[] commandName;
}

void InputEvent::Init(int32_t display)
{
    // Needs a pointer that is null or owned; the member's default initialiser provides null when
    // the constructor calls this.
    delete[] commandName;
    commandName = nullptr;
    type = kIgnore;
    mousePosition = Vector2f();
    delta = Vector2f();
    button = 0;
    modifiers = 0;
    pressure = 0.0f;
    clickCount = 0;
    character = 0;
    keyCode = 0;
    displayIndex = display;
    keyRepeat = false;
}

void InputEvent::InitCommand(const core::string& name, bool execute)
{
    Init(0);
    type = execute ? kExecuteCommand : kValidateCommand;
    SetCommandName(name.c_str());
}

void InputEvent::SetCommandName(const char* text)
{
    size_t length = strlen(text);
    // The old pointer is overwritten, not freed, so callers release it first, as Init and Assign
    // do.
    commandName = new char[length + 1];
    memcpy(commandName, text, length + 1);
}

void InputEvent::CopyConstruct(const InputEvent& source)
{
    // Meant for an event that owns no name yet: an owned one would be dropped without being freed.
    commandName = nullptr;
    Assign(source);
}

void InputEvent::Assign(const InputEvent& source)
{
    // Self-assignment would otherwise free the name before it could be copied.
    if (this == &source)
        return;
    delete[] commandName;
    commandName = nullptr;
    type = source.type;
    mousePosition = source.mousePosition;
    delta = source.delta;
    button = source.button;
    modifiers = source.modifiers;
    pressure = source.pressure;
    clickCount = source.clickCount;
    character = source.character;
    keyCode = source.keyCode;
    displayIndex = source.displayIndex;
    keyRepeat = source.keyRepeat;
    if (source.commandName != nullptr)
        SetCommandName(source.commandName);
}

void InputEvent::NormalizeKeyEvent()
{
    if (modifiers & InputEventModifiers::Control)
        character = 0;
    if (keyCode >= 256 && keyCode <= 272)
        modifiers &= ~InputEventModifiers::FunctionKey;
    if (IsNavigationOrFunctionKey(keyCode))
    {
        // Without Control, code 276 gains 0x40 and loses its character, while code 271 keeps its
        // character and only has a carriage return turned into a line feed.
        modifiers |= InputEventModifiers::FunctionKey;
        character = 0;
        return;
    }
    if (character == '\r')
        character = '\n';
}

core::string InputEvent::DescribeText() const
{
    core::string text(kMemTempAlloc);
    AppendFormat(text, "Event: %s for display %d\n", type < 18 ? kTypeNames[type] : "<unknown>", displayIndex);
    if (IsMouseEvent(type))
    {
        AppendFormat(text, "  Pos (%f, %f) \t   Delta: (%f, %f)\n", mousePosition.x, mousePosition.y, delta.x, delta.y);
        AppendFormat(text, "  Button: %d", button);
        AppendFormat(text, "  Click count: %d", clickCount);
    }
    if (type == kKeyDown || type == kKeyUp || type == kScrollWheel)
    {
        if (character >= 32 && character <= 127)
            AppendFormat(text, "  character: '%c'\n", char(character));
        else
            AppendFormat(text, "  character: code %d\n", character);
        AppendFormat(text, "  keycode: '%d'\n", keyCode);
        AppendFormat(text, "  keyRepeat: %s\n", keyRepeat ? "true" : "false");
    }
    text += "  Mod: ";
    if (modifiers == 0)
        text += "none ";
    for (int bit = 0; bit < 7; ++bit)
        if (modifiers & (1 << bit))
            text += kModifierWords[bit];
    text += "\n";
    return text;
}

void InputEvent::Describe() const
{
    // Passed through %s because the text can itself hold a percent sign, as when that is the typed
    // character.
    PrintConsole("%s", DescribeText().c_str());
}
