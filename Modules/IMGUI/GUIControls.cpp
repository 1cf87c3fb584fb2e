/*
 * Runs a native button, toggle or label against the current GUIState: repaint draws, and the other
 * events of button and toggle go through one shared press state machine. A press claims hotControl
 * and a later call for the release gives it back, so a control must keep the same id across
 * events. A handled event becomes kUsed, a type that none of the cases here acts on.
 */
#include "Modules/IMGUI/GUIControls.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyleDrawing.h"
#include "Modules/IMGUI/IMGUIScriptCache.h"
#include "Runtime/Input/InputEvent.h"

namespace
{
enum class PressResult
{
    kNone,
    kActivated,
};

// The press-and-release state machine that button and toggle share.
PressResult HandlePress(GUIState& state, const Rectf& rect, int32_t id)
{
    InputEvent& event = *state.event;
    GUIGlobalState& global = *state.global;
    switch (state.GetTypeForControl(event, id))
    {
        case kMouseDown:
            if (rect.Contains(event.mousePosition))
            {
                CallTakeCapture();
                global.hotControl = id;
                event.type = kUsed;
            }
            return PressResult::kNone;
        case kMouseUp:
            if (global.hotControl != id)
                return PressResult::kNone;
            // The press ends before the hit test, so letting go outside the rect still frees the
            // capture and hotControl and uses the event, but activates nothing.
            CallRemoveCapture();
            global.hotControl = 0;
            event.type = kUsed;
            if (!rect.Contains(event.mousePosition))
                return PressResult::kNone;
            state.changed = 1;
            return PressResult::kActivated;
        case kMouseDrag:
            if (global.hotControl == id)
                event.type = kUsed;
            return PressResult::kNone;
        case kKeyDown:
            if (event.character != ' ' || state.keyboardControl != id)
                return PressResult::kNone;
            event.type = kUsed;
            state.changed = 1;
            return PressResult::kActivated;
        default:
            return PressResult::kNone;
    }
}
}

bool DoButton(const Rectf& rect, const GUIContent& content, GUIStyle* style)
{
    GUIState& state = GetGUIState();
    // The id is requested before the event type is looked at, so repaint and input events make the
    // same request.
    const int32_t id = state.GetControlID(kButtonHint, 0, &rect);
    if (state.event->type == kRepaint)
    {
        if (style != nullptr)
            GUIStyleDrawForControl(*style, rect, content, id, false);
        return false;
    }
    return HandlePress(state, rect, id) == PressResult::kActivated;
}

bool DoToggle(const Rectf& rect, int32_t id, bool value, const GUIContent& content, GUIStyle* style)
{
    GUIState& state = GetGUIState();
    if (state.event->type == kRepaint)
    {
        if (style != nullptr)
            GUIStyleDrawForControl(*style, rect, content, id, value);
        return value;
    }
    // The new value is only returned; the caller has to pass it back in on the next call.
    return HandlePress(state, rect, id) == PressResult::kActivated ? !value : value;
}

void DoLabel(const Rectf& rect, const GUIContent& content, GUIStyle* style)
{
    GUIState& state = GetGUIState();
    const InputEvent& event = *state.event;
    if (event.type != kRepaint)
        return;
    if (style != nullptr)
        GUIStyleDraw(*style, rect, content, false, false, false, false);
    if (content.tooltip.GetLength() == 0)
        return;
    const Rectf& visible = state.clipState.GetVisibleRect();
    // Both tests are needed: a label partly scrolled out of the clip area still contains points
    // that are not visible.
    if (rect.Contains(event.mousePosition) && visible.Contains(event.mousePosition))
        state.SetMouseTooltip(content.tooltip);
}
