#include "Modules/IMGUI/GUIClipState.h"
#include <algorithm>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Input/InputEvent.h"

namespace
{
const float kRootOrigin = -10000.0f;
const float kRootSize = 40000.0f;

GUIClipRecord RootClipRecord()
{
    GUIClipRecord root;
    root.rect = Rectf(kRootOrigin, kRootOrigin, kRootSize, kRootSize);
    root.givenRect = root.rect;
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
}

void GUIClipState::BeginOnGUI(InputEvent& event)
{
    m_AbsoluteMousePosition = event.mousePosition;
    m_PreviousAbsoluteMousePosition = Vector2f(event.mousePosition.x - event.delta.x, event.mousePosition.y - event.delta.y);
    m_Stack.clear();
    m_Stack.push_back(RootClipRecord());
    m_OuterRect = m_Stack.back().rect;
    Apply(event, m_Stack.back());
}

void GUIClipState::EndOnGUI(InputEvent& event)
{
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
    event.mousePosition = m_AbsoluteMousePosition;
    event.delta = Vector2f(m_AbsoluteMousePosition.x - m_PreviousAbsoluteMousePosition.x,
        m_AbsoluteMousePosition.y - m_PreviousAbsoluteMousePosition.y);
}

// With the GUI matrix and the object transform at the identity, a point's local position is its
// absolute position less the area's origin and scroll offset.
void GUIClipState::Apply(InputEvent& event, const GUIClipRecord& record)
{
    const float originX = record.rect.x + record.scrollOffset.x;
    const float originY = record.rect.y + record.scrollOffset.y;
    event.mousePosition = Vector2f(m_AbsoluteMousePosition.x - originX, m_AbsoluteMousePosition.y - originY);
    m_MouseInside = m_AbsoluteMousePosition.x >= record.rect.x && m_AbsoluteMousePosition.x < record.rect.x + record.rect.width &&
                    m_AbsoluteMousePosition.y >= record.rect.y && m_AbsoluteMousePosition.y < record.rect.y + record.rect.height;
    if (event.type != kScrollWheel)
        event.delta = Vector2f(event.mousePosition.x - (m_PreviousAbsoluteMousePosition.x - originX),
            event.mousePosition.y - (m_PreviousAbsoluteMousePosition.y - originY));

    const float kx = m_OuterRect.x - originX;
    m_VisibleRect.x = std::max(kx, -record.scrollOffset.x);
    m_VisibleRect.width = std::min(kx + m_OuterRect.width, record.rect.width - record.scrollOffset.x) - m_VisibleRect.x;
    const float ky = m_OuterRect.y - originY;
    m_VisibleRect.y = std::max(ky, -record.scrollOffset.y);
    m_VisibleRect.height = std::min(ky + m_OuterRect.height, record.rect.height - record.scrollOffset.y) - m_VisibleRect.y;
}
