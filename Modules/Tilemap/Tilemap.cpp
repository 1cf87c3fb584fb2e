/*
 * Gives a game object a tile layer that takes its cell layout from a Grid on itself or above it.
 * The grid found is kept and looked up again on loading, when the grid's dimensions change and
 * when the transform's parent changes; layout questions are passed on to it, with fallback values
 * while there is none. Setters for the look of the map follow one order: return if nothing
 * changes, wait for jobs still reading, store, then send a message. Class set-up registers the
 * callbacks that drive the grid look-up, and tile start-up waits for the first Update after
 * loading.
 */
#include "Modules/Tilemap/Tilemap.h"

#include <cmath>
#include "Modules/Grid/Grid.h"
#include "Modules/Tilemap/TileScriptHost.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Settings/TimeManager.h"

IMPLEMENT_OBJECT_CLASS(Tilemap, {.persistentTypeID = 1839735485, .awakeQueueList = kAwakeQueueTilemaps,
                                 .callbacks = {.initialize = Tilemap::InitializeClass, .cleanup = Tilemap::CleanupClass}})

namespace
{
// The tilemaps' system in the hierarchy-change dispatch; -1 while unregistered.
int32_t s_HierarchySystem = -1;
const int32_t kUpdateExecutionOrder = -1;
// Compared with a squared distance, so it stands for anchors 1e-6 apart.
const float kAnchorTolerance = 1e-12f;
const float kOrientationTolerance = 1e-5f;
const float kGapTolerance = 1e-6f;

// Each argument is the image of one tile axis and fills one column. Row and column 3 keep their
// identity values, so the result has no translation.
Matrix4x4f MakeOrientation(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    Matrix4x4f m;
    m.SetIdentity();
    for (int row = 0; row < 3; ++row)
    {
        m.Get(row, 0) = x[row];
        m.Get(row, 1) = y[row];
        m.Get(row, 2) = z[row];
    }
    return m;
}

struct OrientationTable
{
    Matrix4x4f matrices[6];
    OrientationTable()
    {
        matrices[kTileOrientationXY] = MakeOrientation(Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
        matrices[kTileOrientationXZ] = MakeOrientation(Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0));
        matrices[kTileOrientationYX] = MakeOrientation(Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, -1));
        matrices[kTileOrientationYZ] = MakeOrientation(Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0));
        matrices[kTileOrientationZX] = MakeOrientation(Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(0, 1, 0));
        matrices[kTileOrientationZY] = MakeOrientation(Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(-1, 0, 0));
    }
};

// Built on first use and unchanged from then on. InitializeClass calls this so that the table
// exists from start-up.
const OrientationTable& Orientations()
{
    static const OrientationTable s_Table;
    return s_Table;
}

bool MatricesWithin(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance)
{
    // The comparison is written as a negated <= so that a NaN difference counts as too far; with a
    // plain > it would pass as equal.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a.m_Data[i] - b.m_Data[i]) <= tolerance))
            return false;
    return true;
}

Vector3f ToFloats(const Vector3Int& v) { return Vector3f(float(v.x), float(v.y), float(v.z)); }
} // namespace

Tilemap::Tilemap(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_UpdateNode(this)
{
    m_TileOrientationMatrix.SetIdentity();
}

Tilemap::~Tilemap()
{
    // Jobs may still be reading this tilemap's data, so they have to finish before its members are
    // destroyed.
    SyncTileReaders();
}

void Tilemap::SyncTileReaders()
{
    if (!m_ReaderFence.IsEmpty())
        SyncJobFence(m_ReaderFence);
}

const Matrix4x4f& Tilemap::GetFixedOrientationMatrix(int32_t orientation)
{
    // The unsigned cast turns -1 into 4294967295, so one comparison sends negative and too large
    // values alike to entry 0.
    return Orientations().matrices[uint32_t(orientation) < 6u ? orientation : 0];
}

void Tilemap::InitializeClass()
{
    (void)Orientations();
    GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnGridDimensionsChanged, &Tilemap::OnGridDimensionsChanged, nullptr);
    // The handle must be kept: each tilemap passes it to its transform to have parent changes
    // reported, and clean-up needs it to unregister.
    s_HierarchySystem = TransformHierarchyChangeDispatch::Get().RegisterSystem(kHierarchyParentChanged, &Tilemap::OnHierarchyChanged);
}

