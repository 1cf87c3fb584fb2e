/*
 * Keeps the windows a script declares alive from one event to the next and runs their functions in
 * the right order. DoWindow only records a window; input events are delivered to a single window
 * in BeginWindows, while layout and repaint run the windows in EndWindows, with a modal window
 * painted separately by RepaintModalWindow. The records hang off the GUIState, are created by the
 * first DoWindow and are dropped at a layout in which no DoWindow named them. Script objects are
 * held by strong handles that survive the layout event, so a following input event can run a
 * window before DoWindow renews them.
 */
#include "Modules/IMGUI/GUIWindows.h"
#include <algorithm>
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyleDrawing.h"
#include "Modules/IMGUI/IMGUIScriptCache.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ControlIDList.h"
#include "Runtime/Mono/ScriptingExceptionLogging.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Objects/ScriptingGCHandle.h"

// One window's record. Its function runs later than the DoWindow call, so the colours, matrix and
// enabled flag of that moment are stored here and put back by RunWindow.
struct GUIWindow
{
    int32_t id = 0;
    int32_t owner = 0;
    // A list of its own, current only while this window's function runs, so controls outside do
    // not shift its ids.
    ControlIDList controlIDs;
    // In the space of the window's matrix, not in screen space.
    Rectf rect;
    // -1 for a new window; renumbered 0, 1, ... from the front after sorting.
    int32_t depth = -1;
    UTF16String title{kMemIMGUI};
    UTF16String tooltip{kMemIMGUI};
    int32_t image = 0;
    // Named by a DoWindow since the last layout event.
    bool used = false;
    // Dragged or moved: the next DoWindow keeps this rect instead of the script's.
    bool moved = false;
    // Not used for layout here; passed on to the script's delegate together with the width and
    // height.
    bool forceRect = false;
    // Strong from DoWindow to the end of the GUI pass.
    ScriptingGCHandle function;
    ScriptingGCHandle skin;
    ScriptingGCHandle style;
    ColorRGBAf color;
    ColorRGBAf backgroundColor;
    ColorRGBAf contentColor;
    Matrix4x4f matrix;
    bool enabled = true;

    // Leaves the record itself usable. BeginWindows checks for a function handle before running a
    // window, so a released one can still take focus without being called.
    void ReleaseScriptReferences()
    {
        function.Release();
        skin.Release();
        style.Release();
    }
};

struct GUIWindowState
{
    // The non-modal windows by ascending depth: index 0 is the front.
    dynamic_array<GUIWindow*> windows{kMemIMGUI};
    // An id and not a pointer, so it may name a window that does not exist; FocusedWindow then
    // finds nothing. -1 means no focus.
    int32_t focusedWindow = -1;
    bool layersChanged = false;
    // Set only while RunWindow is calling the script. DoWindow refuses to run when it is set and
    // DragWindow refuses when it is not.
    GUIWindow* current = nullptr;
    // Owned here and never also in the list, so every walk over all windows has to handle it
    // separately.
    GUIWindow* modal = nullptr;
};

namespace
{
// One drag at a time.
Vector2f s_DragOffset;
// The size at mouse down, reused for every step of the drag so that the window keeps its size
// while moving.
Vector2f s_DragSize;

// The left and top edges belong to the rect, the right and bottom do not: x 10 with width 20 holds
// 10 but not 30, so windows side by side never both claim a point.
bool Hits(const Rectf& rect, Vector2f p)
{
    return rect.x <= p.x && p.x < rect.x + rect.width && rect.y <= p.y && p.y < rect.y + rect.height;
}

// Treats the point as lying at z 0 and does no perspective divide, which suits the flat transforms
// used for a GUI.
Vector2f MapAffine(const Matrix4x4f& m, Vector2f p)
{
    return Vector2f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3), m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3));
}

void DestroyWindow(GUIWindow* window)
{
    window->ReleaseScriptReferences();
    TOVAN_DELETE(window, kMemIMGUI);
}

// Creates the state on first use. Only DoWindow comes through here; the other entry points take a
// null state to mean that there are no windows.
GUIWindowState& WindowStateOf(GUIState& state)
{
    if (state.windowState == nullptr)
        state.windowState = TOVAN_NEW(GUIWindowState, kMemIMGUI)();
    return *state.windowState;
}

