// The GUI mouse events of the bridged mouse: the host sends a pointer position and a button
// level, and the GUI expects moves, drags, downs and ups, so the events are derived from the
// input manager's state after each exchange.
#include <cfloat>
#include "Modules/ClusterScreenBridge/NScreenBridge.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Settings/ScreenManager.h"

namespace
{
// The buttons at the previous emission; both up in every new process.
bool s_Button0Down = false;
bool s_Button1Down = false;

float s_ScreenHeight = 0.0f;

void MakeBridgedMouseEvent(int32_t display, InputEvent& event)
{
    const InputManager& input = *GetInputManager();
    const float height = s_ScreenHeight;
    event.Init(display);
    event.mousePosition = Vector2f(input.GetMousePosition().x, height - input.GetMousePosition().y);
    event.delta = input.GetMouseDelta();
    event.pressure = 1.0f;
    event.clickCount = 1;
}

void QueueButtonChange(InputEventQueue& queue, int32_t display, int32_t button, bool down, bool& wasDown)
{
    if (down == wasDown)
        return;
    wasDown = down;
    InputEvent event;
    MakeBridgedMouseEvent(display, event);
    event.button = button;
    event.type = down ? kMouseDown : kMouseUp;
    queue.QueueEvent(event);
    if (down)
        return;
    // A release also goes out far away from everything, so no control keeps the pointer.
    InputEvent away;
    away.Init(display);
    away.type = kMouseUp;
    away.mousePosition = Vector2f(FLT_MAX, FLT_MAX);
    queue.QueueEvent(away);
}

void QueueBridgedMouseEvents(int32_t display, bool button0Down, bool button1Down)
{
    InputEventQueue* queue = GetInputEventQueue();
    const InputManager* input = GetInputManager();
    if (queue == nullptr || input == nullptr)
        return;
    const Vector2f delta = input->GetMouseDelta();
    const Vector2f scroll = input->GetMouseScrollDelta();
    if (delta.x * delta.x + delta.y * delta.y + scroll.x * scroll.x + scroll.y * scroll.y > 1e-6f)
    {
        InputEvent event;
        MakeBridgedMouseEvent(display, event);
        event.type = kMouseMove;
        event.button = 0;
        if (button0Down && s_Button0Down)
            event.type = kMouseDrag;
        if (button1Down && s_Button1Down)
        {
            event.button = 1;
            event.type = kMouseDrag;
        }
        queue->QueueEvent(event);
    }
    QueueButtonChange(*queue, display, 0, button0Down, s_Button0Down);
    QueueButtonChange(*queue, display, 1, button1Down, s_Button1Down);
}
}

void EmitBridgedMouseEvents(int32_t display)
{
    ScreenManager* screen = GetScreenManagerPtr();
    EmitBridgedMouseEvents(display, screen != nullptr ? screen->GetHeight() : 0);
}

void EmitBridgedMouseEvents(int32_t display, int32_t screenHeight)
{
    s_ScreenHeight = float(screenHeight);
    const InputManager* input = GetInputManager();
    if (input == nullptr)
        return;
    QueueBridgedMouseEvents(display, input->GetKey(kFirstMouseButtonKey), input->GetKey(kFirstMouseButtonKey + 1));
}

void ResetBridgedMouseEvents()
{
    s_Button0Down = false;
    s_Button1Down = false;
}