void Tilemap::CleanupClass()
{
    TransformHierarchyChangeDispatch::Get().UnregisterSystem(s_HierarchySystem);
    // Reset only after unregistering, which needs the old value. With -1, AddToManager and
    // RemoveFromManager leave the transform's interest alone.
    s_HierarchySystem = -1;
}

int32_t Tilemap::GetHierarchyChangeSystem() { return s_HierarchySystem; }

void Tilemap::OnGridDimensionsChanged(Object* receiver, int32_t, MessageData&)
{
    // The callback is registered for this class's type, so the receiver can be cast without a
    // check.
    static_cast<Tilemap*>(receiver)->RefreshGrid();
}

void Tilemap::OnHierarchyChanged(const TransformAccess* transforms, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const TransformAccess& access = transforms[i];
        // Changes arrive as a hierarchy and an index into it. An entry without a hierarchy, a
        // transform, a game object or a tilemap is passed over, and the rest of the batch still
        // runs.
        Transform* transform = access.hierarchy != nullptr ? access.hierarchy->mainThreadTransforms[access.index] : nullptr;
        GameObject* go = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (Tilemap* tilemap = go != nullptr ? go->QueryComponent<Tilemap>() : nullptr)
            tilemap->RefreshGrid();
    }
}

// ---- Lifecycle ----------------------------------------------------------------------------------

void Tilemap::Reset()
{
    Super::Reset();
    // Only run-time state is dropped here; the default settings are given in SmartReset.
    m_NeedsStartUp = false;
    m_AnimationSpriteArray.clear_dealloc();
    // The index describes the array just emptied, so the two must be reset together or it could
    // answer with entries that are gone.
    m_AnimationSpriteIndex.Invalidate();
    m_AnimationAreas.clear_dealloc();
}

void Tilemap::SmartReset()
{
    Super::SmartReset();
    // The fields are assigned directly, so none of these lines sends a message or waits for jobs
    // by itself.
    m_TileAnchor = Vector3f(0.5f, 0.5f, 0.0f);
    m_TileOrientation = kTileOrientationXY;
    m_AnimationFrameRate = 1.0f;
    m_Color = ColorRGBAf(1, 1, 1, 1);
    m_TileOrientationMatrix.SetIdentity();
    // This comes last because it announces itself even on an empty map, when the defaults above
    // are already in place.
    ClearAllTiles();
}

void Tilemap::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Loaded records may name entries that do not exist, so the repair must come before anything
    // that walks the tiles or their animations.
    RepairLoadedStore();
    if ((mode & (1 | 4 | 8)) != 0)
    {
        if (GetGameObjectPtr() != nullptr)
            m_Grid = FindGrid();
        // Start-up is only requested here; the next Update carries it out.
        m_NeedsStartUp = true;
        if (IsWorldPlaying())
        {
            m_AnimationSpriteArray.clear_dealloc();
            m_AnimationSpriteIndex.Invalidate();
            // The clock is only read for records that need it.
            const double now = m_AnimatedTiles.empty() ? 0.0 : GetTimeManager().GetCurTime();
            for (auto& [cell, animation] : m_AnimatedTiles)
            {
                // Playback starts afresh: the record's time goes back to its own offset, and -1 is
                // no valid frame index.
                animation.m_LastUpdateTime = now;
                animation.m_CurrentFrame = -1;
                animation.m_AnimationTime = animation.m_AnimationTimeOffset;
            }
        }
    }
    if (mode == kDefaultAwakeFromLoad || (mode & 0x10) != 0)
        SendTilemapChanged(kTilemapAppearanceChanged);
}

void Tilemap::Update()
{
    // Start-up runs before the animation step, so an Update that does both works on cells already
    // started.
    if (m_NeedsStartUp)
    {
        StartUpAllTiles();
        m_NeedsStartUp = false;
    }
    if (!m_AnimationAreas.empty())
        UpdateAnimatedTiles();
    // Areas last for one Update, whether or not any were used, so an area that should keep
    // animating must be added again each frame.
    m_AnimationAreas.clear_dealloc();
}

