#pragma once
// One discrete user-input event (mouse press, motion, key, scroll step, editing command), carried
// from the platform layer to the immediate-mode GUI. A value type: every copy owns its own
// command name.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Vector2f.h"

enum InputEventType : uint64_t
{
    kMouseDown = 0,
    kMouseUp = 1,
    kMouseMove = 2,
    kMouseDrag = 3,
    kKeyDown = 4,
    kKeyUp = 5,
    kScrollWheel = 6,
    kRepaint = 7,
    kLayout = 8,
    kDragUpdated = 9,
    kDragPerform = 10,
    kIgnore = 11,
    kUsed = 12,
    kValidateCommand = 13,
    kExecuteCommand = 14,
    kContextClick = 15,
    kMouseEnterWindow = 16,
    kMouseLeaveWindow = 17,
    // Unnamed kinds that are described as mouse events.
    kTouchMouseEvent0 = 20,
    kTouchMouseEvent1 = 21,
};

namespace InputEventModifiers
{
enum : int32_t
{
    Shift = 0x01,
    Control = 0x02,
    Alt = 0x04,
    Command = 0x08,
    Num = 0x10,
    CapsLock = 0x20,
    FunctionKey = 0x40,
};
}

struct InputEvent
{
    InputEvent() { Init(0); }
    InputEvent(const InputEvent& source) { CopyConstruct(source); }
    InputEvent& operator=(const InputEvent& source)
    {
        Assign(source);
        return *this;
    }
    ~InputEvent();

    // A blank event of type kIgnore for a display.
    void Init(int32_t display);
    // A command event: kExecuteCommand when `execute`, else kValidateCommand.
    void InitCommand(const core::string& name, bool execute);
    void CopyConstruct(const InputEvent& source);
    void Assign(const InputEvent& source);

    // Control clears the character; navigation and function keys become FunctionKey events
    // without a character; the keypad is never a FunctionKey; a carriage return becomes a line
    // feed.
    void NormalizeKeyEvent();
    // The text Describe prints.
    core::string DescribeText() const;
    // Writes the description to the console.
    void Describe() const;

    uint64_t type;
    Vector2f mousePosition;
    Vector2f delta;
    int32_t button;
    int32_t modifiers;
    float pressure;
    int32_t clickCount;
    uint16_t character;
    uint16_t keyCode;
    int32_t displayIndex;
    // Owned; null for none.
    char* commandName = nullptr;
    bool keyRepeat;

private:
    void SetCommandName(const char* text);
};
