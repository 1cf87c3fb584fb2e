/*
 * Keeps the stack of nested clip areas during a GUI call and derives from it the local mouse
 * position, the visible rect and, on repaint, the device's projection. BeginOnGUI saves the
 * absolute mouse position and pushes the root area. Push, Pop, SetMatrix and SetTransform then
 * change the stack or a matrix and go through Apply, which works from the saved absolute
 * positions, so repeated calls do not add up errors in the event. EndOnGUI removes the root and
 * writes the absolute position back into the event.
 */
#include "Modules/IMGUI/GUIClipState.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Camera/GUI/GUITextureDrawing.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Settings/ScreenManager.h"

namespace
{
const float kRootOrigin = -10000.0f;
const float kRootSize = 40000.0f;
Rectf s_GUIClipRect(0.0f, 0.0f, 1.0f, 1.0f);

Matrix4x4f Identity()
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    return matrix;
}

GUIClipRecord RootClipRecord()
{
    GUIClipRecord root;
    root.rect = Rectf(kRootOrigin, kRootOrigin, kRootSize, kRootSize);
    root.givenRect = root.rect;
    // The scroll offset cancels the root's origin, -10000 + 10000 = 0, so local coordinates in the
    // root area equal absolute ones while the matrices are identity.
    root.scrollOffset = Vector2f(-kRootOrigin, -kRootOrigin);
    root.accumulatedScrollOffset = Vector2f(0.0f, 0.0f);
    root.renderOffset = Vector2f(0.0f, 0.0f);
    root.scale = 1.0f;
    return root;
}

bool IsUsedOrIgnored(const InputEvent& event)
{
    return event.type == kUsed || event.type == kIgnore;
}

// z is taken as 0; a point at infinity gives (0, 0).
Vector2f TransformProjective(const Matrix4x4f& a, Vector2f p)
{
    const float w = a.Get(3, 0) * p.x + a.Get(3, 1) * p.y + a.Get(3, 3);
    // A w this close to zero would make the division below give huge or infinite coordinates.
    if (std::fabs(w) <= 1e-7f)
        return Vector2f(0.0f, 0.0f);
    return Vector2f((a.Get(0, 0) * p.x + a.Get(0, 1) * p.y + a.Get(0, 3)) / w, (a.Get(1, 0) * p.x + a.Get(1, 1) * p.y + a.Get(1, 3)) / w);
}

Vector2f TransformAffine(const Matrix4x4f& a, Vector2f p)
{
    // The bottom row is not read, so this fits only matrices without perspective.
    return Vector2f(a.Get(0, 0) * p.x + a.Get(0, 1) * p.y + a.Get(0, 3), a.Get(1, 0) * p.x + a.Get(1, 1) * p.y + a.Get(1, 3));
}

Vector2f Minus(Vector2f a, Vector2f b)
{
    return Vector2f(a.x - b.x, a.y - b.y);
}

Vector2f LocalOrigin(const GUIClipRecord& record)
{
    // This is where the area's local (0, 0) lies: a rect at x 100 with a scroll offset of -20 has
    // its local origin at 80.
    return Vector2f(record.rect.x + record.scrollOffset.x, record.rect.y + record.scrollOffset.y);
}

float ColumnLength(const Matrix4x4f& m, int column)
{
    const float x = m.Get(0, column), y = m.Get(1, column), z = m.Get(2, column);
    return std::sqrt(x * x + y * y + z * z);
}

// One axis of the visible rect: the outer rect's extent in the area's local space, cut to the area.
void VisibleSpan(float outerMin, float outerMax, float areaStart, float areaSize, float scroll, float& start, float& size)
{
    // k is the outer rect's start in local space. For an outer span of 0 to 800 and an area at
    // 100, 200 wide, scrolled by -30, k is -70, start is max(-70, 30) = 30 and size is min(730,
    // 230) - 30 = 200. Spans that do not meet give a negative size, which GUIClipTextureMatrix
    // treats as no area.
    const float k = outerMin - (areaStart + scroll);
    start = std::max(k, -scroll);
    size = std::min(k + outerMax - outerMin, areaSize - scroll) - start;
}
}

