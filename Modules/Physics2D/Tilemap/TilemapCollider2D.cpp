/*
 * Turns the tiles of a tilemap into 2D collision, either as the collider's own fixtures or as
 * outlines handed to a composite. Tilemap messages either ask for a full rebuild or queue records
 * for single cells, and LateUpdate acts on them once per frame. Full builds walk every tile, while
 * queued records touch only their own cells when the collider has fixtures. The map from cells to
 * shape indices has to be kept in step with each insertion and removal of shapes, and it stays
 * empty while a composite is used. Destroying the shapes drops both the map and the queue.
 */
#include "Modules/Physics2D/Tilemap/TilemapCollider2D.h"

#include "External/Physics2DKit/Body.h"
#include "Modules/Physics2D/ClipperBridge.h"
#include "Modules/Physics2D/CompositeCollider2D.h"
#include "Modules/Physics2D/CompositeGeometry2D.h"
#include "Modules/Physics2D/Physics2DManager.h"
#include "Modules/Physics2D/PolygonShapes2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(TilemapCollider2D, {.persistentTypeID = 19719996, .awakeQueueList = kAwakeQueueColliders2D, .callbacks = {.initialize = TilemapCollider2D::InitializeClass}})

using namespace Physics2DKit;

namespace
{
const int32_t kLateUpdateOrder = -1;
// Outline points farther than 1e6 from the body's origin leave the broad phase's precision.
const float kMaxTilePointSquared = 1e12f;
// The least number of records kept while they cannot be applied.
const size_t kMinPendingBound = 1024;

// The cast is unchecked; it holds because the callbacks are registered for this type only.
TilemapCollider2D& TilemapColliderOf(Object* receiver) { return *static_cast<TilemapCollider2D*>(receiver); }

void OnTilemapChangedMessage(Object* receiver, int32_t, MessageData& data) { TilemapColliderOf(receiver).OnTilemapChanged(data.intValue); }

// Arrives while the tilemap still stores the old tile, so the removal record can describe the
// shape that is about to go.
void OnTilePreChangeMessage(Object* receiver, int32_t, MessageData& data)
{
    if (const TilemapTileChange* change = data.GetPointer<TilemapTileChange>())
        TilemapColliderOf(receiver).OnTileChange(*change, TilemapCollider2D::kRemoveShape);
}

// Arrives once the new tile is stored, so the record made from it describes the shape to build.
void OnTileChangedMessage(Object* receiver, int32_t, MessageData& data)
{
    if (const TilemapTileChange* change = data.GetPointer<TilemapTileChange>())
        TilemapColliderOf(receiver).OnTileChange(*change, TilemapCollider2D::kAddShape);
}

void OnDidAddComponentMessage(Object* receiver, int32_t, MessageData& data) { TilemapColliderOf(receiver).OnDidAddComponent(data.GetPointer<Component>()); }
void OnDidRemoveComponentMessage(Object* receiver, int32_t, MessageData& data) { TilemapColliderOf(receiver).OnDidRemoveComponent(data.GetPointer<Component>()); }

// Compares everything but the kind, so that a removal can be matched with the addition it undoes.
// Matrices match within a tolerance.
bool SameShape(const TilemapCollider2D::TileChangeRecord& r, InstanceID sprite, const Matrix4x4f& matrix, const Vector3Int& cell, int32_t type)
{
    return r.sprite == sprite && CompareApproximatelyMatrix(r.matrix, matrix, TilemapCollider2D::kTileMatrixTolerance) && r.cell == cell && r.colliderType == type;
}
} // namespace

// Runs as the class's initialize callback. These registrations are the only way tile edits and
// component changes reach the handlers above.
void TilemapCollider2D::InitializeClass()
{
    MessageHandler& messages = GetMessageHandler();
    messages.RegisterMessageCallback(GetTypeStatic(), kOnTilemapChanged, &OnTilemapChangedMessage, nullptr);
    messages.RegisterMessageCallback(GetTypeStatic(), kOnTilemapTilePreChange, &OnTilePreChangeMessage, nullptr);
    messages.RegisterMessageCallback(GetTypeStatic(), kOnTilemapTileChanged, &OnTileChangedMessage, nullptr);
    messages.RegisterMessageCallback(GetTypeStatic(), kOnDidAddComponent, &OnDidAddComponentMessage, nullptr);
    messages.RegisterMessageCallback(GetTypeStatic(), kOnDidRemoveComponent, &OnDidRemoveComponentMessage, nullptr);
}

