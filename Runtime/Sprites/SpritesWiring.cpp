#include "Runtime/Sprites/SpritesWiring.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Sprites/SpriteGeometryHelpers.h"
#include "Runtime/Sprites/SpriteRenderData.h"

namespace
{
void CopyPaths(const SpriteOutlines& paths, Polygon2D& out)
{
    if (!out.SetPathCount(int32_t(paths.size())))
        return;
    for (size_t i = 0; i < paths.size(); ++i)
        out.SetPath(int32_t(i), paths[i]);
}

bool CopyPhysicsShape(const Sprite& sprite, Polygon2D& out)
{
    if (sprite.GetPhysicsShape().empty())
        return false;
    CopyPaths(sprite.GetPhysicsShape(), out);
    return true;
}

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
}

void RemoveSpritesWiring()
{
    ReleaseRetiredSpriteMeshBuffers();
    ClearHook(GetSpriteTextureHooks().refreshSpriteTextureData);
    Polygon2DSpriteHooks& polygons = GetPolygon2DSpriteHooks();
    ClearHook(polygons.copyPhysicsShape);
    ClearHook(polygons.generateOutline);
}