GUIClipState::GUIClipState()
    : m_Stack(kMemIMGUI), m_Matrix(Identity()), m_InverseMatrix(Identity()), m_Combined(Identity()), m_InverseCombined(Identity()),
      m_ObjectTransform(Identity()), m_InverseObjectTransform(Identity())
{
}

void GUIClipState::BeginOnGUI(InputEvent& event)
{
    m_AbsoluteMousePosition = event.mousePosition;
    // The previous position is rebuilt from the delta, because Apply overwrites the event's delta
    // with a local one and needs both absolute points each time.
    m_PreviousAbsoluteMousePosition = Minus(event.mousePosition, event.delta);
    m_Matrix = m_InverseMatrix = m_Combined = m_InverseCombined = m_ObjectTransform = m_InverseObjectTransform = Identity();
    m_Stack.clear();
    m_Stack.push_back(RootClipRecord());
    // Until SetTransform gives another outer rect, the root's own rect is used.
    m_OuterRect = m_Stack.back().rect;
    Apply(event, m_Stack.back());
}

void GUIClipState::EndOnGUI(InputEvent& event)
{
    // An unbalanced stack is reported only while the event is still live; a used or ignored event
    // skips the check.
    if (m_Stack.size() != 1 && !IsUsedOrIgnored(event))
    {
        if (m_Stack.empty())
        {
            ErrorString("GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)");
            return;
        }
        ErrorString("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)");
    }
    if (!m_Stack.empty())
        m_Stack.pop_back();
    // Apply left local values in the event; code that reads it after this call gets the absolute
    // position and delta again.
    event.mousePosition = m_AbsoluteMousePosition;
    event.delta = Minus(m_AbsoluteMousePosition, m_PreviousAbsoluteMousePosition);
    ResetGUIMatrix();
}

void GUIClipState::Push(InputEvent& event, const Rectf& r, Vector2f s, Vector2f o, bool resetOffset)
{
    if (m_Stack.empty())
    {
        ErrorString("GUIClip pushing empty stack not allowed.");
        return;
    }
    const GUIClipRecord parent = m_Stack.back();
    // The rect is given in the parent's local space, and m is its absolute left edge. If that edge
    // lies left of the parent, the area starts at the parent's edge and the scroll offset takes up
    // the cut. With the parent at 100, no scroll and r.x -20, m goes from 80 to 100 and s.x drops
    // by 20, so the local origin stays at 80 and the content does not shift.
    float m = r.x + parent.rect.x + parent.scrollOffset.x;
    if (parent.rect.x > m)
    {
        s.x += m - parent.rect.x;
        m = parent.rect.x;
    }
    float t = r.y + parent.rect.y + parent.scrollOffset.y;
    if (t < parent.rect.y)
    {
        s.y += t - parent.rect.y;
        t = parent.rect.y;
    }
    // The right edge is limited by the parent, then raised to at least m so the width cannot go
    // negative. In a parent at 100 that is 200 wide, a rect at -20 that is 50 wide ends at 130 and
    // keeps a width of 30; one wholly outside gets 0.
    const float u = std::max(m, std::min(parent.rect.x + parent.rect.width, r.x + r.width + parent.rect.x + parent.scrollOffset.x)) - m;
    const float v = std::max(t, std::min(parent.rect.y + parent.rect.height, r.y + r.height + parent.rect.y + parent.scrollOffset.y)) - t;

    GUIClipRecord record;
    record.givenRect = r;
    record.scale = 1.0f;
    if (!resetOffset)
    {
        record.rect = Rectf(m, t, u, v);
        record.scrollOffset = s;
        record.renderOffset = Vector2f(parent.renderOffset.x + o.x, parent.renderOffset.y + o.y);
    }
    else
    {
        // The small term keeps a zero on the matrix diagonal from dividing by zero.
        const float a = 1.0f / (m_Matrix.Get(0, 0) + 1e-6f);
        const float b = 1.0f / (m_Matrix.Get(1, 1) + 1e-6f);
        // The caller's scroll offset, with any cut added above, is replaced here by one taken from
        // the matrix translation.
        s = Vector2f(m_Matrix.Get(0, 3) * a, m_Matrix.Get(1, 3) * b);
        // The rect shrinks by the inverse scale around its own centre. At scale 2, a is about 0.5,
        // so a rect at 100 that is 200 wide becomes one at 150 that is 100 wide, still centred on
        // 200.
        record.rect = Rectf((1.0f - a) * u * 0.5f + m, (1.0f - b) * v * 0.5f + t, u * a, v * b);
        record.scrollOffset = s;
        record.renderOffset = Vector2f(s.x + record.rect.x + o.x, s.y + record.rect.y + o.y);
    }
    record.accumulatedScrollOffset = Vector2f(parent.accumulatedScrollOffset.x + s.x, parent.accumulatedScrollOffset.y + s.y);
    m_Stack.push_back(record);
    Apply(event, m_Stack.back());
}