void Tilemap::AddToManager()
{
    GetUpdateBehaviourManager()->AddBehaviour(m_UpdateNode, kUpdateExecutionOrder);
    // Without this interest OnHierarchyChanged would not hear of the tilemap being moved under
    // another parent, and m_Grid would stay on the old one.
    if (Transform* transform = GetTransformPtr(); transform != nullptr && s_HierarchySystem >= 0)
        transform->SetHierarchySystemInterested(s_HierarchySystem, true);
}

void Tilemap::RemoveFromManager()
{
    // Undoes AddToManager in reverse order; the interest must go while the handle is still
    // registered.
    if (Transform* transform = GetTransformPtr(); transform != nullptr && s_HierarchySystem >= 0)
        transform->SetHierarchySystemInterested(s_HierarchySystem, false);
    GetUpdateBehaviourManager()->RemoveBehaviour(m_UpdateNode);
}

// ---- Grid attachment ----------------------------------------------------------------------------

Grid* Tilemap::FindGrid() const
{
    GameObject* go = GetGameObjectPtr();
    while (go != nullptr)
    {
        Grid* grid = static_cast<Grid*>(::GetComponentInParent(*go, Grid::GetTypeStatic()));
        if (grid == nullptr)
            return nullptr;
        // A grid that is disabled or not active in the manager does not count, and the search goes
        // on above it.
        if (grid->GetEnabled() && grid->IsAddedToManager())
            return grid;
        // The search resumes at the parent of the grid's object, because starting from the object
        // itself would find the same grid again. With a disabled grid nearest and an enabled one
        // above it, the upper one is returned.
        GameObject* gridObject = grid->GetGameObjectPtr();
        Transform* transform = gridObject != nullptr ? gridObject->QueryComponent<Transform>() : nullptr;
        Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        go = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    }
    return nullptr;
}

void Tilemap::RefreshGrid()
{
    m_Grid = FindGrid();
    // Sent even when the same grid is found again, since a change of that grid's dimensions also
    // arrives here.
    SendTilemapChanged(kTilemapLayoutChanged);
}

Grid* Tilemap::GetGrid() const { return m_Grid.Get(); }

InstanceID Tilemap::GetLayoutGrid() const
{
    Grid* grid = GetGrid();
    return grid != nullptr ? grid->GetInstanceID() : 0;
}

Transform* Tilemap::GetTransformPtr() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<Transform>() : nullptr;
}

// ---- Layout forwarding --------------------------------------------------------------------------

Vector3f Tilemap::GetCellSize() const { Grid* g = GetGrid(); return g ? g->GetCellSize() : Vector3f(1, 1, 1); }
Vector3f Tilemap::GetCellGap() const { Grid* g = GetGrid(); return g ? g->GetCellGap() : Vector3f(); }
int32_t Tilemap::GetCellLayout() const { Grid* g = GetGrid(); return g ? g->GetCellLayout() : 0; }
int32_t Tilemap::GetCellSwizzle() const { Grid* g = GetGrid(); return g ? g->GetCellSwizzle() : 0; }
// Without a grid the answer is one default value whatever the cell, so it does not follow from the
// (1, 1, 1) that GetCellSize then reports.
Vector3f Tilemap::CellToLocal(const Vector3Int& cell) const { Grid* g = GetGrid(); return g ? g->CellToLocal(cell) : Vector3f(); }
Vector3Int Tilemap::LocalToCell(const Vector3f& local) const { Grid* g = GetGrid(); return g ? g->LocalToCell(local) : Vector3Int(); }
Vector3f Tilemap::CellToLocalInterpolated(const Vector3f& cell) const { Grid* g = GetGrid(); return g ? g->CellToLocalInterpolated(cell) : Vector3f(); }
Vector3f Tilemap::LocalToCellInterpolated(const Vector3f& local) const { Grid* g = GetGrid(); return g ? g->LocalToCellInterpolated(local) : Vector3f(); }
AABB Tilemap::GetBoundsLocal(const Vector3Int& cell) const { Grid* g = GetGrid(); return g ? g->GetBoundsLocal(cell) : AABB(); }
AABB Tilemap::GetBoundsLocal(const Vector3f& origin, const Vector3f& size) const { Grid* g = GetGrid(); return g ? g->GetBoundsLocal(origin, size) : AABB(); }
int32_t Tilemap::GetLayoutCellVertexCount() const { Grid* g = GetGrid(); return g ? g->GetLayoutCellVertexCount() : 0; }
// Null without a grid, in step with a vertex count of 0, so a loop over the count does not touch
// the pointer.
const Vector4f* Tilemap::GetLayoutCellVertices() const { Grid* g = GetGrid(); return g ? g->GetLayoutCellVertices() : nullptr; }
Vector3f Tilemap::GetLayoutCellCenter() const { Grid* g = GetGrid(); return g ? g->GetLayoutCellCenter() : Vector3f(); }

