/*
 * Keeps a tilemap renderer's chunk meshes in step with its tilemap, settings and material,
 * rebuilding just the chunks a camera sees. For each visible renderer the culling callback runs
 * UpdateVisibleChunks, which culls chunks to a rectangle of cells, looks for stale or missing
 * chunks inside it and schedules build jobs for them. Staleness is a comparison of frame stamps: a
 * chunk needs a build when its buildStamp is below the renderer's m_ChangeStamp. Setters and
 * tilemap messages therefore do no building themselves; they raise the stamp or mark a single
 * chunk, and the next camera update does the work.
 */
#include "Modules/Tilemap/Rendering/TilemapRenderer.h"

#include <cmath>
#include "Modules/Tilemap/Rendering/TilemapChunkBuild.h"
#include "Modules/Tilemap/Rendering/TilemapChunkCulling.h"
#include "Modules/Tilemap/Rendering/TilemapRenderNodes.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Camera/CulledRendererDispatch.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/SpriteMaskStencil.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(TilemapRenderer, {.persistentTypeID = 483693784,
                                         .callbacks = {.initialize = TilemapRenderer::InitializeClass, .cleanup = TilemapRenderer::CleanupClass}})

int32_t GetTilemapRenderedFrame()
{
    // Without a time manager the frame is 0, which still works as a change stamp because an
    // invalidated chunk carries -1.
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetRenderedFrameCount() : 0;
}

// m_LastBuildStamp starts at INT32_MIN, so SetChangeStamp skips its table scan until a first build
// has been scheduled. The bounds stay a zero box until a tilemap supplies real ones.
TilemapRenderer::TilemapRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode, kRendererTilemap), m_ChunkSize(kDefaultChunkEdge, kDefaultChunkEdge, kDefaultChunkEdge), m_MaxChunkCount(16),
      m_MaxFrameAge(16), m_SortOrder(kTilemapSortBottomLeft), m_MaskInteraction(kSpriteMaskNone), m_Tilemap(nullptr), m_ChangeStamp(0),
      m_MaterialCRC(0), m_LastBuildStamp(INT32_MIN), m_LastRebuildCount(0), m_LastCullJobCount(0), m_BuildFencesHeld(false), m_OversizedSprites(kMemTilemap)
{
    SetCastShadows(0);
    SetReceiveShadows(false);
    SetLightProbeUsage(0);
    m_Data.localBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

TilemapRenderer::~TilemapRenderer()
{
    ReleaseCustomProperties();
    m_Chunks.ReleaseAll();
}

// Returns null for a null base or another renderer type. The type tag is checked before the cast
// to Renderer, since the object can be taken for a Renderer only once the tag matches.
TilemapRenderer* TilemapRenderer::FromBase(BaseRenderer* base)
{
    if (base == nullptr || base->GetRendererType() != kRendererTilemap)
        return nullptr;
    Renderer* renderer = static_cast<Renderer*>(base);
    return renderer->Is<TilemapRenderer>() ? static_cast<TilemapRenderer*>(renderer) : nullptr;
}

// ---- Object operations ------------------------------------------------------------------------------

void TilemapRenderer::SmartReset()
{
    // The default 2D material: the render pipeline's or the graphics settings' (none before the
    // settings are loaded, as in tools).
    SetMaterialCount(1);
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    SetMaterial(MaterialReference::FromInstanceID(settings != nullptr ? settings->GetSpritesDefaultMaterial() : 0), 0);
    m_ChunkSize = Vector3Int(kDefaultChunkEdge, kDefaultChunkEdge, kDefaultChunkEdge);
    m_MaxChunkCount = 16;
    m_MaxFrameAge = 16;
    // Stamp 0 is at or below the stamp of a build made so far, so SetChangeStamp marks every live
    // chunk stale; without any build there is nothing to mark.
    SetChangeStamp(0);
    // Must follow SetMaterial: the CRC has to describe the new material, or the next camera update
    // would see a material change that has already been handled.
    m_MaterialCRC = ComputeMaterialCRC();
    m_MaskInteraction = kSpriteMaskNone;
}

// Stored sizes may be zero or negative. Each edge is raised to at least 1, because culling and
// cell lookup refuse to work with an x or y edge below 1.
void TilemapRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    for (int i = 0; i < 3; ++i)
        m_ChunkSize[i] = m_ChunkSize[i] < 1 ? 1 : m_ChunkSize[i];
}

void TilemapRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The tilemap is looked up only while the GameObject is active; an inactive one keeps the
    // pointer it had. The lookup comes before UpdateLocalBounds, which takes its box from
    // m_Tilemap.
    if (GameObjectIsActive())
        m_Tilemap = FindTilemap();
    if (mode & (0x1 | kInstantiateOrCreateFromCodeAwakeFromLoad | kActivateAwakeFromLoad))
        UpdateLocalBounds();
    ApplyMaskInteraction();
}

void TilemapRenderer::MainThreadCleanup()
{
    Super::MainThreadCleanup();
    m_Chunks.ReleaseAll();
}

bool TilemapRenderer::GameObjectIsActive() const
{
    return GetGameObjectPtr() != nullptr && GetGameObject().IsActive();
}

Tilemap* TilemapRenderer::FindTilemap() const
{
    return GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Tilemap>() : nullptr;
}

// With no tilemap the previous bounds are kept rather than cleared.
void TilemapRenderer::UpdateLocalBounds()
{
    if (m_Tilemap == nullptr)
        return;
    m_Data.localBounds = m_Tilemap->GetLocalBounds();
}

// ---- Settings -------------------------------------------------------------------------------------

void TilemapRenderer::SetChunkSize(const Vector3Int& requested)
{
    // Clamping happens before the comparison, so asking for 0 when the edge is already 1 counts as
    // no change and causes no rebuild.
    const Vector3Int size(requested.x < 1 ? 1 : requested.x, requested.y < 1 ? 1 : requested.y, requested.z);
    if (size.x == m_ChunkSize.x && size.y == m_ChunkSize.y && size.z == m_ChunkSize.z)
        return;
    m_ChunkSize = size;
    // A chunk coordinate covers different cells under another size, so every mesh already in the
    // table is out of date.
    SetDirty();
}

void TilemapRenderer::SetSortOrder(int32_t order)
{
    if (order == m_SortOrder)
        return;
    m_SortOrder = order;
    SetDirty();
}

// Makes every chunk stale without scheduling anything. Chunks outside the view stay stale until a
// camera reaches them.
void TilemapRenderer::SetDirty()
{
    SetChangeStamp(GetTilemapRenderedFrame());
}

// Keeps the rule that a chunk is stale exactly when buildStamp < m_ChangeStamp. No chunk's stamp
// exceeds m_LastBuildStamp, so a stamp above that makes all of them stale by comparison alone.
// Otherwise they are set to -1. Example: chunks built with stamp 7 and a second change in frame 7
// give 7 against 7, which would look current; after the reset -1 < 7 forces the rebuild.
void TilemapRenderer::SetChangeStamp(int32_t stamp)
{
    m_ChangeStamp = stamp;
    if (m_LastBuildStamp < m_ChangeStamp)
        return;
    for (uint32_t i = 0; i < m_Chunks.GetBucketCount(); ++i)
        if (TilemapChunkTable::IsLive(m_Chunks.GetBucket(i)))
            m_Chunks.GetBucket(i).chunk->buildStamp = -1;
}

void TilemapRenderer::SetMaskInteraction(int32_t mask)
{
    // The raw value is kept and stored, while the property sheet gets the sanitized one: 5 stays 5
    // in the field but reaches the shader as 0.
    m_MaskInteraction = mask;
    ApplyMaskInteraction();
}

void TilemapRenderer::ApplyMaskInteraction()
{
    static FastPropertyName s_MaskInteraction;
    // The name is cached in a static and asked for again on each call until it is valid, so a call
    // made too early does not disable the property for good.
    if (!s_MaskInteraction.IsValid())
        s_MaskInteraction = FastPropertyName::FromName("_MaskInteraction");
    // Before the shader names exist (tools reading files) there is no sheet to set.
    if (!s_MaskInteraction.IsValid())
        return;
    ShaderPropertySheet& sheet = GetWritableCustomProperties();
    sheet.Reserve(1);
    sheet.SetFloat(s_MaskInteraction, float(SanitizeTilemapMaskInteraction(m_MaskInteraction)), 0);
    // The hash is taken after the value is set, so that it covers the new mask interaction.
    sheet.ComputeHash();
}

// Marks one chunk stale and leaves m_ChangeStamp alone, so the other chunks keep their meshes. A
// chunk missing from the table needs no mark, because UpdateVisibleChunks treats a missing chunk
// as stale.
void TilemapRenderer::InvalidateChunkAtCell(const Vector3Int& cell)
{
    if (m_ChunkSize.x < 1 || m_ChunkSize.y < 1 || m_Chunks.GetLiveCount() == 0)
        return;
    if (TilemapChunk* chunk = m_Chunks.Find(ChunkOf(cell, m_ChunkSize)))
        chunk->buildStamp = -1;
}

