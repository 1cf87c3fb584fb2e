#include "Modules/Physics2D/ColliderAutoTiling.h"

#include <cmath>

namespace
{
const float kThresholdTolerance = 1e-6f;
} // namespace

bool SameTilingProperty(const SpriteTilingProperty& a, const SpriteTilingProperty& b)
{
    const float left[10] = {a.border.x, a.border.y, a.border.z, a.border.w, a.pivot.x, a.pivot.y, a.oldSize.x, a.oldSize.y, a.newSize.x, a.newSize.y};
    const float right[10] = {b.border.x, b.border.y, b.border.z, b.border.w, b.pivot.x, b.pivot.y, b.oldSize.x, b.oldSize.y, b.newSize.x, b.newSize.y};
    for (int i = 0; i < 10; ++i)
        if (!(left[i] == right[i]))
            return false;
    return a.drawMode == b.drawMode && a.adaptiveTiling == b.adaptiveTiling && std::fabs(a.adaptiveTilingThreshold - b.adaptiveTilingThreshold) <= kThresholdTolerance;
}

void ColliderAutoTiling::SetAutoTiling(bool autoTiling)
{
    if (autoTiling == m_AutoTiling)
        return;
    m_AutoTiling = autoTiling;
    OnTilingChanged();
}

bool ColliderAutoTiling::SetTilingProperty(const SpriteTilingProperty* property)
{
    if (!property)
    {
        const bool changed = m_SpriteTilingProperty.drawMode != 0;
        m_SpriteTilingProperty.drawMode = 0;
        return changed;
    }
    if (SameTilingProperty(*property, m_SpriteTilingProperty))
        return false;
    m_SpriteTilingProperty = *property;
    return true;
}

void ColliderAutoTiling::OnSpriteTilingPropertyChange(const SpriteTilingProperty* property)
{
    if (!property)
    {
        m_SpriteTilingProperty.drawMode = 0;
        OnTilingChanged();
        return;
    }
    if (SetTilingProperty(property))
        OnTilingChanged();
}

void ColliderAutoTiling::TakeTilingFromSpriteRenderer(Collider2D&)
{
    // Sprite renderers do not exist yet: there is no property to take.
}