TilemapCollider2D::TilemapCollider2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_PendingTileChanges(kMemDynamicArray), m_LateUpdateNode(this)
{
}

TilemapCollider2D::~TilemapCollider2D() = default;

// Both members describe the present fixtures, so they become stale together. Traced outlines
// depend on sprites rather than fixtures and are left alone here.
void TilemapCollider2D::ClearRuntimeState()
{
    m_PendingTileChanges.clear_dealloc();
    m_CellFixtureRanges.clear();
}

// Also forgets the traced outlines, so the next build traces its sprites anew.
void TilemapCollider2D::Reset()
{
    Super::Reset();
    ClearRuntimeState();
    m_GeneratedOutlines.clear();
}

void TilemapCollider2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // The tilemap is looked up before the base class wakes: should shapes be created there, IsLive
    // would otherwise fail and the collider would stay empty.
    GameObject* go = GetGameObjectPtr();
    if (go && go->IsActive())
        m_Tilemap = go->QueryComponent<Tilemap>();
    Super::AwakeFromLoad(mode);
}

void TilemapCollider2D::AddToManager()
{
    Super::AddToManager();
    if (BehaviourManager* late = GetLateUpdateBehaviourManager())
        late->AddBehaviour(m_LateUpdateNode, kLateUpdateOrder);
}

// Mirrors AddToManager in reverse, leaving the late update list before the base class lets go.
void TilemapCollider2D::RemoveFromManager()
{
    if (BehaviourManager* late = GetLateUpdateBehaviourManager())
        late->RemoveBehaviour(m_LateUpdateNode);
    Super::RemoveFromManager();
}

// Ranges and queued records refer to the shapes just destroyed. Dropping them here lets a full
// rebuild start without edits that it would already include.
void TilemapCollider2D::DestroyShapes(ColliderDestroyMode2D mode, bool contactCallbacks)
{
    Super::DestroyShapes(mode, contactCallbacks);
    ClearRuntimeState();
}

bool TilemapCollider2D::IsLive() const
{
    GameObject* go = GetGameObjectPtr();
    return m_Tilemap && go && go->IsActive();
}

bool TilemapCollider2D::CreateShapes(ShapeList2D& shapes, const Matrix4x4f& m)
{
    // Cleared even when the build then fails, so no range can outlive the shapes it named.
    m_CellFixtureRanges.clear();
    if (!IsLive())
        return false;
    // A copy: a tile's sprite may be loaded while its outline is built.
    const Tilemap::TileMap tiles = m_Tilemap->GetTiles();
    TileOutlinePaths paths(kMemTempAlloc);
    for (const auto& [cell, tile] : tiles)
    {
        paths.clear();
        if (!BuildStoredTilePaths(cell, tile, paths))
            continue;
        // Shapes are appended tile by tile, so a tile's range is whatever the list grew by: with 5
        // shapes already there, a tile giving 2 gets 5 to 6. This relies on fixtures being
        // numbered in the list's order.
        const int32_t before = int32_t(shapes.size());
        // The status is fresh for each tile and not read afterwards: a tile that yields no shape
        // is skipped and the others are still built.
        int32_t status = kColliderNoError;
        CreatePolygonShapesFromPaths(shapes, paths, m, m_Offset, status, kTilePathWeldDistance);
        // Ranges are indices into the collider's own fixtures, so none are kept when a composite
        // takes the shapes.
        if (!GetUsedByComposite() && int32_t(shapes.size()) > before)
            m_CellFixtureRanges[cell] = CellFixtureRange{before, int32_t(shapes.size()) - 1};
    }
    return !shapes.empty();
}