// Positions are in the tilemap's own transform space, with the grid's layout.
Vector3f Tilemap::LocalToWorld(const Vector3f& local) const
{
    Transform* transform = GetTransformPtr();
    return transform != nullptr ? transform->TransformPoint(local) : local;
}

Vector3f Tilemap::WorldToLocal(const Vector3f& world) const
{
    Transform* transform = GetTransformPtr();
    return transform != nullptr ? transform->InverseTransformPoint(world) : world;
}

Vector3f Tilemap::CellToWorld(const Vector3Int& cell) const { return LocalToWorld(CellToLocal(cell)); }
// The exact reverse order of CellToWorld: the transform is undone first, then the grid's layout.
Vector3Int Tilemap::WorldToCell(const Vector3f& world) const { return LocalToCell(WorldToLocal(world)); }

void Tilemap::SetCellSize(const Vector3f& size)
{
    // The size is kept by the grid, so setting it here changes it for whatever else uses that
    // grid. Without one the value is dropped with a warning.
    if (Grid* grid = GetGrid())
        grid->SetCellSize(size);
    else
        WarningStringObject("SetCellSize failed on Tilemap as it is not attached to a Grid.", GetInstanceID());
}

void Tilemap::SetCellGap(const Vector3f& gap)
{
    if (Grid* grid = GetGrid())
        grid->SetCellGap(gap);
    else
        WarningStringObject("SetCellGap failed on Tilemap as it is not attached to a Grid.", GetInstanceID());
}

void Tilemap::SetCellLayout(int32_t layout)
{
    if (Grid* grid = GetGrid())
        grid->SetCellLayout(layout);
    else
        WarningStringObject("SetCellLayout failed on Tilemap as it is not attached to a Grid.", GetInstanceID());
}

void Tilemap::SetCellSwizzle(int32_t swizzle)
{
    if (Grid* grid = GetGrid())
        grid->SetCellSwizzle(swizzle);
    else
        WarningStringObject("SetCellSwizzle failed on Tilemap as it is not attached to a Grid.", GetInstanceID());
}

// ---- Map-wide settings ----------------------------------------------------------------------

void Tilemap::SetColor(const ColorRGBAf& color)
{
    if (color == m_Color)
        return;
    // The wait has to come before the write, as running jobs may be reading the old colour.
    SyncTileReaders();
    m_Color = color;
    SendTilemapChanged(kTilemapAppearanceChanged);
}

void Tilemap::SetOrigin(const Vector3Int& origin)
{
    if (origin == m_Origin)
        return;
    m_Origin = origin;
    SendTilemapChanged(kTilemapBoundsChanged);
}

void Tilemap::SetSize(const Vector3Int& size)
{
    if (size == m_Size)
        return;
    m_Size = size;
    SendTilemapChanged(kTilemapBoundsChanged);
}

