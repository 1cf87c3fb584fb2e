/*
 * Keeps the auto-tiling switch and a copy of the tiling state, and calls the derived collider's
 * OnTilingChanged when the switch flips or a message brings a different state; SetTilingProperty
 * stores the state without that call.
 */
#include "Modules/Physics2D/ColliderAutoTiling.h"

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
        // Null only zeroes drawMode, so a second null in a row reports no change.
        const bool changed = m_SpriteTilingProperty.drawMode != 0;
        m_SpriteTilingProperty.drawMode = 0;
        return changed;
    }
    if (*property == m_SpriteTilingProperty)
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
