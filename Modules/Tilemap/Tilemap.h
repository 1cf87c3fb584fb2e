#pragma once
// The component that holds a sparse three-dimensional grid of tiles and places its cells through
// the nearest enabled Grid at or above its game object. Each occupied cell references a tile
// asset (a script object) and the sprite, matrix, colour, flags, collider type and game object
// the asset's script supplied for it; sprites, matrices and colours are shared, reference-counted
// entries. Every change is announced to the components of the tilemap's game object:
// "OnTilemapChanged" with a kind for map-wide changes, "kOnTilemapTilePreChange" and
// "kOnTilemapTileChanged" with the cell and a mask around every single-cell change.
//
// Threads: all editing, script calls, message handling and updates run on the main thread
// without locks. Tile scripts run synchronously inside the editing calls and may call back into
// them (RefreshTile, even SetTileAsset): the editing code holds no record pointer or iterator
// across a script call.
#include <map>
#include <set>
#include "Modules/Grid/GridLayout.h"
#include "Modules/Tilemap/SharedValueIndex.h"
#include "Modules/Tilemap/TilemapRecords.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/PPtr.h"

class Grid;
class GameObject;
class Transform;
struct TileAssetData;
struct TransformAccess;

enum TileOrientation : int32_t
{
    kTileOrientationXY = 0,
    kTileOrientationXZ = 1,
    kTileOrientationYX = 2,
    kTileOrientationYZ = 3,
    kTileOrientationZX = 4,
    kTileOrientationZY = 5,
    kTileOrientationCustom = 6,
};

// Cell coordinates of edits stay strictly within ±2^30, so that bounds arithmetic never leaves
// int32; blocks and fills hold at most 2^26 cells.
const int32_t kTilemapCellLimit = 1 << 30;
const int64_t kTilemapMaxBlockCells = int64_t(1) << 26;
// Refreshes of one cell nested deeper than this are skipped with an error.
const int kTileRefreshNestingLimit = 16;

class Tilemap final : public GridLayout
{
    DECLARE_OBJECT_CLASS(Tilemap, GridLayout)
public:
    typedef std::map<Vector3Int, Tile, TileCellLess> TileMap;
    typedef std::map<Vector3Int, TileAnimationData, TileCellLess> AnimatedTileMap;

    Tilemap(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Tilemap() override;

    static void InitializeClass();
    static void CleanupClass();
    // The handle of the tilemaps' hierarchy-change system; -1 outside the class's set-up.
    static int32_t GetHierarchyChangeSystem();
    // The six fixed orientation matrices; any other value selects the custom matrix.
    static const Matrix4x4f& GetFixedOrientationMatrix(int32_t orientation);

    void Reset() override;
    void SmartReset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Update() override;

    // ---- Grid attachment ---------------------------------------------------------------------
    // The first enabled grid that is in its manager, at or above the game object.
    Grid* FindGrid() const;
    // Finds the grid again and announces kind 4, whether or not it changed.
    void RefreshGrid();
    Grid* GetGrid() const;
    InstanceID GetLayoutGrid() const;

    // ---- Layout: the grid's, or the defaults without one; positions in the tilemap's own space.
    Vector3f GetCellSize() const override;
    Vector3f GetCellGap() const override;
    int32_t GetCellLayout() const override;
    int32_t GetCellSwizzle() const override;
    Vector3f CellToLocal(const Vector3Int& cell) const override;
    Vector3Int LocalToCell(const Vector3f& local) const override;
    Vector3f CellToLocalInterpolated(const Vector3f& cell) const override;
    Vector3f LocalToCellInterpolated(const Vector3f& local) const override;
    Vector3f CellToWorld(const Vector3Int& cell) const override;
    Vector3Int WorldToCell(const Vector3f& world) const override;
    Vector3f LocalToWorld(const Vector3f& local) const override;
    Vector3f WorldToLocal(const Vector3f& world) const override;
    AABB GetBoundsLocal(const Vector3Int& cell) const override;
    AABB GetBoundsLocal(const Vector3f& origin, const Vector3f& size) const override;
    int32_t GetLayoutCellVertexCount() const override;
    const Vector4f* GetLayoutCellVertices() const override;
    Vector3f GetLayoutCellCenter() const override;
    // The grid's setters; without a grid a warning and no change.
    virtual void SetCellSize(const Vector3f& size);
    virtual void SetCellGap(const Vector3f& gap);
    virtual void SetCellLayout(int32_t layout);
    virtual void SetCellSwizzle(int32_t swizzle);

    // ---- Map-wide settings: stored and announced only when they differ ------------------------
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color);
    Vector3Int GetOrigin() const { return m_Origin; }
    void SetOrigin(const Vector3Int& origin);
    Vector3Int GetSize() const { return m_Size; }
    void SetSize(const Vector3Int& size);
    const Vector3f& GetTileAnchor() const { return m_TileAnchor; }
    void SetTileAnchor(const Vector3f& anchor);
    int32_t GetOrientation() const { return m_TileOrientation; }
    void SetOrientation(int32_t orientation);
    void SetOrientationMatrix(const Matrix4x4f& matrix);
    const Matrix4x4f& GetOrientationMatrix() const;
    float GetAnimationFrameRate() const { return m_AnimationFrameRate; }
    void SetAnimationFrameRate(float rate) { m_AnimationFrameRate = rate; }
    AABB GetLocalBounds() const;
    Vector3f GetCellBlockLocalSize(const Vector3Int& size) const;
    Vector3f GetTileAnchorInCells() const;