// Both composite routes convert here, so the same point limit keeps an outline that is scaled too
// far out from entering the union.
void TilemapCollider2D::ConvertTilePaths(const TileOutlinePaths& paths, IntPaths& out, const Matrix4x4f& m) const
{
    FloatPathsToClipperPaths(paths, out, m, m_Offset, kMaxTilePointSquared);
}

bool TilemapCollider2D::GetCompositePaths(IntPaths& paths, const Matrix4x4f& m)
{
    if (!IsLive())
        return false;
    // Collects the outlines of all tiles in one list before uniting them. The results of the
    // single builds can be ignored, because a tile that fails appends nothing.
    const Tilemap::TileMap tiles = m_Tilemap->GetTiles();
    TileOutlinePaths outlines(kMemTempAlloc);
    for (const auto& [cell, tile] : tiles)
        BuildStoredTilePaths(cell, tile, outlines);
    IntPaths converted(kMemTempAlloc);
    ConvertTilePaths(outlines, converted, m);
    // One union over everything removes the edges shared by neighbours: three unit cells in a row
    // become a rectangle with four corners.
    ClipperUnion(&converted, nullptr, kClipperFillNonZero, paths);
    return !paths.empty();
}

void TilemapCollider2D::OnTilemapChanged(int32_t kind)
{
    if ((uint32_t(kind) & kTileColliderChangeMask) == 0)
        return;
    // A full rebuild reads every stored tile, so records for single cells no longer add anything.
    m_PendingTileChanges.clear_dealloc();
    m_FullRebuildPending = true;
}

void TilemapCollider2D::OnTileChange(const TilemapTileChange& change, TileChangeKind kind)
{
    // A mask with its sign bit set is turned away, as is one without a collider change, such as a
    // new colour.
    if (!IsLive() || int32_t(change.mask) < 0 || (change.mask & kTileColliderChangeMask) == 0)
        return;
    // Must run before the new shape is recorded, because records are applied in order and the
    // removal has to come first.
    if (kind == kAddShape)
        DropShapesBeforeChange(change.cell);
    RecordTileChange(change.cell, kind);
}

void TilemapCollider2D::DropShapesBeforeChange(const Vector3Int& cell)
{
    // The store announces a change of a cell it never initialised (one without a sprite) without
    // a pre-change, so nothing would take the cell's old shapes away: its new tile may have no
    // collider at all, or one the old shapes do not match. A cell whose pre-change was recorded
    // just before needs nothing more.
    if (!m_PendingTileChanges.empty())
    {
        // Only the newest record needs a look: a pre-change that was recorded comes directly
        // before its change.
        const TileChangeRecord& last = m_PendingTileChanges.back();
        if (last.kind == kRemoveShape && last.cell == cell)
            return;
    }
    // Fixtures are known per cell; a composite's outline is not, and any removal rebuilds it
    // from every tile.
    if (!GetUsedByComposite() && m_CellFixtureRanges.find(cell) == m_CellFixtureRanges.end())
        return;
    // Only the cell is read when the record is applied: no tile of it is needed.
    TileChangeRecord drop{kRemoveShape, 0, Matrix4x4f(), cell, kTileColliderNone};
    // SameShape reads the matrix before the type, so it needs defined values. It can never match
    // this record, since RecordTileChange turns away tiles of type None before comparing.
    drop.matrix.SetIdentity();
    AppendTileChange(drop);
}