// ---- Messages -------------------------------------------------------------------------------------

void TilemapRenderer::OnTilemapChanged(Object* receiver, int32_t, MessageData& data)
{
    TilemapRenderer& self = *static_cast<TilemapRenderer*>(receiver);
    // Bounds and layout changes refresh the box before the update manager is notified. An
    // appearance change leaves the box as it is and only makes the meshes stale.
    if (data.intValue & (kTilemapBoundsChanged | kTilemapLayoutChanged))
    {
        self.UpdateLocalBounds();
        self.NotifyUpdateManager();
        self.SetDirty();
    }
    else if (data.intValue & kTilemapAppearanceChanged)
        self.SetDirty();
}

void TilemapRenderer::OnTileChanged(Object* receiver, int32_t, MessageData& data)
{
    const TilemapTileChange* change = static_cast<const TilemapTileChange*>(data.pointerValue);
    if (change != nullptr)
        static_cast<TilemapRenderer*>(receiver)->InvalidateChunkAtCell(change->cell);
}

// Adds are ignored while the GameObject is inactive; AwakeFromLoad looks the tilemap up once it is
// active.
void TilemapRenderer::OnDidAddComponent(Object* receiver, int32_t, MessageData& data)
{
    TilemapRenderer& self = *static_cast<TilemapRenderer*>(receiver);
    Object* added = static_cast<Object*>(data.pointerValue);
    if (added != nullptr && self.GameObjectIsActive() && added->Is<Tilemap>())
        self.m_Tilemap = static_cast<Tilemap*>(added);
}

void TilemapRenderer::OnDidRemoveComponent(Object* receiver, int32_t, MessageData& data)
{
    TilemapRenderer& self = *static_cast<TilemapRenderer*>(receiver);
    Object* removed = static_cast<Object*>(data.pointerValue);
    // Removal of some other component is ignored. For the tilemap in use, the pointer is dropped
    // so that it cannot dangle, and the old chunks are marked stale so that a tilemap added later,
    // even in the same frame, does not show them.
    if (removed == nullptr || removed != self.m_Tilemap)
        return;
    self.m_Tilemap = nullptr;
    self.SetDirty();
}

// ---- Transform changes ----------------------------------------------------------------------------

void TilemapRenderer::UpdateTransformInfoJob(void* jobData, uint32_t, const TransformAccess* transforms, const uint64_t*, uint32_t count)
{
    UpdateRenderersOfType(kRendererTilemap, *static_cast<RendererUpdateJobData*>(jobData), transforms, count);
}

// ---- Per camera -----------------------------------------------------------------------------------

uint32_t TilemapRenderer::ComputeMaterialCRC() const
{
    if (GetMaterialCount() < 1 || GetMaterial(0).GetInstanceID() == 0)
        return 0;
    const Material* material = PPtr<Material>::FromInstanceID(GetMaterial(0).GetInstanceID());
    return material != nullptr ? material->ComputeCRC() : 0;
}

// Computes m_VisibleCells for one camera. With no tilemap, an unusable chunk size or an empty tile
// block it returns early and the previous rectangle stays in place; a frustum that misses the
// block resets it instead.
void TilemapRenderer::CullChunks(const Matrix4x4f& worldToClip)
{
    m_LastCullJobCount = 0;
    if (m_Tilemap == nullptr || m_ChunkSize.x < 1 || m_ChunkSize.y < 1)
        return;
    Plane planes[6];
    ExtractProjectionPlanes(worldToClip, planes);
    // Planes are packed in fours, so six planes need two packs with two of the eight slots spare;
    // the count 6 is passed along with them.
    PackedPlanes4 packed[2];
    PackPlanes4(planes, 6, packed);
    Matrix4x4f world;
    world.SetIdentity();
    if (Transform* transform = m_Tilemap->GetGameObjectPtr() != nullptr ? m_Tilemap->GetGameObject().QueryComponent<Transform>() : nullptr)
        world = transform->GetLocalToWorldMatrix();
    // Only chunks the frustum can reach are tested: far-apart tiles must not make a camera test
    // every chunk between them.
    TilemapChunkRange range = ChunkRangeOfBlock(*m_Tilemap, m_ChunkSize);
    // A block of no chunk leaves the last rectangle as it was.
    if (range.IsEmpty())
        return;
    TilemapChunkRange reach;
    // When no range can be derived from the frustum, the tilemap's whole block is tested instead.
    if (ChunkRangeOfFrustum(*m_Tilemap, world, worldToClip, m_ChunkSize, reach))
        range = IntersectChunkRanges(range, reach);
    if (range.IsEmpty())
    {
        m_VisibleCells = TilemapVisibleCellRect();
        return;
    }
    // UpdateVisibleChunks reads m_VisibleCells as soon as this function returns, so the rectangle
    // has to be complete by then.
    m_LastCullJobCount = ScheduleChunkCulling(range, m_ChunkSize, packed, 6, *m_Tilemap, world, m_VisibleCells, GetJobWorkerCount());
}