GUIWindow* FindWindow(GUIWindowState& windows, int32_t id)
{
    for (GUIWindow* window : windows.windows)
        if (window->id == id)
            return window;
    return nullptr;
}

GUIWindow* FindWindowOrModal(GUIWindowState& windows, int32_t id)
{
    if (GUIWindow* window = FindWindow(windows, id))
        return window;
    return windows.modal != nullptr && windows.modal->id == id ? windows.modal : nullptr;
}

// Sorts by depth and renumbers from 0, which leaves -1 free for the next window to go in front.
// Depths 0, 1 and a new -1 become 1, 2 and 0. Windows of equal depth may end up in either order.
void SortWindows(GUIWindowState& windows)
{
    std::sort(windows.windows.begin(), windows.windows.end(), [](const GUIWindow* a, const GUIWindow* b) { return a->depth < b->depth; });
    for (size_t i = 0; i < windows.windows.size(); ++i)
        windows.windows[i]->depth = int32_t(i);
}

void RemoveWindowAt(GUIWindowState& windows, size_t index)
{
    DestroyWindow(windows.windows[index]);
    windows.windows.erase(windows.windows.begin() + index);
    windows.layersChanged = true;
}

// On a copy of the event: the modal window when the mouse hits it, else the first window from the
// front whose rect, in its own matrix's space, holds the mouse. The GUI matrix is left at the
// last window tried; callers restore it.
GUIWindow* FindWindowUnderMouse(GUIState& state)
{
    GUIWindowState& windows = *state.windowState;
    // Setting a matrix also converts the event's mouse position, so the search works on a copy and
    // leaves the real event as it was.
    InputEvent probe = *state.event;
    if (windows.modal != nullptr && Hits(windows.modal->rect, probe.mousePosition))
        return windows.modal;
    for (GUIWindow* window : windows.windows)
    {
        state.clipState.SetMatrix(probe, window->matrix);
        if (Hits(window->rect, probe.mousePosition))
            return window;
    }
    return nullptr;
}

GUIWindow* FocusedWindow(GUIWindowState& windows)
{
    return FindWindowOrModal(windows, windows.focusedWindow);
}

// The parts of the GUI state that RunWindow overwrites without putting back. BeginWindows and
// EndWindows save them once around all the windows they run.
struct SavedGUIState
{
    ColorRGBAf color, backgroundColor, contentColor;
    int32_t enabled;
    Matrix4x4f matrix;
};

SavedGUIState Save(const GUIState& state)
{
    return {state.color, state.backgroundColor, state.contentColor, state.enabled, state.clipState.GetMatrix()};
}

void Restore(GUIState& state, const SavedGUIState& saved)
{
    // Goes through the clip state with the event, so that the mouse position is converted back
    // along with the matrix.
    state.clipState.SetMatrix(*state.event, saved.matrix);
    state.color = saved.color;
    state.backgroundColor = saved.backgroundColor;
    state.contentColor = saved.contentColor;
    state.enabled = saved.enabled;
}

// The window's style draws its background with the title, under the window's own colours and
// matrix and outside its clip; a window without a style (or whose style lost its record) has none.
void DrawWindowBackground(const GUIWindow& window, bool hover, bool focused)
{
    // The handle may be empty and the managed style may have no native record; either way the
    // window simply has no background.
    ScriptingObjectPtr managedStyle = static_cast<ScriptingObjectPtr>(window.style.GetTarget());
    const GUIStyle* style = managedStyle != nullptr ? static_cast<const GUIStyle*>(GetScriptingObjectCachedPtr(managedStyle)) : nullptr;
    if (style == nullptr)
        return;
    GUIContent title;
    title.text = window.title;
    title.tooltip = window.tooltip;
    title.image = window.image;
    // Focus is passed as the style's "on" flag, so a focused window uses the "on" states; the
    // active and keyboard focus flags stay false.
    GUIStyleDraw(*style, window.rect, title, hover, false, focused, false);
}