void GUIClipState::Pop(InputEvent& event)
{
    // The root area has to stay until EndOnGUI, so Pop refuses to remove the last record.
    if (m_Stack.size() <= 1)
    {
        ErrorString("Invalid GUIClip stack popping");
        return;
    }
    m_Stack.pop_back();
    Apply(event, m_Stack.back());
}

void GUIClipState::Reapply(InputEvent& event)
{
    if (!m_Stack.empty())
        Apply(event, m_Stack.back());
}

void GUIClipState::SetMatrix(InputEvent& event, const Matrix4x4f& matrix)
{
    Matrix4x4f inverse;
    // The inverse is computed before anything is stored, so a matrix that fails leaves the old
    // matrix and its inverse in effect together.
    if (!matrix.InvertGeneral(inverse))
    {
        ErrorString("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?");
        return;
    }
    m_Matrix = matrix;
    m_InverseMatrix = inverse;
    Reapply(event);
}

void GUIClipState::SetTransform(InputEvent& event, const Matrix4x4f& objectTransform, const Rectf& clipRect)
{
    if (m_Stack.empty())
        return;
    // The clip rect is stored as given; Apply maps its corners through m_InverseCombined before
    // cutting it to the area.
    m_OuterRect = clipRect;
    m_ObjectTransform = objectTransform;
    (void)objectTransform.InvertGeneral(m_InverseObjectTransform);
    SetGUIMatrix(m_ObjectTransform, m_InverseObjectTransform);
    Apply(event, m_Stack.back());
}

Vector2f GUIClipState::Clip(Vector2f point) const
{
    if (m_Stack.empty())
        return Vector2f(0.0f, 0.0f);
    return Minus(TransformProjective(m_InverseMatrix, point), LocalOrigin(m_Stack.back()));
}

// Both corners mapped as points; the first corner and the corner difference make the rect.
template<class MapPoint>
Rectf MapCorners(const Rectf& rect, MapPoint map)
{
    const Vector2f a = map(Vector2f(rect.x, rect.y));
    const Vector2f b = map(Vector2f(rect.x + rect.width, rect.y + rect.height));
    // The corners are not put in order, so a mapping that mirrors an axis gives a negative width
    // or height.
    return Rectf(a.x, a.y, b.x - a.x, b.y - a.y);
}

Rectf GUIClipState::Clip(const Rectf& rect) const
{
    if (m_Stack.empty())
        return Rectf();
    return MapCorners(rect, [this](Vector2f p) { return Clip(p); });
}

Vector2f GUIClipState::Unclip(Vector2f point) const
{
    if (m_Stack.empty())
        return Vector2f(0.0f, 0.0f);
    const Vector2f origin = LocalOrigin(m_Stack.back());
    const Vector2f mapped = TransformProjective(m_Matrix, point);
    return Vector2f(mapped.x + origin.x, mapped.y + origin.y);
}

Rectf GUIClipState::Unclip(const Rectf& rect) const
{
    if (m_Stack.empty())
        return Rectf();
    return MapCorners(rect, [this](Vector2f p) { return Unclip(p); });
}

