#pragma once
// The renderer that draws the Tilemap on its game object. It divides the tilemap's cells into
// chunks of m_ChunkSize cells, builds each chunk's meshes on worker threads when the chunk is seen
// and stale, keeps the built chunks with least-recently-used eviction, and draws the chunks a
// camera sees batched by texture. Drawing never walks the tile map: only tile, tilemap and
// material changes make chunks stale (the change stamp, in rendered frames).
//
// Threads: construction, messages, setters and the per-camera update run on the main thread,
// which alone writes the change stamp and the chunk table. Culling, collect and build jobs read
// the tilemap while the main thread does not edit it: every edit of the tile store waits for the
// collect jobs of the last pass first (the tilemap's reader fence).
#include "Modules/Tilemap/Rendering/TilemapChunks.h"
#include "Runtime/Core/Logging/CauseReportLatch.h"
#include "Runtime/Geometry/Vector3Int.h"
#include "Runtime/Graphics/Renderer.h"

class Tilemap;
class Material;
struct TransformAccess;
struct RendererUpdateJobData;
struct VisibleRendererList;
struct CullingContext;
struct CullingParameters;
struct Plane;

enum TilemapSortOrder : int32_t
{
    kTilemapSortBottomLeft = 0,
    kTilemapSortBottomRight = 1,
    kTilemapSortTopLeft = 2,
    kTilemapSortTopRight = 3,
};
inline bool SortsRowsDownward(int32_t order) { return order == kTilemapSortTopLeft || order == kTilemapSortTopRight; }
inline bool SortsCellsLeftward(int32_t order) { return order == kTilemapSortBottomRight || order == kTilemapSortTopRight; }

// The cells of the visible chunks as one inclusive rectangle. Kept in integers: floats stop
// naming single cells beyond 2^24.
struct TilemapVisibleCellRect
{
    int32_t minX = INT32_MAX;
    int32_t minY = INT32_MAX;
    int32_t maxX = INT32_MIN;
    int32_t maxY = INT32_MIN;
    bool IsEmpty() const { return maxX < minX || maxY < minY; }
};

// An inclusive range of chunk coordinates; empty when last is below first on either axis.
struct TilemapChunkRange
{
    TilemapChunkCoord first;
    TilemapChunkCoord last;
    bool IsEmpty() const { return last.x < first.x || last.y < first.y; }
    uint64_t Count() const { return IsEmpty() ? 0 : uint64_t(int64_t(last.x) - first.x + 1) * uint64_t(int64_t(last.y) - first.y + 1); }
};
TilemapChunkRange ChunkRangeOfCells(const TilemapVisibleCellRect& cells, const Vector3Int& chunkSize);

class TilemapRenderer final : public Renderer
{
    DECLARE_OBJECT_CLASS(TilemapRenderer, Renderer)
public:
    static const int32_t kDefaultChunkEdge = 32;

    TilemapRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TilemapRenderer() override;
    static TilemapRenderer* FromBase(BaseRenderer* renderer);
    static void InitializeClass();
    static void CleanupClass();

    void SmartReset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    // Local bounds from the tilemap's cell block; nothing without a tilemap.
    void UpdateLocalBounds();
    bool IsBatchable() const { return true; }

    // ---- Settings ---------------------------------------------------------------------------------
    const Vector3Int& GetChunkSize() const { return m_ChunkSize; }
    // x and y below 1 are stored as 1: chunking divides by them.
    void SetChunkSize(const Vector3Int& size);
    int32_t GetSortOrder() const { return m_SortOrder; }
    void SetSortOrder(int32_t order);
    uint32_t GetMaxChunkCount() const { return m_MaxChunkCount; }
    void SetMaxChunkCount(uint32_t count) { m_MaxChunkCount = count; }
    uint32_t GetMaxFrameAge() const { return m_MaxFrameAge; }
    void SetMaxFrameAge(uint32_t age) { m_MaxFrameAge = age; }
    int32_t GetMaskInteraction() const { return m_MaskInteraction; }
    // Stores the value and writes "_MaskInteraction"; values outside 0-2 are stored but draw as 0.
    void SetMaskInteraction(int32_t mask);
    void ApplyMaskInteraction();
    void SetDirty();

