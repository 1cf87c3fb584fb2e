#pragma once
// A 2D collider made of the tiles of the Tilemap on its game object. A full build makes polygon
// fixtures for every tile (or, feeding a composite, the union of every tile outline). Afterwards
// the collider records each cell change the tile store announces and applies them once a frame in
// its LateUpdate: it rebuilds only the changed cells' fixtures, or adds and subtracts the changed
// outlines of its composite entry. Whole-layout changes defer one full rebuild to LateUpdate.
// Threads: main thread only.
#include <map>
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Tilemap/TilemapRecords.h"
#include "Runtime/Objects/BehaviourManager.h"

class Sprite;
class Tilemap;

enum TileColliderType : int32_t
{
    kTileColliderNone = 0,
    kTileColliderSprite = 1,
    kTileColliderGrid = 2,
};

// One closed outline, and a tile's list of them.
typedef dynamic_array<Vector2f> TileOutlinePath;
typedef dynamic_array<TileOutlinePath> TileOutlinePaths;

// The outline traced from a sprite without a physics shape (in sprite units around its pivot).
typedef void (*TileSpriteOutlineTracer)(const Sprite& sprite, TileOutlinePaths& out);
// Tests count the tracing through their own tracer; null restores the sprite's own.
void SetTileSpriteOutlineTracer(TileSpriteOutlineTracer tracer);

class TilemapCollider2D : public Collider2D
{
    DECLARE_OBJECT_CLASS(TilemapCollider2D, Collider2D)
public:
    // The change bits that concern the collider.
    static constexpr uint32_t kTileColliderChangeMask = 0x8b0004;
    static constexpr float kTileMatrixTolerance = 1e-5f;
    static constexpr float kTilePathWeldDistance = 0.0025f;

    enum TileChangeKind : int32_t
    {
        kAddShape = 0,
        kRemoveShape = 1,
    };
    struct TileChangeRecord
    {
        int32_t kind;
        InstanceID sprite;
        Matrix4x4f matrix;
        Vector3Int cell;
        int32_t colliderType;
    };
    struct CellFixtureRange
    {
        int32_t first;
        int32_t last;
    };
    typedef std::map<Vector3Int, CellFixtureRange, TileCellLess> CellFixtureRanges;

    TilemapCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TilemapCollider2D() override;
    static void InitializeClass();

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void LateUpdate() override;
    void DestroyShapes(ColliderDestroyMode2D mode, bool contactCallbacks) override;
    int32_t GetCompositeCapability() const override { return 2; }
    bool CreateShapes(ShapeList2D& shapes, const Matrix4x4f& colliderToBody) override;
    bool GetCompositePaths(IntPaths& paths, const Matrix4x4f& colliderToBody) override;

    // The message handlers.
    void OnTilemapChanged(int32_t kind);
    void OnTileChange(const TilemapTileChange& change, TileChangeKind kind);
    void OnDidAddComponent(Component* component);
    void OnDidRemoveComponent(Component* component);

    // Appends the tile's outline in the tilemap's local space; false when the tile contributes
    // nothing (a collider type other than the three known answers true with nothing appended).
    bool BuildTilePaths(TileOutlinePaths& paths, const Vector3Int& cell, InstanceID sprite, const Matrix4x4f& tileMatrix, int32_t colliderType);
    // The same for a stored tile record of the tilemap.
    bool BuildStoredTilePaths(const Vector3Int& cell, const Tile& tile, TileOutlinePaths& paths);

    Tilemap* GetTilemap() const { return m_Tilemap; }
    const CellFixtureRanges& GetCellFixtureRanges() const { return m_CellFixtureRanges; }
    const dynamic_array<TileChangeRecord>& GetPendingTileChanges() const { return m_PendingTileChanges; }
    bool IsFullRebuildPending() const { return m_FullRebuildPending; }
    int32_t GetCachedOutlineCount() const { return int32_t(m_GeneratedOutlines.size()); }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    bool IsLive() const;
    void RecordTileChange(const Vector3Int& cell, TileChangeKind kind);
    // A change whose cell sent no pre-change first (a cell the store never initialised) takes the
    // cell's built shapes away before its new ones are recorded.
    void DropShapesBeforeChange(const Vector3Int& cell);
    void AppendTileChange(const TileChangeRecord& record);
    void ApplyPendingTileChanges();
    void ApplyToComposite();
    void ApplyToFixtures();
    void ClearRuntimeState();
    // The map's tile paths as integer paths through the matrix; tiles whose placed outline is not
    // finite or lies farther than 1e6 from the origin are left out.
    void ConvertTilePaths(const TileOutlinePaths& paths, IntPaths& out, const Matrix4x4f& m) const;

    Tilemap* m_Tilemap = nullptr;
    dynamic_array<TileChangeRecord> m_PendingTileChanges;
    std::map<InstanceID, TileOutlinePaths> m_GeneratedOutlines;
    CellFixtureRanges m_CellFixtureRanges;
    BehaviourListNode m_LateUpdateNode;
    bool m_FullRebuildPending = false;
};
