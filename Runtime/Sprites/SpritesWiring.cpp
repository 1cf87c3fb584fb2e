/*
 * Connects the sprite code to the layers below it, which reach it through hook tables they own and
 * player loop slots instead of calling it by name. The functions in the unnamed namespace are the
 * adapters behind those hooks: they turn a sprite's stored or traced outlines into polygon paths,
 * and its rectangle and bounds into a layout. Installing also creates the sorting group registry
 * and the sprite atlas manager, which the loop slots then update. Removing clears the hooks and
 * slots again and destroys both objects, each after its slot.
 */
#include "Runtime/Sprites/SpritesWiring.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Sprites/SpriteBindings.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Camera/CullResultsHooks.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Sprites/SortingGroup.h"
#include "Runtime/Sprites/SortingGroupRegistry.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Sprites/SpriteAtlasManager.h"
#include "Runtime/Sprites/SpriteGeometryHelpers.h"
#include "Runtime/Sprites/SpriteRenderData.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"

namespace
{
// The path count is set first because SetPath addresses paths by index; if the polygon refuses the
// count, no path is written.
void CopyPaths(const SpriteOutlines& paths, Polygon2D& out)
{
    if (!out.SetPathCount(int32_t(paths.size())))
        return;
    for (size_t i = 0; i < paths.size(); ++i)
        out.SetPath(int32_t(i), paths[i]);
}

// Answers false and leaves the polygon untouched when the sprite stores no physics shape, so the
// caller can tell this from a copied one.
bool CopyPhysicsShape(const Sprite& sprite, Polygon2D& out)
{
    if (sprite.GetPhysicsShape().empty())
        return false;
    CopyPaths(sprite.GetPhysicsShape(), out);
    return true;
}

// A rectangle fitted to the sprite drawn on its game object: the sprite's natural size and its
// bounds as drawn without flips.
bool GetSpriteLayout(Component& component, Vector2f& size, Vector2f& center, Vector2f& extent)
{
    if (!component.Is<SpriteRenderer>())
        return false;
    const Sprite* sprite = PPtr<Sprite>::FromInstanceID(static_cast<SpriteRenderer&>(component).GetSpriteInstanceID()).Get();
    if (sprite == nullptr)
        return false;
    // Pixels become world units here: a rectangle 30 pixels wide at 10 pixels per unit gives a
    // width of 3. The three outputs are written only on the path that answers true.
    const Rectf& rect = sprite->GetRect();
    size = Vector2f(rect.width / sprite->GetPixelsToUnits(), rect.height / sprite->GetPixelsToUnits());
    AABB bounds;
    sprite->GetBounds(bounds, Vector2f(0, 0), false, false);
    center = Vector2f(bounds.m_Center.x, bounds.m_Center.y);
    extent = Vector2f(bounds.m_Extent.x, bounds.m_Extent.y);
    return true;
}

// The traced outlines live in temporary memory for the length of this call, so the polygon is
// filled before they go out of scope.
void GenerateOutline(const Sprite& sprite, uint8_t alphaTolerance, bool holeDetection, int32_t extrude, float detail, Polygon2D& out)
{
    SpriteOutlines outlines(kMemTempAlloc);
    sprite.GenerateOutline(alphaTolerance, holeDetection, outlines, extrude, detail);
    CopyPaths(outlines, out);
}
}

void InstallSpritesWiring()
{
    RegisterSpriteVertexFormats();
    InstallHook(GetSpriteTextureHooks().refreshSpriteTextureData, &FlagAllSpritesForRebuild);
    Polygon2DSpriteHooks& polygons = GetPolygon2DSpriteHooks();
    InstallHook(polygons.copyPhysicsShape, &CopyPhysicsShape);
    InstallHook(polygons.generateOutline, &GenerateOutline);
    InstallHook(GetRectTransformHooks().getSpriteLayout, &GetSpriteLayout);
    // The registry comes before the loop slot that updates it; the atlas manager below follows the
    // same order.
    CreateSortingGroupRegistry();
    (void)INSTALL_PLAYER_LOOP_SLOT(kSortingGroupsPlayerLoopSlot, &UpdateSortingGroups, "Sprites");
    CreateSpriteAtlasManager();
    (void)INSTALL_PLAYER_LOOP_SLOT(kSpriteAtlasPlayerLoopSlot, &SpriteAtlasManagerUpdate, "Sprites");
    InstallHook(GetRendererHooks().refreshSortingGroup, &RefreshRendererSortingGroup);
    InstallHook(GetCullResultsHooks().copySortingGroups, &CopySortingGroupRootRecords);
    InstallSortingGroupLookup();
    AddBindingBlockRegistration(&RegisterSpriteBindings);
}

void RemoveSpritesWiring()
{
    ReleaseRetiredSpriteMeshBuffers();
    ClearHook(GetSpriteTextureHooks().refreshSpriteTextureData);
    Polygon2DSpriteHooks& polygons = GetPolygon2DSpriteHooks();
    ClearHook(polygons.copyPhysicsShape);
    ClearHook(polygons.generateOutline);
    ClearHook(GetRectTransformHooks().getSpriteLayout);
    RemoveBindingBlockRegistration(&RegisterSpriteBindings);
    RemoveSortingGroupLookup();
    ClearHook(GetCullResultsHooks().copySortingGroups);
    ClearHook(GetRendererHooks().refreshSortingGroup);
    // The slot is emptied before the registry is destroyed, so the player loop cannot call an
    // update whose registry is gone. The atlas pair below keeps the same order.
    ClearPlayerLoopSlot(kSortingGroupsPlayerLoopSlot);
    DestroySortingGroupRegistry();
    ClearPlayerLoopSlot(kSpriteAtlasPlayerLoopSlot);
    DestroySpriteAtlasManager();
}
