// What one tile contributes to its tilemap's collider: the sprite's physics shape, an outline
// traced once per sprite and kept, or the grid cell, placed by the tile's matrix, its cell and the
// tilemap's tile anchor.
#include "Modules/Physics2D/Tilemap/TilemapCollider2D.h"

#include "Modules/Tilemap/Tilemap.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Sprites/Sprite.h"

namespace
{
void TraceSpriteOutline(const Sprite& sprite, TileOutlinePaths& out)
{
    // Solid above alpha 200, holes kept, the sprite's own extrusion, detail 0.25.
    sprite.GenerateOutline(200, true, out, -1, 0.25f);
}

// Shared by all tile colliders. Replacing it affects only sprites traced later, since outlines
// already cached by a collider are not traced again.
TileSpriteOutlineTracer s_OutlineTracer = &TraceSpriteOutline;

// Appends deep copies, because the caller then moves the points in place and the sprite's shape or
// the cached outline must stay unplaced. Each copy takes the memory label of the destination, not
// that of the source.
void AppendCopies(TileOutlinePaths& paths, const TileOutlinePaths& source)
{
    for (const TileOutlinePath& path : source)
    {
        TileOutlinePath& copy = paths.emplace_back();
        copy.set_memory_label(paths.get_memory_label());
        copy.assign(path.begin(), path.end());
    }
}

// Gives null for ID 0, for an ID that does not resolve and for an object that is not a sprite, so
// callers need one check.
Sprite* ResolveSprite(InstanceID id)
{
    Object* object = id != 0 ? DereferenceInstanceID(id) : nullptr;
    return object && object->Is<Sprite>() ? static_cast<Sprite*>(object) : nullptr;
}
} // namespace

void SetTileSpriteOutlineTracer(TileSpriteOutlineTracer tracer) { s_OutlineTracer = tracer ? tracer : &TraceSpriteOutline; }

// Appends to paths and leaves what is already there alone. False means that nothing was appended;
// true does not promise that something was, as an unknown collider type shows.
bool TilemapCollider2D::BuildTilePaths(TileOutlinePaths& paths, const Vector3Int& cell, InstanceID spriteId, const Matrix4x4f& t, int32_t colliderType)
{
    if (colliderType == kTileColliderNone || !m_Tilemap)
        return false;
    // Marks where this tile's paths begin, so that placing them does not move the outlines of
    // earlier tiles again.
    const size_t first = paths.size();
    Vector3f anchor(0.0f, 0.0f, 0.0f);
    if (colliderType == kTileColliderSprite)
    {
        Sprite* sprite = ResolveSprite(spriteId);
        if (!sprite)
            return false;
        if (!sprite->GetPhysicsShape().empty())
            AppendCopies(paths, sprite->GetPhysicsShape());
        else
        {
            auto found = m_GeneratedOutlines.find(spriteId);
            if (found == m_GeneratedOutlines.end())
            {
                // The entry is made before tracing and kept even when the tracer finds nothing, so
                // a sprite without an outline is not traced on every build.
                found = m_GeneratedOutlines.emplace(spriteId, TileOutlinePaths(kMemPhysics2D)).first;
                s_OutlineTracer(*sprite, found->second);
            }
            if (found->second.empty())
                return false;
            AppendCopies(paths, found->second);
        }
        // Only sprite tiles are shifted by the tile anchor; for grid tiles it stays zero.
        anchor = m_Tilemap->GetTileAnchorInCells();
    }
    else if (colliderType == kTileColliderGrid)
    {
        const uint32_t count = uint32_t(m_Tilemap->GetLayoutCellVertexCount());
        const Vector4f* vertices = m_Tilemap->GetLayoutCellVertices();
        if (!vertices || count <= 1)
            return false;
        const Vector3f size = m_Tilemap->GetCellSize();
        TileOutlinePath& path = paths.emplace_back();
        path.set_memory_label(paths.get_memory_label());
        path.resize_uninitialized(count);
        for (uint32_t i = 0; i < count; ++i)
            path[i] = Vector2f(vertices[i].x * size.x, vertices[i].y * size.y);
    }
    else
        return true;

    // The tile's matrix acts on the outline alone, and the cell and anchor offsets are added
    // afterwards unscaled. With unit cells and an anchor of 0.5, point (0.5, 0.5) at half scale in
    // cell (3, 0) lands at (0.25 + 3 + 0.5, 0.25 + 0 + 0.5) = (3.75, 0.75).
    const Vector3f c = m_Tilemap->CellToLocal(cell);
    const Vector3f o = m_Tilemap->CellToLocalInterpolated(anchor);
    for (size_t p = first; p < paths.size(); ++p)
        for (Vector2f& point : paths[p])
        {
            const float x = point.x, y = point.y;
            point = Vector2f(t.Get(0, 0) * x + t.Get(0, 1) * y + t.Get(0, 3) + c.x + o.x, t.Get(1, 0) * x + t.Get(1, 1) * y + t.Get(1, 3) + c.y + o.y);
        }
    return true;
}

bool TilemapCollider2D::BuildStoredTilePaths(const Vector3Int& cell, const Tile& tile, TileOutlinePaths& paths)
{
    // An animated tile collides with its own sprite whichever frame it shows, so that a full
    // rebuild and a per-cell rebuild agree.
    if (!m_Tilemap)
        return false;
    const TileSpriteArray& sprites = m_Tilemap->GetTileSpriteArray();
    const TileMatrixArray& matrices = m_Tilemap->GetTileMatrixArray();
    InstanceID sprite = 0;
    // A bad sprite index only leaves the ID at 0: a grid tile still collides without a sprite, and
    // BuildTilePaths turns a sprite tile away.
    if (tile.m_TileSpriteIndex != kNoTileIndex && tile.m_TileSpriteIndex < sprites.size())
        sprite = sprites[tile.m_TileSpriteIndex].m_Data.id;
    if (tile.m_TileMatrixIndex == kNoTileIndex || tile.m_TileMatrixIndex >= matrices.size())
        return false;
    return BuildTilePaths(paths, cell, sprite, matrices[tile.m_TileMatrixIndex].m_Data, tile.m_ColliderType);
}