void Tilemap::SetTileAnchor(const Vector3f& anchor)
{
    // Moving x by 5e-7 gives a squared distance of 2.5e-13, which is ignored without a message;
    // 2e-6 gives 4e-12 and is stored.
    if (SqrMagnitude(anchor - m_TileAnchor) <= kAnchorTolerance)
        return;
    SyncTileReaders();
    m_TileAnchor = anchor;
    SendTilemapChanged(kTilemapLayoutAndAppearanceChanged);
}

void Tilemap::SetOrientation(int32_t orientation)
{
    if (orientation == m_TileOrientation)
        return;
    SyncTileReaders();
    m_TileOrientation = orientation;
    SendTilemapChanged(kTilemapLayoutAndAppearanceChanged);
}

void Tilemap::SetOrientationMatrix(const Matrix4x4f& matrix)
{
    // All sixteen elements must be within 1e-5 of the stored ones for the call to be ignored.
    if (MatricesWithin(matrix, m_TileOrientationMatrix, kOrientationTolerance))
        return;
    SyncTileReaders();
    m_TileOrientationMatrix = matrix;
    // Under a fixed orientation the new matrix is stored silently, as it alters nothing shown;
    // switching to the custom orientation later sends the message.
    if (m_TileOrientation == kTileOrientationCustom)
        SendTilemapChanged(kTilemapLayoutAndAppearanceChanged);
}

const Matrix4x4f& Tilemap::GetOrientationMatrix() const
{
    // Outside 0 to 5 the map's own matrix is returned. A value of -1 therefore differs from
    // GetFixedOrientationMatrix, which falls back to entry 0.
    if (uint32_t(m_TileOrientation) < 6u)
        return GetFixedOrientationMatrix(m_TileOrientation);
    return m_TileOrientationMatrix;
}

// Origin and size are in cells; the grid turns them into local units, and without one the result
// is a default box.
AABB Tilemap::GetLocalBounds() const { return GetBoundsLocal(ToFloats(m_Origin), ToFloats(m_Size)); }

Vector3f Tilemap::GetCellBlockLocalSize(const Vector3Int& size) const
{
    // m_Extent is half the box's size, so it is doubled. Only the size is asked for, so a default
    // origin will do.
    return GetBoundsLocal(Vector3f(), ToFloats(size)).m_Extent * 2.0f;
}

Vector3f Tilemap::GetTileAnchorInCells() const
{
    Grid* grid = GetGrid();
    if (grid == nullptr)
        return m_TileAnchor;
    const Vector3f s = grid->GetCellSize();
    const Vector3f g = grid->GetCellGap();
    Vector3f result;
    for (int i = 0; i < 3; ++i)
    {
        const float pitch = s[i] + g[i];
        // Rescales the anchor from a share of the cell to a share of the cell plus its gap. With
        // size 1, gap 0.25 and anchor 0.5 the result is 0.5 * 1 / 1.25 = 0.4. A gap of -1 would
        // make the pitch 0, so the anchor is then kept as it is.
        result[i] = std::fabs(pitch) < kGapTolerance ? m_TileAnchor[i] : m_TileAnchor[i] * s[i] / pitch;
    }
    return result;
}

// ---- Messages -------------------------------------------------------------------------------

void Tilemap::SendTilemapChanged(int32_t kind)
{
    MessageData data(kOnTilemapChanged.parameterType, kind);
    SendMessageAny(kOnTilemapChanged, data);
}

void Tilemap::SendTilePreChange(const Vector3Int& cell, uint32_t mask)
{
    // Waiting here covers the edit that follows, so code that changes a cell must send this
    // message before touching the store.
    SyncTileReaders();
    TilemapTileChange change{cell, mask};
    // The message carries a pointer to a local, valid only until this function returns; a receiver
    // that needs the change later must copy it.
    MessageData data(kOnTilemapTilePreChange.parameterType, &change);
    SendMessageAny(kOnTilemapTilePreChange, data);
}

void Tilemap::SendTileChanged(const Vector3Int& cell, uint32_t mask)
{
    // No wait for readers here: the edit is already made, and the waiting was done before it.
    TilemapTileChange change{cell, mask};
    MessageData data(kOnTilemapTileChanged.parameterType, &change);
    SendMessageAny(kOnTilemapTileChanged, data);
}