Rectf GUIClipState::GetTopRect() const
{
    // This is the rect as it was handed to Push, in the parent's local space and uncut;
    // GetTopmostRect gives the one already cut to the parent.
    return m_Stack.empty() ? Rectf() : m_Stack.back().givenRect;
}

Rectf GUIClipState::GetTopmostRect() const
{
    return m_Stack.empty() ? Rectf() : m_Stack.back().rect;
}

float GUIClipState::GetTopScale() const
{
    return m_Stack.empty() ? 1.0f : m_Stack.back().scale;
}

void GUIClipState::Apply(InputEvent& event, GUIClipRecord& record)
{
    m_Combined = m_ObjectTransform;
    m_Combined *= m_Matrix;
    // The scale is the mean of the x and y axis lengths, so factors of 2 and 4 give 3, and a pure
    // rotation leaves it at 1.
    record.scale = (ColumnLength(m_Combined, 0) + ColumnLength(m_Combined, 1)) * 0.5f;
    (void)m_Combined.InvertGeneral(m_InverseCombined);

    const Vector2f origin = LocalOrigin(record);
    // The object transform is undone first and the GUI matrix second; the origin is taken off only
    // after both.
    const Vector2f local = TransformProjective(m_InverseMatrix, TransformAffine(m_InverseObjectTransform, m_AbsoluteMousePosition));
    event.mousePosition = Minus(local, origin);
    // The test uses the point before the origin is subtracted, because record.rect is held in that
    // same space and not in local coordinates.
    m_MouseInside = record.rect.Contains(TransformProjective(m_InverseCombined, m_AbsoluteMousePosition));
    // For a scroll wheel event the delta holds the wheel movement, not a mouse distance, and must
    // not be overwritten.
    if (event.type != kScrollWheel)
        event.delta = Minus(event.mousePosition, Minus(TransformProjective(m_InverseMatrix, m_PreviousAbsoluteMousePosition), origin));

    // All four corners are needed: under a rotation any of them can be the outermost, and the loop
    // below takes the box around them.
    const Vector2f corners[4] = {
        TransformAffine(m_InverseCombined, Vector2f(m_OuterRect.x, m_OuterRect.y)),
        TransformAffine(m_InverseCombined, Vector2f(m_OuterRect.x + m_OuterRect.width, m_OuterRect.y)),
        TransformAffine(m_InverseCombined, Vector2f(m_OuterRect.x, m_OuterRect.y + m_OuterRect.height)),
        TransformAffine(m_InverseCombined, Vector2f(m_OuterRect.x + m_OuterRect.width, m_OuterRect.y + m_OuterRect.height)),
    };
    float xmin = corners[0].x, xmax = corners[0].x, ymin = corners[0].y, ymax = corners[0].y;
    for (const Vector2f& corner : corners)
    {
        xmin = std::min(xmin, corner.x);
        xmax = std::max(xmax, corner.x);
        ymin = std::min(ymin, corner.y);
        ymax = std::max(ymax, corner.y);
    }
    VisibleSpan(xmin, xmax, record.rect.x, record.rect.width, record.scrollOffset.x, m_VisibleRect.x, m_VisibleRect.width);
    VisibleSpan(ymin, ymax, record.rect.y, record.rect.height, record.scrollOffset.y, m_VisibleRect.y, m_VisibleRect.height);

    if (event.type == kRepaint)
        ApplyToDevice(event, record);
}