// One window: its colours and matrix, its clip, its own id list, its function.
void RunWindow(GUIState& state, GUIWindow& window)
{
    GUIWindowState& windows = *state.windowState;
    InputEvent& event = *state.event;
    state.color = window.color;
    state.backgroundColor = window.backgroundColor;
    state.contentColor = window.contentColor;
    state.enabled = window.enabled ? 1 : 0;
    // Must come before the hit tests below, which compare the mouse with a rect in the window's
    // own space.
    state.clipState.SetMatrix(event, window.matrix);
    windows.current = &window;
    if (event.type == kRepaint && Hits(window.rect, event.mousePosition))
        state.mouseUsed = 1;
    // Keyboard focus is shown only inside the focused window, and only if it was shown outside;
    // the outer value is put back at the end.
    const int32_t focusShown = state.keyboardFocusShown;
    state.keyboardFocusShown = windows.focusedWindow == window.id && focusShown != 0 ? 1 : 0;
    // The background is drawn before the clip is pushed, since the window's rect is in the outer
    // coordinates.
    if (event.type == kRepaint)
        DrawWindowBackground(window, Hits(window.rect, event.mousePosition), windows.focusedWindow == window.id);
    state.clipState.Push(event, window.rect, Vector2f(), Vector2f(), false);
    // Remembered because the window's own list becomes the current one until EndOnGUI.
    ControlIDList* outerList = state.currentIDList;
    state.BeginOnGUI(&window.controlIDs);

    ScriptingInvocation invocation(GetIMGUIScriptCache().Method(kIMGUICallWindowDelegate));
    if (invocation.method != nullptr)
    {
        // Arguments are positional, so their order and types have to match the script method's
        // parameters.
        invocation.Arguments().AddObject(static_cast<ScriptingObjectPtr>(window.function.GetTarget()));
        invocation.Arguments().AddInt(window.id);
        invocation.Arguments().AddInt(window.owner);
        invocation.Arguments().AddObject(static_cast<ScriptingObjectPtr>(window.skin.GetTarget()));
        invocation.Arguments().AddInt(window.forceRect ? 1 : 0);
        invocation.Arguments().AddFloat(window.rect.width);
        invocation.Arguments().AddFloat(window.rect.height);
        invocation.Arguments().AddObject(static_cast<ScriptingObjectPtr>(window.style.GetTarget()));
        // Exceptions are handled here instead: one that CallEndGUIFromException accepts ends the
        // function quietly, and others are logged. Execution continues in both cases, so the
        // clean-up below still runs.
        invocation.logExceptions = false;
        ScriptingExceptionPtr exception = nullptr;
        (void)invocation.Invoke(&exception);
        if (exception != nullptr && !CallEndGUIFromException(exception))
            LogScriptingException(exception, 0, nullptr, true);
    }

    // Undoes the setup in reverse order. Skipping a step would leave the clip stack or id list
    // wrong for whatever is drawn next, and a leftover current window would make DoWindow fail.
    state.EndOnGUI();
    state.currentIDList = outerList;
    state.clipState.Pop(event);
    windows.current = nullptr;
    state.keyboardFocusShown = focusShown;
}

// The window that gets a non-repaint, non-layout event; a mouse down also selects and focuses it.
GUIWindow* SelectWindowForEvent(GUIState& state, bool priority)
{
    GUIWindowState& windows = *state.windowState;
    const uint64_t type = state.event->type;
    switch (type)
    {
        case kMouseDown:
        {
            // Cleared first, so a click outside all windows takes the focus away.
            windows.focusedWindow = -1;
            GUIWindow* chosen = priority ? windows.modal : FindWindowUnderMouse(state);
            if (chosen != nullptr)
            {
                // The list was sorted before this call, so its depths start at 0 and -1 brings the
                // clicked window to the front. A modal window is outside the list, and sorting
                // does not affect it.
                chosen->depth = -1;
                windows.focusedWindow = chosen->id;
                SortWindows(windows);
            }
            return chosen;
        }
        case kMouseUp:
        case kMouseMove:
        case kMouseDrag:
            if (priority)
                return windows.modal;
            // While a control is hot, the events keep going to the focused window even when the
            // mouse has left it; otherwise a fast drag would lose its window.
            return state.global->hotControl == 0 ? FindWindowUnderMouse(state) : FocusedWindow(windows);
        case kScrollWheel:
        case kDragUpdated:
        case kDragPerform:
        case kContextClick:
            return priority ? windows.modal : FindWindowUnderMouse(state);
        case kRepaint:
            // Controls outside the windows may react to hovering only where no window covers them.
            // No window is returned because EndWindows does the painting.
            state.global->hoverAllowed = priority ? false : FindWindowUnderMouse(state) == nullptr;
            return nullptr;
        case kLayout:
            // Starts the count afresh: DoWindow sets the flag again during this layout, and
            // EndWindows drops the windows where it stayed false.
            for (GUIWindow* window : windows.windows)
                window->used = false;
            if (priority)
                windows.modal->used = false;
            return nullptr;
        default:
            // Keyboard and other remaining events follow the focus, or go to the modal window when
            // there is one.
            return priority ? windows.modal : FocusedWindow(windows);
    }
}

