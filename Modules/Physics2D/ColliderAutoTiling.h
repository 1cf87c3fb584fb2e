#pragma once
// What a box or polygon collider keeps to follow a sprite renderer's slicing or tiling: the
// auto-tiling switch and its copy of the renderer's tiling state. With auto-tiling active the
// collider's outline comes from the sliced or tiled geometry instead of its own fields.
// Threads: main thread only.
#include "Runtime/Sprites/SpriteTilingProperty.h"
#include "Runtime/Transfer/TransferFlags.h"

// How the two colliders store their tiling fields.
const TransferMetaFlags kTilingPropertyMetaFlags = 0x800011;
const TransferMetaFlags kAutoTilingMetaFlag = 0x800000;
// The tolerance the colliders hand to the tiling geometry.
const float kColliderTilingTolerance = 0.0025f;

class Collider2D;

class ColliderAutoTiling
{
public:
    virtual ~ColliderAutoTiling() = default;

    // Auto-tiling on and a draw mode other than simple.
    bool IsActive() const { return m_AutoTiling && m_SpriteTilingProperty.drawMode != 0; }
    bool GetAutoTiling() const { return m_AutoTiling; }
    void SetAutoTiling(bool autoTiling);
    // The renderer's message: a differing property (none: draw mode 0) is taken and rebuilds.
    void OnSpriteTilingPropertyChange(const SpriteTilingProperty* property);
    // Takes a differing property without rebuilding; answers whether it changed.
    bool SetTilingProperty(const SpriteTilingProperty* property);
    // Takes the property of the game object's sprite renderer without rebuilding.
    void TakeTilingFromSpriteRenderer(Collider2D& collider);
    const SpriteTilingProperty& GetTilingProperty() const { return m_SpriteTilingProperty; }

protected:
    void ResetAutoTiling() { m_AutoTiling = false; }
    virtual void OnTilingChanged() = 0;

    SpriteTilingProperty m_SpriteTilingProperty;
    bool m_AutoTiling = false;
};