// Uses the camera being rendered at the moment. Without one, nothing is culled or rebuilt and the
// last rectangle stays.
void TilemapRenderer::UpdateVisibleChunks()
{
    m_LastRebuildCount = 0;
    if (m_Tilemap == nullptr)
        return;
    if (Camera* camera = RenderManagerGetCurrentCamera())
        UpdateVisibleChunks(camera->GetWorldToClipMatrix());
}

void TilemapRenderer::UpdateVisibleChunks(const Matrix4x4f& worldToClip)
{
    m_LastRebuildCount = 0;
    if (m_Tilemap == nullptr)
        return;
    // A record keeps no fence once its build is over: a fence outliving the job system that made
    // it names freed memory, and a later rebuild or draw would wait on it.
    if (m_BuildFencesHeld)
        m_BuildFencesHeld = !ForgetFinishedBuilds(m_Chunks);
    CullChunks(worldToClip);
    // Animated tiles advance inside the seen cells; nothing seen is one cell that holds no tile.
    const TilemapVisibleCellRect& r = m_VisibleCells;
    if (r.IsEmpty())
        m_Tilemap->AddAnimationArea(TileCellRect{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN});
    else
        m_Tilemap->AddAnimationArea(TileCellRect{r.minX, r.minY, r.maxX, r.maxY});

    const uint32_t crc = ComputeMaterialCRC();
    const bool materialChanged = crc != m_MaterialCRC;
    // This runs before the empty-range return below. The new CRC is remembered at once, but
    // SetDirty has raised the stamp, so chunks that are out of view now are still rebuilt when
    // they are next seen.
    if (materialChanged)
    {
        m_MaterialCRC = crc;
        SetDirty();
    }
    const TilemapChunkRange range = GetVisibleChunkRange();
    if (range.IsEmpty())
        return;
    bool stale = materialChanged || m_Chunks.GetLiveCount() == 0;
    // The counters are 64-bit because last may be INT32_MAX, where a 32-bit increment would
    // overflow. The scan ends at the first stale chunk, since ScheduleChunkRebuild goes over the
    // whole range again and picks out each one.
    for (int64_t y = range.first.y; y <= range.last.y && !stale; ++y)
        for (int64_t x = range.first.x; x <= range.last.x && !stale; ++x)
        {
            const TilemapChunk* chunk = m_Chunks.Find(TilemapChunkCoord{int32_t(x), int32_t(y)});
            stale = chunk == nullptr || chunk->buildStamp < m_ChangeStamp;
        }
    if (!stale)
        return;
    Material* material = GetMaterialCount() > 0 ? static_cast<Material*>(PPtr<Material>::FromInstanceID(GetMaterial(0).GetInstanceID())) : nullptr;
    ScheduleChunkRebuild(range, material);
}

