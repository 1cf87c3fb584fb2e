#pragma once
// The local bounds of what the game object's renderer draws, for the colliders' fit on a new
// component. Until renderers can report local bounds this answers false: no fit is made.
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Objects/GameObject.h"

inline bool GetRendererLocalAABB(GameObject&, AABB&) { return false; }

// The box and capsule fit: offset the bounds' centre, size twice their extent, unclamped.
// Nothing changes without a game object or bounds.
inline void FitOffsetAndSizeToRenderer(GameObject* go, Vector2f& offset, Vector2f& size)
{
    AABB bounds;
    if (!go || !GetRendererLocalAABB(*go, bounds))
        return;
    offset = Vector2f(bounds.m_Center.x, bounds.m_Center.y);
    size = Vector2f(bounds.m_Extent.x * 2.0f, bounds.m_Extent.y * 2.0f);
}