    // ---- State the chunk passes read ------------------------------------------------------------
    Tilemap* GetTilemap() const { return m_Tilemap; }
    int32_t GetChangeStamp() const { return m_ChangeStamp; }
    uint32_t GetMaterialCRC() const { return m_MaterialCRC; }
    const TilemapVisibleCellRect& GetVisibleCellRect() const { return m_VisibleCells; }
    TilemapChunkTable& GetChunkTable() { return m_Chunks; }
    const TilemapChunkTable& GetChunkTable() const { return m_Chunks; }
    // The chunk of a cell is rebuilt the next time it is seen.
    void InvalidateChunkAtCell(const Vector3Int& cell);
    // Chunks rebuilt and culling jobs run by the last update (tests and benchmarks read them).
    uint32_t GetLastRebuildCount() const { return m_LastRebuildCount; }
    uint32_t GetLastCullJobCount() const { return m_LastCullJobCount; }

    // ---- Per camera (main thread) -----------------------------------------------------------------
    // Culls the chunks against the current camera, reports the visible cells to the tilemap's
    // animation, checks the material and schedules the rebuild of missing and stale chunks.
    void UpdateVisibleChunks();
    // The same for a camera's world-to-clip matrix.
    void UpdateVisibleChunks(const Matrix4x4f& worldToClip);
    // Culling against given planes and camera matrix (UpdateVisibleChunks passes the current
    // camera's): updates the visible cell rectangle.
    void CullChunks(const Matrix4x4f& worldToClip);
    // The entry of the visible-renderer callbacks of renderer type 4.
    static void OnVisibleRenderers(VisibleRendererList* renderers, uint32_t count, const CullingContext&, const CullingParameters&);

    // ---- Render nodes ----------------------------------------------------------------------------
    // The chunk range covered by the visible cell rectangle, and its size (0 when empty).
    TilemapChunkRange GetVisibleChunkRange() const { return ChunkRangeOfCells(m_VisibleCells, m_ChunkSize); }
    uint64_t GetVisibleChunkCount() const { return GetVisibleChunkRange().Count(); }
    // Set while the renderer's surplus materials have been warned about, so that its render-node
    // requests say it once for as long as it has them.
    CauseReportLatch& GetManyMaterialsReport() { return m_ManyMaterialsReport; }

    static void UpdateTransformInfoJob(void* jobData, uint32_t batchIndex, const TransformAccess* transforms, const uint64_t* changedMasks, uint32_t count);

private:
    static void OnTilemapChanged(Object* receiver, int32_t, MessageData& data);
    static void OnTileChanged(Object* receiver, int32_t, MessageData& data);
    static void OnDidAddComponent(Object* receiver, int32_t, MessageData& data);
    static void OnDidRemoveComponent(Object* receiver, int32_t, MessageData& data);
    Tilemap* FindTilemap() const;
    bool GameObjectIsActive() const;
    uint32_t ComputeMaterialCRC() const;
    void SetChangeStamp(int32_t stamp);
    void ScheduleChunkRebuild(const TilemapChunkRange& range, Material* material);

    // Serialized.
    Vector3Int m_ChunkSize;
    uint32_t m_MaxChunkCount;
    uint32_t m_MaxFrameAge;
    int32_t m_SortOrder;
    int32_t m_MaskInteraction;

    // Run time only.
    Tilemap* m_Tilemap;
    TilemapVisibleCellRect m_VisibleCells;
    TilemapChunkTable m_Chunks;
    int32_t m_ChangeStamp;
    uint32_t m_MaterialCRC;
    // The change stamp the last rebuild pass gave its chunks: a change stamped no later than that
    // (in the same rendered frame, or after the frame count went back) makes every chunk stale
    // itself, since comparing stamps would take the chunks for current.
    int32_t m_LastBuildStamp;
    uint32_t m_LastRebuildCount;
    uint32_t m_LastCullJobCount;
    // Some chunk record may still keep a build's fence: the next update forgets the finished ones.
    bool m_BuildFencesHeld;
    CauseReportLatch m_ManyMaterialsReport;
    // Sprites whose meshes are too large for one chunk group, warned about once each.
    dynamic_array<int32_t> m_OversizedSprites;
};

// The rendered frame count of the time manager (0 without one): every stamp and age of the
// renderer is in this unit.
int32_t GetTilemapRenderedFrame();