// Layout: windows no DoWindow named since the last layout go, and focus with them.
void DropUnusedWindows(GUIWindowState& windows, bool priority)
{
    bool focusSurvives = false;
    // Walked from the back, so that erasing an entry does not shift those still to be visited.
    for (size_t i = windows.windows.size(); i > 0; --i)
    {
        GUIWindow* window = windows.windows[i - 1];
        if (!window->used)
            RemoveWindowAt(windows, i - 1);
        else if (window->id == windows.focusedWindow)
            focusSurvives = true;
    }
    if (windows.modal != nullptr && windows.modal->used && windows.modal->id == windows.focusedWindow)
        focusSurvives = true;
    if (!focusSurvives)
        windows.focusedWindow = -1;
    // The modal window's flag is cleared at layout only under the same priority, so without it an
    // unused flag would say nothing and the window is kept.
    if (priority && !windows.modal->used)
    {
        DestroyWindow(windows.modal);
        windows.modal = nullptr;
    }
}
}

void DestroyGUIWindowState(GUIWindowState* windows)
{
    if (windows == nullptr)
        return;
    for (GUIWindow* window : windows->windows)
        DestroyWindow(window);
    if (windows->modal != nullptr)
        DestroyWindow(windows->modal);
    TOVAN_DELETE(windows, kMemIMGUI);
}

bool HasModalWindow(const GUIState& state)
{
    return state.windowState != nullptr && state.windowState->modal != nullptr;
}

// Delivers an input event to the one window chosen for it. The GUI state is saved before and
// restored after, because both the search and the window's function change it.
void BeginWindows(GUIState& state, bool resetClip, bool noModal)
{
    if (state.windowState == nullptr)
        return;
    GUIWindowState& windows = *state.windowState;
    const SavedGUIState saved = Save(state);
    if (resetClip)
        state.clipState.BeginOnGUI(*state.event);
    // Has to happen before a window is chosen, as the search takes the first hit from the front.
    if (windows.layersChanged)
        SortWindows(windows);
    const bool priority = !noModal && windows.modal != nullptr;
    // Remembered now because the window's function may mark the event as used, and the check after
    // it needs the original type.
    const uint64_t type = state.event->type;
    GUIWindow* selected = SelectWindowForEvent(state, priority);
    if (selected != nullptr && selected->function.HasHandle())
    {
        RunWindow(state, *selected);
        // Nothing behind a modal window reacts to the mouse.
        const bool pointerType = type == kMouseUp || type == kMouseMove || type == kMouseDrag;
        // Presses and scrolling stop at the modal window wherever the mouse is. Moves, drags and
        // releases pass on while a control is hot, so that a control behind can finish a drag it
        // began.
        if (priority && (type == kMouseDown || type == kScrollWheel || (pointerType && state.global->hotControl == 0)))
            state.event->type = kIgnore;
    }
    Restore(state, saved);
    if (resetClip)
        state.clipState.EndOnGUI(*state.event);
}