    // ---- Reads (no messages) ----------------------------------------------------------------
    const Tile* FindTile(const Vector3Int& cell) const;
    InstanceID GetTileAsset(const Vector3Int& cell) const;
    InstanceID GetSprite(const Vector3Int& cell) const;
    Matrix4x4f GetTransformMatrix(const Vector3Int& cell) const;
    ColorRGBAf GetTileColor(const Vector3Int& cell) const;
    uint32_t GetTileFlags(const Vector3Int& cell) const;
    int32_t GetColliderType(const Vector3Int& cell) const;
    InstanceID GetInstantiatedObject(const Vector3Int& cell) const;
    bool ContainsTileAsset(InstanceID asset) const;
    // Ids of a block, z fastest, then x, then y; 0 for empty cells. Refused (empty, with an
    // error) above kTilemapMaxBlockCells.
    dynamic_array<InstanceID> GetTileAssetsBlock(const Vector3Int& start, const Vector3Int& size) const;
    size_t GetTileCount() const { return m_Tiles.size(); }

    // ---- Single-cell writes, each bracketed by the two tile messages -------------------------
    void SetTransformMatrix(const Vector3Int& cell, const Matrix4x4f& matrix);
    void SetTileColor(const Vector3Int& cell, const ColorRGBAf& color);
    void SetTileFlags(const Vector3Int& cell, uint32_t flags);
    void AddTileFlags(const Vector3Int& cell, uint32_t flags);
    void RemoveTileFlags(const Vector3Int& cell, uint32_t flags);
    void SetColliderType(const Vector3Int& cell, int32_t type);
    // Discards every record and shared entry, resets the bounds and announces kind 0x10000.
    void ClearAllTiles();

    // ---- Editing through tile assets --------------------------------------------------------
    void SetTileAsset(const Vector3Int& cell, InstanceID asset);
    void SetTileAssets(const Vector3Int* cells, size_t cellCount, const InstanceID* assets, size_t assetCount);
    void SetTileAssetsBlock(const Vector3Int& start, const Vector3Int& size, const InstanceID* assets, size_t assetCount);
    void BoxFill(const Vector3Int& start, InstanceID asset, int32_t startX, int32_t startY, int32_t endX, int32_t endY);
    void FloodFill(const Vector3Int& start, InstanceID asset);
    void SwapTileAsset(InstanceID oldAsset, InstanceID newAsset);
    void RefreshTile(const Vector3Int& cell);
    void RefreshAllTiles();
    void FlushPendingRefreshes();
    void StartUpAllTiles();
    void ExpandBoundsToInclude(const Vector3Int& cell);

    // ---- Bounds -----------------------------------------------------------------------------
    void CompressBounds();
    void ResizeBounds();

    // ---- Animation ----------------------------------------------------------------------------
    // Stores, replaces (taking the frames out of the argument) or, without frames, removes.
    void SetTileAnimation(const Vector3Int& cell, TileAnimationData& animation);
    void SetAnimationFrameSprite(const Vector3Int& cell, InstanceID sprite);
    void AddAnimationArea(const TileCellRect& area);
    void UpdateAnimatedTiles();
    const TileAnimationData* FindTileAnimation(const Vector3Int& cell) const;
    // The sprite a cell shows: its animation frame while it shows one, else its own.
    InstanceID GetShownSprite(const Vector3Int& cell) const;

    // ---- Readers on worker threads ------------------------------------------------------------
    // The renderer's chunk jobs read the store, the layout and the shared arrays without locks;
    // their fence stands here, and every edit of the store (and the tilemap's destruction) waits
    // for it first (a finished fence costs one check).
    const JobFence& GetTileReaderFence() const { return m_ReaderFence; }
    void SetTileReaderFence(const JobFence& fence) { m_ReaderFence = fence; }
    void SyncTileReaders();