// Needs a non-null m_Tilemap and a range computed with the current m_ChunkSize. Chunks that are up
// to date are passed over, so a range with one stale chunk yields one record.
void TilemapRenderer::ScheduleChunkRebuild(const TilemapChunkRange& range, Material* material)
{
    if (range.IsEmpty())
        return;
    dynamic_array<ChunkBuildJobData*> records(kMemTempJobAlloc);
    for (int64_t y = range.first.y; y <= range.last.y; ++y)
        for (int64_t x = range.first.x; x <= range.last.x; ++x)
        {
            const TilemapChunkCoord coord{int32_t(x), int32_t(y)};
            // A coordinate the table cannot hold gets no chunk. If a range has nothing else to
            // build, records stays empty and no job is scheduled.
            if (!IsStorableChunkCoord(coord))
                continue;
            TilemapChunk* chunk = m_Chunks.Find(coord);
            if (chunk != nullptr && chunk->buildStamp >= m_ChangeStamp)
                continue;
            if (chunk == nullptr)
            {
                chunk = TOVAN_NEW(TilemapChunk, kMemTilemap)();
                m_Chunks.Insert(coord, chunk);
            }
            // The array holds only pointers. The records are not freed here, because they go on to
            // the build jobs.
            ChunkBuildJobData* record = TOVAN_NEW(ChunkBuildJobData, kMemTempJobAlloc)();
            record->coord = coord;
            record->chunkData = chunk->AcquireDataForRebuild();
            records.push_back(record);
            // The chunk is stamped when its build is scheduled, not when it finishes, so a second
            // camera in the same frame does not schedule it again. A tile changed afterwards sets
            // the stamp back to -1 and gets a further build.
            chunk->buildStamp = m_ChangeStamp;
        }
    m_LastRebuildCount = uint32_t(records.size());
    if (records.empty())
        return;
    // Keeps m_LastBuildStamp at the highest stamp a chunk can carry, which SetChangeStamp relies
    // on to skip its scan.
    m_LastBuildStamp = m_ChangeStamp;
    // The sprite cache resolves every sprite and texture once, here, so the jobs look nothing up.
    TilemapSpriteCache* cache = BuildTilemapSpriteCache(*m_Tilemap, material, m_OversizedSprites);
    // The tilemap's current reader fence is passed in because the next line overwrites it; without
    // that, jobs scheduled earlier that still read the tiles would no longer be tracked.
    const JobFence collect = ScheduleChunkRebuildJobs(*m_Tilemap, m_ChunkSize, m_SortOrder, cache, records, m_Tilemap->GetTileReaderFence());
    m_Tilemap->SetTileReaderFence(collect);
    m_BuildFencesHeld = true;
}

// Entries that are not tilemap renderers come back null from FromBase and are skipped.
void TilemapRenderer::OnVisibleRenderers(VisibleRendererList* renderers, uint32_t count, const CullingContext&, const CullingParameters&)
{
    for (uint32_t i = 0; i < count; ++i)
        if (TilemapRenderer* renderer = FromBase(renderers[i].renderer))
            renderer->UpdateVisibleChunks();
}

// ---- Class registration -----------------------------------------------------------------------------

void TilemapRenderer::InitializeClass()
{
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        updates->RegisterRendererType(kRendererTilemap, &TilemapRenderer::UpdateTransformInfoJob, &RendererUpdateManager::PrepareDefaultJobData,
                                      &RendererUpdateManager::PrepareDefaultSingleJobData, &RendererUpdateManager::FinishDefaultJobData);
    MessageHandler& messages = GetMessageHandler();
    messages.RegisterMessageCallback(GetTypeStatic(), kOnTilemapChanged, &TilemapRenderer::OnTilemapChanged, nullptr);
    messages.RegisterMessageCallback(GetTypeStatic(), kOnTilemapTileChanged, &TilemapRenderer::OnTileChanged, nullptr);
    messages.RegisterMessageCallback(GetTypeStatic(), kOnDidAddComponent, &TilemapRenderer::OnDidAddComponent, nullptr);
    messages.RegisterMessageCallback(GetTypeStatic(), kOnDidRemoveComponent, &TilemapRenderer::OnDidRemoveComponent, nullptr);
    RegisterTilemapRenderNodeCallbacks();
    // A full array refuses the callback and reports it.
    (void)GetGlobalCallbacks().visibleRenderersOfType[kRendererTilemap].Register(&TilemapRenderer::OnVisibleRenderers);
    (void)GetGlobalCallbacks().didInitializeEngineGraphics.Register(&CreateTilemapMaskStencilStates);
}

void TilemapRenderer::CleanupClass()
{
    UnregisterTilemapRenderNodeCallbacks();
    GetGlobalCallbacks().visibleRenderersOfType[kRendererTilemap].Unregister(&TilemapRenderer::OnVisibleRenderers);
    // The callback is removed before the stencil states are cleared, so a later graphics
    // initialization cannot create them again after cleanup.
    GetGlobalCallbacks().didInitializeEngineGraphics.Unregister(&CreateTilemapMaskStencilStates);
    ClearTilemapMaskStencilStates();
}

// ---- Stored form ----------------------------------------------------------------------------------

template<class TransferFunction>
void TilemapRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_ChunkSize, "m_ChunkSize", TransferMetaFlags(0x200000));
    TRANSFER(m_MaxChunkCount);
    TRANSFER(m_MaxFrameAge);
    TRANSFER(m_SortOrder);
    TRANSFER_WITH_FLAGS(m_MaskInteraction, kAlignBytesFlag);
}

IMPLEMENT_TRANSFERS(TilemapRenderer)