// Records the tile as the tilemap stores it at this moment, which is why the same code serves the
// old tile before a change and the new one after it. A tile that could not give a shape leaves no
// record.
void TilemapCollider2D::RecordTileChange(const Vector3Int& cell, TileChangeKind kind)
{
    const Tile* tile = m_Tilemap ? m_Tilemap->FindTile(cell) : nullptr;
    if (!tile || tile->m_ColliderType == kTileColliderNone)
        return;
    // Stays 0 for grid tiles, so two grid tiles that differ only in their sprite count as the same
    // shape.
    InstanceID sprite = 0;
    if (tile->m_ColliderType == kTileColliderSprite)
    {
        const TileSpriteArray& sprites = m_Tilemap->GetTileSpriteArray();
        if (tile->m_TileSpriteIndex == kNoTileIndex || tile->m_TileSpriteIndex >= sprites.size())
            return;
        sprite = sprites[tile->m_TileSpriteIndex].m_Data.id;
        if (sprite == 0 || !DereferenceInstanceID(sprite))
            return;
    }
    const TileMatrixArray& matrices = m_Tilemap->GetTileMatrixArray();
    if (tile->m_TileMatrixIndex == kNoTileIndex || tile->m_TileMatrixIndex >= matrices.size())
        return;
    const Matrix4x4f& matrix = matrices[tile->m_TileMatrixIndex].m_Data;
    // Compares with the newest record only, so folding never changes the order of edits. Setting
    // a, b and a again within one frame ends as "remove a, add a": the addition of b is popped by
    // its own removal.
    if (!m_PendingTileChanges.empty())
    {
        const TileChangeRecord& last = m_PendingTileChanges.back();
        if (SameShape(last, sprite, matrix, cell, tile->m_ColliderType))
        {
            if (last.kind == kind)
                return;
            if (kind == kRemoveShape)
            {
                // Added and taken away again before it was ever built.
                m_PendingTileChanges.pop_back();
                return;
            }
        }
    }
    AppendTileChange(TileChangeRecord{kind, sprite, matrix, cell, tile->m_ColliderType});
}

void TilemapCollider2D::AppendTileChange(const TileChangeRecord& record)
{
    // Records that cannot be applied (used by a composite that is not there) are kept only up
    // to about one per tile; past that one full rebuild replaces them.
    if (GetUsedByComposite() && !GetComposite())
    {
        // With 100 tiles the bound is 1024, with 5000 tiles it is 5000.
        const size_t bound = m_Tilemap->GetTileCount() > kMinPendingBound ? m_Tilemap->GetTileCount() : kMinPendingBound;
        if (m_PendingTileChanges.size() >= bound)
        {
            m_PendingTileChanges.clear_dealloc();
            // The record that hit the bound is dropped too, since the rebuild will read its cell
            // from the tilemap.
            m_FullRebuildPending = true;
            return;
        }
    }
    // Capacity grows 1, 2, 4, 8 and so on. The first step is separate because doubling zero would
    // never make room.
    if (m_PendingTileChanges.size() == m_PendingTileChanges.capacity())
        m_PendingTileChanges.reserve(m_PendingTileChanges.empty() ? 1 : m_PendingTileChanges.capacity() * 2);
    m_PendingTileChanges.push_back(record);
}

void TilemapCollider2D::LateUpdate()
{
    if (m_FullRebuildPending)
    {
        // Cleared before the rebuild, so a request raised while it runs is kept for the next
        // frame.
        m_FullRebuildPending = false;
        RecreateShapes(nullptr);
        return;
    }
    ApplyPendingTileChanges();
}

void TilemapCollider2D::ApplyPendingTileChanges()
{
    if (m_PendingTileChanges.empty() || !IsLive())
        return;
    if (GetUsedByComposite())
    {
        // Returns without clearing, so the records wait until a composite appears or the bound
        // turns them into a full rebuild.
        if (!GetComposite())
            return;
        ApplyToComposite();
    }
    else
        ApplyToFixtures();
    m_PendingTileChanges.clear_dealloc();
}

void TilemapCollider2D::ApplyToComposite()
{
    CompositeCollider2D& composite = *GetComposite();
    b2Body* body = nullptr;
    Rigidbody2D* rigidbody = nullptr;
    Matrix4x4f m;
    GetBodyAndMatrix(nullptr, body, m, rigidbody);
    IntPaths merged(kMemTempAlloc);
    bool removes = false;
    // One removal anywhere in the queue is enough to unite the whole outline again.
    for (const TileChangeRecord& record : m_PendingTileChanges)
        removes = removes || record.kind == kRemoveShape;
    if (removes)
    {
        // Subtracting a tile's outline would also open a hole under any other tile that covers
        // the same area: the outline is united again from every tile instead.
        GetCompositePaths(merged, m);
        composite.SetColliderPaths(*this, merged);
        return;
    }
    if (const CompositeCollider2D::SubCollider* entry = composite.FindCollider(*this))
        merged = entry->m_ColliderPaths;
    TileOutlinePaths paths(kMemTempAlloc);
    IntPaths converted(kMemTempAlloc);
    for (const TileChangeRecord& record : m_PendingTileChanges)
    {
        paths.clear();
        if (!BuildTilePaths(paths, record.cell, record.sprite, record.matrix, record.colliderType))
            continue;
        converted.clear();
        ConvertTilePaths(paths, converted, m);
        IntPaths united(kMemTempAlloc);
        ClipperUnion(merged.empty() ? nullptr : &merged, &converted, kClipperFillNonZero, united);
        merged = std::move(united);
    }
    composite.SetColliderPaths(*this, merged);
}

