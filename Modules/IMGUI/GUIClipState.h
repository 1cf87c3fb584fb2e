#pragma once
// The stack of nested clip areas of one GUIState (scroll views, windows, groups), the GUI matrix
// that scripts assign, an object transform for GUI drawn in a transformed space and the inverses
// derived from them. It converts points and rects between a control's local coordinates and
// absolute GUI coordinates, rewrites the current event's mouse position and delta into the top
// area's local space, keeps the visible rect and the mouse-inside flag of the top area, and during
// repaint programs the device's viewport, projection and GUI clip-texture matrix so that drawing
// lands inside the clip. The stack exists only inside a GUI call; between calls it keeps the root.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector2f.h"

struct InputEvent;

struct GUIClipRecord
{
    // The area in absolute coordinates after clipping against the parent.
    Rectf rect;
    // The rect exactly as pushed, relative to the parent.
    Rectf givenRect;
    // Adjusted by what clipping cut away on the left and top.
    Vector2f scrollOffset;
    Vector2f accumulatedScrollOffset;
    Vector2f renderOffset;
    // The average scale of the combined matrix when the record was last applied.
    float scale;
};

class GUIClipState
{
public:
    GUIClipState();

    // Start of every GUI call: remembers the event's absolute mouse, resets the matrices, empties
    // the stack and pushes the root area (-10000, -10000, 40000, 40000), whose local origin is the
    // absolute origin.
    void BeginOnGUI(InputEvent& event);
    // End of every GUI call: reports unbalanced pushes and pops (not for used or ignored events),
    // removes one record, gives the event back its absolute mouse position and delta and puts the
    // GUI texture drawing's matrix back to the identity, so that draws after the call are not
    // transformed.
    void EndOnGUI(InputEvent& event);
    // After an OnGUI threw: nothing of its clips is kept.
    void EndThroughException() { m_Stack.clear(); }

    void Push(InputEvent& event, const Rectf& rect, Vector2f scrollOffset, Vector2f renderOffset, bool resetOffset);
    void Pop(InputEvent& event);
    void Reapply(InputEvent& event);
    // A matrix that cannot be inverted is refused with an error and the old one kept.
    void SetMatrix(InputEvent& event, const Matrix4x4f& matrix);
    const Matrix4x4f& GetMatrix() const { return m_Matrix; }
    void SetTransform(InputEvent& event, const Matrix4x4f& objectTransform, const Rectf& clipRect);

    // Between the top area's local space and absolute GUI coordinates; zero with an empty stack.
    Vector2f Clip(Vector2f point) const;
    Rectf Clip(const Rectf& rect) const;
    Vector2f Unclip(Vector2f point) const;
    Rectf Unclip(const Rectf& rect) const;

    Rectf GetTopRect() const;
    Rectf GetTopmostRect() const;
    float GetTopScale() const;
    int32_t GetCount() const { return int32_t(m_Stack.size()); }
    bool IsMouseInside() const { return m_MouseInside; }
    const Rectf& GetVisibleRect() const { return m_VisibleRect; }
    Vector2f GetAbsoluteMousePosition() const { return m_AbsoluteMousePosition; }
    // The pixels per point of the state, for the repaint projection.
    void SetPixelsPerPoint(float pixelsPerPoint) { m_PixelsPerPoint = pixelsPerPoint; }

private:
    void Apply(InputEvent& event, GUIClipRecord& record);
    void ApplyToDevice(const InputEvent& event, const GUIClipRecord& record);

    dynamic_array<GUIClipRecord> m_Stack;
    Matrix4x4f m_Matrix;
    Matrix4x4f m_InverseMatrix;
    Matrix4x4f m_Combined;
    Matrix4x4f m_InverseCombined;
    Matrix4x4f m_ObjectTransform;
    Matrix4x4f m_InverseObjectTransform;
    Vector2f m_AbsoluteMousePosition{0.0f, 0.0f};
    Vector2f m_PreviousAbsoluteMousePosition{0.0f, 0.0f};
    Rectf m_VisibleRect;
    Rectf m_OuterRect;
    float m_PixelsPerPoint = 1.0f;
    bool m_MouseInside = false;
};

// Stores the current GUI clip rect and sets the device's "tovan_GUIClipTextureMatrix" to map it
// into the inner 14 x 14 texels of the 16 x 16 clip texture. A rect without area maps every point
// to the border texel (0, 0), so nothing inside it shows.
void SetGUIClipRect(const Rectf& rect);
const Rectf& GetGUIClipRect();
// The matrix SetGUIClipRect writes, for the device and for checks.
Matrix4x4f GUIClipTextureMatrix(const Rectf& rect);