// Runs the windows for repaint and layout, after DoWindow has had its chance to renew their
// records. Other event types only get their script handles released.
void EndWindows(GUIState& state, bool noModal)
{
    if (state.windowState == nullptr)
        return;
    GUIWindowState& windows = *state.windowState;
    const SavedGUIState saved = Save(state);
    const bool priority = !noModal && windows.modal != nullptr;
    const uint64_t type = state.event->type;
    if (type == kRepaint)
    {
        GUIWindow* hover = windows.modal != nullptr ? windows.modal : FindWindowUnderMouse(state);
        // Painted from the back to the front, so that index 0 ends up on top.
        for (size_t i = windows.windows.size(); i > 0; --i)
        {
            GUIWindow* window = windows.windows[i - 1];
            // Only the window under the mouse may show hovering, so controls in windows it covers
            // stay still. With a modal window present, none of these may.
            state.global->hoverAllowed = window == hover && windows.modal == nullptr;
            RunWindow(state, *window);
        }
        state.global->hoverAllowed = noModal || windows.modal == nullptr;
    }
    else if (type == kLayout)
    {
        // Done before the loop below, so that the function of a window no longer declared is not
        // called again.
        DropUnusedWindows(windows, priority);
        if (windows.layersChanged)
            SortWindows(windows);
        if (priority && windows.modal != nullptr)
            RunWindow(state, *windows.modal);
        for (size_t i = 0; i < windows.windows.size(); ++i)
            RunWindow(state, *windows.windows[i]);
    }
    Restore(state, saved);
    // After a layout the handles are kept for the next event. With a modal window they are kept
    // too, because RepaintModalWindow still has to call its function and releases them itself.
    if (type != kLayout && !priority)
        ReleaseWindowScriptReferences(state);
}

// Paints the modal window apart from EndWindows, which leaves it out, so that it can be drawn over
// everything painted before. It then releases the handles EndWindows held back.
void RepaintModalWindow(GUIState& state)
{
    if (state.windowState == nullptr || state.windowState->modal == nullptr)
        return;
    if (state.event->type == kRepaint)
    {
        state.global->hoverAllowed = true;
        RunWindow(state, *state.windowState->modal);
    }
    if (state.event->type != kLayout)
        ReleaseWindowScriptReferences(state);
}

void ReleaseWindowScriptReferences(GUIState& state)
{
    if (state.windowState == nullptr)
        return;
    for (GUIWindow* window : state.windowState->windows)
        window->ReleaseScriptReferences();
    if (state.windowState->modal != nullptr)
        state.windowState->modal->ReleaseScriptReferences();
}

// The list lies inside the window's record, so the pointer is good only until that window is
// dropped.
ControlIDList* GetFocusedWindowIDList(GUIState& state)
{
    if (state.windowState == nullptr)
        return nullptr;
    GUIWindow* focused = FocusedWindow(*state.windowState);
    return focused != nullptr ? &focused->controlIDs : nullptr;
}

int32_t GetRunningWindowID(const GUIState& state)
{
    return state.windowState != nullptr && state.windowState->current != nullptr ? state.windowState->current->id : -1;
}

int32_t GetFocusedWindowID(const GUIState& state)
{
    return state.windowState != nullptr ? state.windowState->focusedWindow : -1;
}

int32_t FocusedWindowIDOf(const GUIWindowState* windows)
{
    return windows != nullptr ? windows->focusedWindow : -1;
}

// The modal window is counted separately because it is not in the list.
int32_t WindowCountOf(const GUIWindowState* windows)
{
    return windows != nullptr ? int32_t(windows->windows.size()) + (windows->modal != nullptr ? 1 : 0) : 0;
}