void TilemapCollider2D::ApplyToFixtures()
{
    Rigidbody2D* rigidbody = GetAttachedRigidbody(true);
    // Without a rigidbody that has a body, the ground body is the one whose mass data is refreshed
    // below.
    b2Body* body = rigidbody && rigidbody->GetBody() ? rigidbody->GetBody() : GetPhysics2DManager()->GetGroundBody();
    TileOutlinePaths paths(kMemTempAlloc);
    for (const TileChangeRecord& record : m_PendingTileChanges)
    {
        auto found = m_CellFixtureRanges.find(record.cell);
        // The cell's present fixtures go for either kind of record, so an addition replaces them
        // and a cell never holds two sets.
        if (found != m_CellFixtureRanges.end())
        {
            // A copy, since the map entry is erased below while the range is still needed.
            const CellFixtureRange range = found->second;
            const int32_t removed = range.last - range.first + 1;
            // Every range behind the removed one closes the gap: taking out 4 to 5 turns a cell at
            // 6 to 6 into 4 to 4. Skipping this would make later edits remove another cell's
            // fixtures.
            for (auto& [cell, other] : m_CellFixtureRanges)
                if (other.first > range.last)
                {
                    other.first -= removed;
                    other.last -= removed;
                }
            RemoveShapes(range.first, range.last, false);
            m_CellFixtureRanges.erase(found);
        }
        if (record.kind != kAddShape)
            continue;
        paths.clear();
        if (!BuildTilePaths(paths, record.cell, record.sprite, record.matrix, record.colliderType))
            continue;
        ShapeList2D shapes(kMemTempAlloc);
        int32_t status = kColliderNoError;
        if (CreatePolygonShapesFromPaths(shapes, paths, GetCreationMatrix(), m_Offset, status, kTilePathWeldDistance))
        {
            AddShapes(shapes, false);
            // AddShapes puts the new fixtures at the end, so the range covers the last ones: one
            // shape added to 99 gives 99 to 99.
            m_CellFixtureRanges[record.cell] = CellFixtureRange{GetShapeCount() - int32_t(shapes.size()), GetShapeCount() - 1};
        }
        // Runs whether or not any shape was created, so the temporary shapes are released on both
        // paths.
        FreeShapes(shapes);
    }
    // Done once after all records, since the mass depends only on the fixtures left at the end.
    if (body)
        body->ResetMassData();
}

// Catches a Tilemap added after this collider. On an inactive object the pointer is left alone,
// and AwakeFromLoad looks it up once the object is active.
void TilemapCollider2D::OnDidAddComponent(Component* component)
{
    Collider2D::OnDidAddComponent(component);
    GameObject* go = GetGameObjectPtr();
    if (component && component->Is<Tilemap>() && go && go->IsActive())
        m_Tilemap = static_cast<Tilemap*>(component);
}

void TilemapCollider2D::OnDidRemoveComponent(Component* component)
{
    Collider2D::OnDidRemoveComponent(component);
    // Other components, including a different Tilemap, leave the collider as it is.
    if (!component || component != m_Tilemap)
        return;
    // Cleared before Reset, so that IsLive already answers false and nothing reaches for the
    // departing tilemap.
    m_Tilemap = nullptr;
    Reset();
}

// Adds no fields of its own: the queue, the cell ranges and the traced outlines are runtime state
// that is built again from the tilemap.
template<class TransferFunction>
void TilemapCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_TRANSFERS(TilemapCollider2D)