    // Store access for the renderer and the collider, which read it directly.
    const TileMap& GetTiles() const { return m_Tiles; }
    const TileAssetArray& GetTileAssetArray() const { return m_TileAssetArray; }
    const TileSpriteArray& GetTileSpriteArray() const { return m_TileSpriteArray; }
    const TileMatrixArray& GetTileMatrixArray() const { return m_TileMatrixArray; }
    const TileColorArray& GetTileColorArray() const { return m_TileColorArray; }
    const TileSpriteArray& GetAnimationSpriteArray() const { return m_AnimationSpriteArray; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    static void OnGridDimensionsChanged(Object* receiver, int32_t, MessageData&);
    static void OnHierarchyChanged(const TransformAccess* transforms, uint32_t count);

    Transform* GetTransformPtr() const;
    void SendTilemapChanged(int32_t kind);
    void SendTilePreChange(const Vector3Int& cell, uint32_t mask);
    void SendTileChanged(const Vector3Int& cell, uint32_t mask);
    Tile* FindTileMutable(const Vector3Int& cell);
    // Every removal from m_Tiles calls this: the found-record cache may hold the removed node.
    void ForgetFoundTile() { m_HasFoundTile = false; }

    // Shared-array primitives.
    uint32_t AcquireAssetSlot(InstanceID asset);
    uint32_t AcquireSpriteSlot(TileSpriteArray& array, InstanceID sprite);
    uint32_t AcquireMatrixSlot(const Matrix4x4f& matrix);
    uint32_t AcquireColorSlot(const ColorRGBAf& color);
    void ReleaseTileEntries(Tile& tile, bool includingAsset);
    void InvalidateSharedIndices();
    // After a load: indices that name nothing become none, records without an asset go, and the
    // counts are taken from the records.
    void RepairLoadedStore();

    // Editing steps.
    // nextKnownLive: the caller saw the next asset resolve and nothing has run since.
    void RunTileRefreshScripts(const Vector3Int& cell, InstanceID previous, InstanceID next, bool nextKnownLive = false);
    // True when the bounds changed and that was announced.
    bool GrowBoundsToInclude(const Vector3Int& cell);
    bool RefreshTileData(const Vector3Int& cell, InstanceID asset);
    void ApplyTileData(const Vector3Int& cell, const TileAssetData& data);
    void AssignTileData(const TileAssetData& data, Tile& tile, bool forced);
    void InstantiateTileObject(const Vector3Int& cell);
    void DestroyInstantiatedObject(const Vector3Int& cell);
    void ClearTileData(const Vector3Int& cell);
    void RemoveTileAnimation(const Vector3Int& cell);
    void ClearAnimation(const Vector3Int& cell);
    void ServePendingRefreshes();

    // Serialized.
    TileMap m_Tiles;
    AnimatedTileMap m_AnimatedTiles;
    TileAssetArray m_TileAssetArray;
    TileSpriteArray m_TileSpriteArray;
    TileMatrixArray m_TileMatrixArray;
    TileColorArray m_TileColorArray;
    float m_AnimationFrameRate = 1.0f;
    ColorRGBAf m_Color = ColorRGBAf(1, 1, 1, 1);
    Vector3Int m_Origin = Vector3Int(0, 0, 0);
    Vector3Int m_Size = Vector3Int(0, 0, 1);
    Vector3f m_TileAnchor = Vector3f(0.5f, 0.5f, 0.0f);
    int32_t m_TileOrientation = kTileOrientationXY;
    Matrix4x4f m_TileOrientationMatrix;

    // Run time only.
    BehaviourListNode m_UpdateNode;
    std::set<Vector3Int, TileCellLess> m_PendingRefreshes;
    TileSpriteArray m_AnimationSpriteArray;
    dynamic_array<TileCellRect> m_AnimationAreas;
    PPtr<Grid> m_Grid;
    bool m_NeedsStartUp = false;
    bool m_DeferRefresh = false;
    SharedValueIndex<TileAssetReference> m_AssetIndex;
    SharedValueIndex<SpriteReference> m_SpriteIndex;
    SharedValueIndex<Matrix4x4f> m_MatrixIndex;
    SharedValueIndex<ColorRGBAf> m_ColorIndex;
    SharedValueIndex<SpriteReference> m_AnimationSpriteIndex;
    // The record found last: an edit looks the same cell up many times in a row. Map iterators
    // stay valid until their node is erased, and every erase forgets this.
    mutable TileMap::iterator m_FoundTile;
    mutable bool m_HasFoundTile = false;
    // The cells whose refresh is running, innermost last, and whether the nesting error was told.
    dynamic_array<Vector3Int> m_RefreshStack;
    bool m_RefreshNestingReported = false;
    JobFence m_ReaderFence;
};