// Finds or creates the record for this id and refreshes it; the function itself runs later. The
// returned rect can differ from the one passed in after a drag or a MoveWindow, and the script has
// to pass it back next time for the new position to last.
Rectf DoWindow(GUIState& state, int32_t id, int32_t owner, const Rectf& rect, ScriptingObjectPtr function, const GUIContent& content,
    ScriptingObjectPtr style, ScriptingObjectPtr skin, bool forceRect, bool isModal)
{
    GUIWindowState& windows = WindowStateOf(state);
    if (windows.current != nullptr)
    {
        ErrorString("GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a OnGUI code path.");
        return Rectf();
    }
    GUIWindow* window = FindWindow(windows, id);
    const bool isTheModal = windows.modal != nullptr && windows.modal->id == id;
    if (window == nullptr && isTheModal)
        window = windows.modal;
    // A new window starts with depth -1, so the next sort puts it in front of those already
    // numbered.
    if (window == nullptr && !isModal)
    {
        window = TOVAN_NEW(GUIWindow, kMemIMGUI)();
        window->id = id;
        window->owner = owner;
        window->rect = rect;
        windows.windows.push_back(window);
        windows.layersChanged = true;
    }
    else if (window == nullptr)
    {
        if (windows.modal != nullptr)
        {
            LogMessage("You cannot show two modal windows at once", 0, "Runtime/IMGUI/GUIWindows", __LINE__, kLogError);
            // The second modal window is not recorded at all, and the caller gets its own rect
            // back unchanged.
            return rect;
        }
        window = TOVAN_NEW(GUIWindow, kMemIMGUI)();
        window->id = id;
        window->owner = owner;
        window->rect = rect;
        windows.modal = window;
    }
    else if (isModal && windows.modal != window)
    {
        if (windows.modal != nullptr)
            LogMessage("Attempting to show modal windows at once; the newer windows will not be modal", 0, "Runtime/IMGUI/GUIWindows",
                __LINE__, kLogError);
        else
        {
            // An ordinary window turned modal moves from the list to the modal slot as the same
            // record, keeping its control ids and position. If that slot is taken, it stays an
            // ordinary window and is still refreshed below.
            windows.windows.erase(std::find(windows.windows.begin(), windows.windows.end(), window));
            windows.modal = window;
            windows.layersChanged = true;
        }
    }

    // The stored rect wins over the script's just once. After a drag from x 100 to 130, this call
    // returns 130; if the script passes 100 again next time, the window jumps back.
    if (window->moved)
        window->moved = false;
    else
        window->rect = rect;
    window->title = content.text;
    window->tooltip = content.tooltip;
    window->image = content.image;
    // Drops the handles of an earlier call before new ones are taken. An argument that is null
    // therefore leaves its handle empty instead of keeping the old object.
    window->ReleaseScriptReferences();
    if (style != nullptr)
        window->style.AcquireStrong(style);
    if (function != nullptr)
        window->function.AcquireStrong(function);
    if (skin != nullptr)
        window->skin.AcquireStrong(skin);
    window->used = true;
    window->enabled = state.enabled != 0;
    window->color = state.color;
    window->backgroundColor = state.backgroundColor;
    window->contentColor = state.contentColor;
    window->matrix = state.clipState.GetMatrix();
    window->forceRect = forceRect;
    return window->rect;
}

void DragWindow(GUIState& state, const Rectf& dragRect)
{
    GUIWindow* window = state.windowState != nullptr ? state.windowState->current : nullptr;
    if (window == nullptr)
    {
        ErrorString("Dragwindow can only be called within a window callback");
        return;
    }
    InputEvent& event = *state.event;
    // Taken for every event type, before anything can return, so that the controls after it get
    // the same ids in each event.
    const int32_t id = state.GetControlID(0, 2);
    // Absolute, because the position inside the window would change as the window itself moves
    // under the mouse.
    const Vector2f absolute = state.clipState.GetAbsoluteMousePosition();
    switch (state.GetTypeForControl(event, id))
    {
        case kMouseDown:
            if (!Hits(dragRect, event.mousePosition))
                return;
            // With the hot control set, BeginWindows keeps sending drag and release events to the
            // focused window, so the drag goes on outside its rect.
            CallTakeCapture();
            state.global->hotControl = id;
            event.type = kUsed;
            {
                // Stores where the window was grabbed. With no transform, a window at (100, 50)
                // pressed at (120, 60) gives the offset (20, 10); with the mouse at (150, 80), its
                // corner goes to (130, 70).
                const Vector2f origin = MapAffine(window->matrix, Vector2f(window->rect.x, window->rect.y));
                s_DragOffset = Vector2f(absolute.x - origin.x, absolute.y - origin.y);
                s_DragSize = Vector2f(window->rect.width, window->rect.height);
            }
            return;
        case kMouseDrag:
            if (state.global->hotControl != id)
                return;
            {
                Matrix4x4f inverse;
                // The rect is stored in the window's own space, so the mouse has to be mapped back
                // through the matrix. If that has no inverse, the window stays where it is.
                if (!window->matrix.InvertGeneral(inverse))
                    return;
                const Vector2f origin = MapAffine(inverse, Vector2f(absolute.x - s_DragOffset.x, absolute.y - s_DragOffset.y));
                window->rect = Rectf(origin.x, origin.y, s_DragSize.x, s_DragSize.y);
                // Without this the next DoWindow would overwrite the dragged position with the
                // script's rect.
                window->moved = true;
                event.type = kUsed;
            }
            return;
        case kMouseUp:
            if (state.global->hotControl != id)
                return;
            CallRemoveCapture();
            state.global->hotControl = 0;
            event.type = kUsed;
            return;
        default:
            return;
    }
}

