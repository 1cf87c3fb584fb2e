#pragma once
// The stack of nested clip areas of one GUIState: the root that every GUI call starts with, the
// mapping of the event's mouse into the top area's local space, the visible rect and the
// mouse-inside flag that event filtering reads. The stack exists only inside a GUI call; between
// calls it keeps the root.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector2f.h"

struct InputEvent;

struct GUIClipRecord
{
    // The area in absolute coordinates after clipping against the parent.
    Rectf rect;
    // The rect exactly as pushed, relative to the parent.
    Rectf givenRect;
    Vector2f scrollOffset;
    Vector2f accumulatedScrollOffset;
    Vector2f renderOffset;
    float scale;
};

class GUIClipState
{
public:
    GUIClipState() : m_Stack(kMemIMGUI) {}

    // Start of every GUI call: remembers the event's absolute mouse, empties the stack and pushes
    // the root area (-10000, -10000, 40000, 40000), whose local origin is the absolute origin.
    void BeginOnGUI(InputEvent& event);
    // End of every GUI call: reports unbalanced pushes and pops (not for used or ignored events),
    // removes one record and gives the event back its absolute mouse position and delta.
    void EndOnGUI(InputEvent& event);
    // After an OnGUI threw: nothing of its clips is kept.
    void EndThroughException() { m_Stack.clear(); }

    int32_t GetCount() const { return int32_t(m_Stack.size()); }
    bool IsMouseInside() const { return m_MouseInside; }
    const Rectf& GetVisibleRect() const { return m_VisibleRect; }
    Vector2f GetAbsoluteMousePosition() const { return m_AbsoluteMousePosition; }

private:
    void Apply(InputEvent& event, const GUIClipRecord& record);

    dynamic_array<GUIClipRecord> m_Stack;
    Vector2f m_AbsoluteMousePosition{0.0f, 0.0f};
    Vector2f m_PreviousAbsoluteMousePosition{0.0f, 0.0f};
    Rectf m_VisibleRect;
    Rectf m_OuterRect;
    bool m_MouseInside = false;
};