// The viewport covers the whole target; the projection maps the area's local space onto its
// place on the target, and the clip texture masks what falls outside the visible rect.
void GUIClipState::ApplyToDevice(const InputEvent& event, const GUIClipRecord& record)
{
    if (!IsGfxDevice())
        return;
    float width = 0.0f, height = 0.0f;
    if (RenderTexture* target = RenderTexture::GetActive(0))
    {
        width = float(target->GetWidth());
        height = float(target->GetHeight());
    }
    else if (ScreenManager* screen = GetScreenManagerPtr())
    {
        const Rectf display = screen->GetDisplayRect(event.displayIndex);
        width = display.width;
        height = display.height;
    }
    // Written as negated comparisons, these also reject NaN, and they keep the divisions below
    // from running with a zero size.
    if (!(width > 0.0f) || !(height > 0.0f))
        return;
    GfxDevice& device = GetGfxDevice();
    // These are the fractions of the target that the area covers: 200 on a target 800 wide gives
    // 0.25.
    const float sx = std::max(record.rect.width, 0.0f) / width;
    const float sy = std::max(record.rect.height, 0.0f) / height;
    const Vector2f place = TransformProjective(m_Combined, Vector2f(record.rect.x - record.renderOffset.x, record.rect.y - record.renderOffset.y));
    Matrix4x4f placement;
    placement.SetIdentity();
    placement.Get(0, 0) = sx;
    placement.Get(1, 1) = sy;
    placement.Get(0, 3) = place.x * sx;
    placement.Get(1, 3) = place.y * sy;
    RectInt viewport;
    viewport.width = int32_t(width);
    viewport.height = int32_t(height);
    device.SetViewport(viewport);

    const Vector2f scroll = TransformProjective(m_Combined, Vector2f(-record.scrollOffset.x, -record.scrollOffset.y));
    const float ex = scroll.x * sx, ey = scroll.y * sy;
    Matrix4x4f projection;
    // The larger y is passed as the bottom, so y grows downwards as in GUI coordinates. With 2
    // pixels per point, an area 200 wide spans 100 units.
    projection.SetOrtho(ex, ex + record.rect.width / m_PixelsPerPoint, ey + record.rect.height / m_PixelsPerPoint, ey, -1.0f, 100.0f);
    projection *= placement;
    projection *= m_Combined;
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Identity());
    SetGUIClipRect(m_VisibleRect);
}

Matrix4x4f GUIClipTextureMatrix(const Rectf& rect)
{
    Matrix4x4f matrix = Identity();
    matrix.Get(2, 2) = 0.0f;
    matrix.Get(2, 3) = 1.0f;
    matrix.Get(3, 3) = 1.0f;
    // Without area every point maps to the border texel (0, 0); a scale of 1/0 would make the
    // rect's edge 0 * infinity, a NaN coordinate.
    if (!(rect.width > 0.0f) || !(rect.height > 0.0f))
    {
        matrix.Get(0, 0) = 0.0f;
        matrix.Get(1, 1) = 0.0f;
        return matrix;
    }
    // The rect is mapped onto 0.0625 to 0.9375, leaving a border on each side for what lies
    // outside. For x 100 and width 200 the scale is 0.004375 and the offset -0.375, so 100 maps to
    // 0.0625 and 300 to 0.9375.
    matrix.Get(0, 0) = 0.875f / rect.width;
    matrix.Get(1, 1) = 0.875f / rect.height;
    matrix.Get(0, 3) = 0.0625f - rect.x * matrix.Get(0, 0);
    matrix.Get(1, 3) = 0.0625f - rect.y * matrix.Get(1, 1);
    return matrix;
}

// The slot of the clip-texture matrix among the device's built-in matrices, found by name once.
int GUIClipTextureMatrixSlot()
{
    static const int s_Slot = [] {
        for (int i = 0; i < kBuiltinMatrixParamCount; ++i)
            if (std::strcmp(GetBuiltinMatrixParamName(i), "tovan_GUIClipTextureMatrix") == 0)
                return i;
        // A failed search is remembered too: the slot stays -1, and SetGUIClipRect then only
        // stores the rect.
        return -1;
    }();
    return s_Slot;
}

void SetGUIClipRect(const Rectf& rect)
{
    // The rect is stored before the device check, so GetGUIClipRect gives the latest one even
    // without a device.
    s_GUIClipRect = rect;
    const int slot = GUIClipTextureMatrixSlot();
    if (IsGfxDevice() && slot >= 0)
        GetGfxDevice().GetBuiltinParamValues().GetMatrix(slot) = GUIClipTextureMatrix(rect);
}

const Rectf& GetGUIClipRect()
{
    return s_GUIClipRect;
}