void FocusWindow(GUIState& state, int32_t windowId)
{
    if (state.windowState == nullptr)
        return;
    GUIWindowState& windows = *state.windowState;
    // While a modal window exists, it alone can be focused. The id is not checked against the
    // windows; if none in use has it, the next layout sets the focus back to -1.
    if (windows.modal == nullptr || windows.modal->id == windowId)
        windows.focusedWindow = windowId;
}

namespace
{
// A non-modal window before every other (depth below the smallest, and below 0) or behind every
// other (above the largest, and above 0).
void PlaceWindowAtEnd(GUIState& state, int32_t windowId, bool front)
{
    if (state.windowState == nullptr)
        return;
    GUIWindowState& windows = *state.windowState;
    GUIWindow* window = FindWindow(windows, windowId);
    if (window == nullptr)
        return;
    // Starting at 0 also covers an empty side: with depths 0, 1 and 2, moving to the front gives
    // -1 and moving to the back gives 3. The next sort turns these into consecutive numbers again.
    int32_t extreme = 0;
    for (const GUIWindow* other : windows.windows)
        extreme = front ? std::min(extreme, other->depth) : std::max(extreme, other->depth);
    window->depth = front ? extreme - 1 : extreme + 1;
    windows.layersChanged = true;
}
}

void BringWindowToFront(GUIState& state, int32_t windowId)
{
    PlaceWindowAtEnd(state, windowId, true);
}

void BringWindowToBack(GUIState& state, int32_t windowId)
{
    PlaceWindowAtEnd(state, windowId, false);
}

void MoveWindow(GUIState& state, int32_t windowId, const Rectf& rect)
{
    if (state.windowState == nullptr)
        return;
    GUIWindow* window = FindWindowOrModal(*state.windowState, windowId);
    // An unchanged rect does not count as a move, so the script's own rect still applies at the
    // next DoWindow.
    if (window != nullptr && !(window->rect == rect))
    {
        window->rect = rect;
        window->moved = true;
    }
}

Rectf GetWindowRect(const GUIState& state, int32_t windowId)
{
    if (state.windowState == nullptr)
        return Rectf();
    GUIWindow* window = FindWindowOrModal(*state.windowState, windowId);
    return window != nullptr ? window->rect : Rectf();
}

Rectf GetWindowsBounds(const GUIState& state)
{
    if (state.windowState == nullptr)
        return Rectf();
    // Grown from a start rect whose far corner is (0, 0).
    Rectf bounds(3.4028235e38f, 3.4028235e38f, -3.4028235e38f, -3.4028235e38f);
    // Compares edges instead of sizes. A first window at (10, 20), 100 by 50, gives a right edge
    // of max(110, 0) = 110 and so its own rect. The rects are taken as stored, without their
    // windows' matrices.
    auto grow = [&bounds](const Rectf& r) {
        const float x = std::min(bounds.x, r.x);
        const float right = std::max(r.x + r.width, bounds.x + bounds.width);
        const float y = std::min(bounds.y, r.y);
        const float bottom = std::max(r.y + r.height, bounds.y + bounds.height);
        bounds = Rectf(x, y, right - x, bottom - y);
    };
    for (const GUIWindow* window : state.windowState->windows)
        grow(window->rect);
    if (state.windowState->modal != nullptr)
        grow(state.windowState->modal->rect);
    return bounds;
}
