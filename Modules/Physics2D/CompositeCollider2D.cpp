/*
 * Merges the outlines of member colliders into closed paths and builds chain or polygon shapes
 * from them. Members hand in paths or shapes, which sets m_Regenerate; the next build then runs
 * MergeOutlines before making shapes from m_CompositePaths. While the flag is clear, builds reuse
 * the stored paths, so a change that affects the merged points must set it first. Broadcast tells
 * the hierarchy when the composite comes or goes, and member changes during it only set the flag.
 * In manual mode RecreateShapes does nothing, and GenerateGeometry goes past it to the base.
 */
#include "Modules/Physics2D/CompositeCollider2D.h"

#include <cmath>
#include "External/Physics2DKit/ChainShape.h"
#include "External/Physics2DKit/PolygonShape.h"
#include "Modules/Physics2D/ClipperBridge.h"
#include "Modules/Physics2D/CompositeGeometry2D.h"
#include "Modules/Physics2D/PolygonShapes2D.h"
#include "Modules/Physics2D/PrimitiveColliderRules2D.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(CompositeCollider2D, {.persistentTypeID = 66, .awakeQueueList = kAwakeQueueCompositeColliders2D})

using namespace Physics2DKit;
using namespace primitive2d;

namespace
{
const float kDefaultVertexDistance = 0.0005f;
const float kMinBuildDistance = 0.005f;
const float kMaxSetting = 1000000.0f;
const TransferMetaFlags kCompositeMetaFlag = 0x800000;
} // namespace

template<class TransferFunction>
void CompositeCollider2D::SubCollider::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Collider);
    TRANSFER(m_ColliderPaths);
}

CompositeCollider2D::CompositeCollider2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_ColliderPaths(kMemPhysics2D), m_CompositePaths(kMemPhysics2D)
{
    SetDefaults();
}

void CompositeCollider2D::SetDefaults()
{
    m_GeometryType = kOutlines;
    m_GenerationType = kSynchronous;
    m_VertexDistance = kDefaultVertexDistance;
    m_EdgeRadius = 0.0f;
}

void CompositeCollider2D::Reset()
{
    Super::Reset();
    m_CompositePaths.SetPathCount(0);
    SetDefaults();
}

// Brings the settings back into range. The unsigned casts fold negative types into the too-large
// case: -1 becomes 4294967295 and falls back to the default. An infinite vertex distance ends at a
// limit, while an infinite edge radius becomes 0.
void CompositeCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    if (uint32_t(m_GeometryType) > uint32_t(kPolygons))
        m_GeometryType = kOutlines;
    if (uint32_t(m_GenerationType) > uint32_t(kManual))
        m_GenerationType = kSynchronous;
    m_VertexDistance = std::isnan(m_VertexDistance) ? kDefaultVertexDistance : Clamp(m_VertexDistance, kDefaultVertexDistance, kMaxSetting);
    m_EdgeRadius = std::isfinite(m_EdgeRadius) ? Clamp(m_EdgeRadius, 0.0f, kMaxSetting) : 0.0f;
    m_CompositePaths.SanitizePoints();
}

// Drops a member's outlines as a whole when they are unusable but keeps its entry, so that a later
// SetColliderPaths or SetColliderShapes fills the same one. Setting m_Regenerate keeps the next
// build from using stored merged paths that may still contain the dropped outlines.
void CompositeCollider2D::RefuseUnusableStoredPaths()
{
    bool refused = false;
    for (SubCollider& member : m_ColliderPaths)
    {
        member.m_ColliderPaths.set_memory_label(kMemPhysics2D);
        if (AreUsableIntPaths(member.m_ColliderPaths))
            continue;
        member.m_ColliderPaths.clear_dealloc();
        refused = true;
    }
    if (refused)
    {
        ErrorStringObject("CompositeCollider2D holds stored outline points outside the usable range; those outlines were dropped.", GetInstanceID());
        m_Regenerate = true;
    }
}

void CompositeCollider2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    const int32_t bits = int32_t(mode);
    GameObject* go = GetGameObjectPtr();
    if (go && go->IsActive())
    {
        // Entries are gathered before the message, so they stand in hierarchy order, and a member
        // that answers with outlines finds its entry through EntryFor instead of appending one.
        if (bits & kInstantiateOrCreateFromCodeAwakeFromLoad)
        {
            GatherColliders();
            Broadcast(kOnCompositeColliderAdded);
        }
        else if (bits == kDefaultAwakeFromLoad)
            Broadcast(kOnCompositeColliderAdded);
    }
    // Set before the base call, so that a build started there merges again.
    if (bits == kDefaultAwakeFromLoad || (bits & 0x10) != 0)
        m_Regenerate = true;
    Super::AwakeFromLoad(mode);
}

void CompositeCollider2D::Deactivate(DeactivateOperation operation)
{
    // Members are told to leave while the list still exists. The message is skipped when the game
    // object is about to be destroyed, but the list is cleared either way.
    if (operation != kWillDestroyGameObjectDeactivate)
        Broadcast(kOnCompositeColliderRemoved);
    ClearColliders();
    Super::Deactivate(operation);
}

Transform* CompositeCollider2D::OwnTransform() const
{
    GameObject* go = GetGameObjectPtr();
    return go ? go->QueryComponent<Transform>() : nullptr;
}

void CompositeCollider2D::GatherColliders()
{
    if (Transform* transform = OwnTransform())
        GatherFrom(*transform);
}

// Appends an entry, still without outlines, for each enabled collider that is marked for a
// composite and can feed one. An inactive game object, or one that holds another composite, ends
// the walk for its whole branch.
void CompositeCollider2D::GatherFrom(Transform& transform)
{
    GameObject* go = transform.GetGameObjectPtr();
    if (!go || !go->IsActive())
        return;
    CompositeCollider2D* other = go->QueryComponent<CompositeCollider2D>();
    if (other && other != this)
        return;
    for (size_t i = 0; i < go->GetComponentCount(); ++i)
    {
        Component* component = go->GetComponentPtrAtIndex(i);
        if (!component->Is<Collider2D>() || component->Is<CompositeCollider2D>())
            continue;
        Collider2D* collider = static_cast<Collider2D*>(component);
        if (!collider->GetEnabled() || collider->GetCompositeCapability() == 0 || !collider->GetUsedByComposite())
            continue;
        SubCollider& entry = m_ColliderPaths.emplace_back();
        entry.m_Collider = PPtr<Collider2D>(collider);
    }
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        GatherFrom(transform.GetChild(i));
}

void CompositeCollider2D::Broadcast(const MessageIdentifier& message)
{
    Transform* root = OwnTransform();
    if (!root)
        return;
    // The previous value is restored rather than false, so a nested broadcast does not end the
    // outer one's hold on rebuilds in MemberChanged.
    const bool was = m_Broadcasting;
    m_Broadcasting = true;
    MessageData data(GetTypeStatic(), static_cast<void*>(this));
    // Depth first, the game object before its children.
    dynamic_array<Transform*> pending(kMemTempAlloc);
    pending.push_back(root);
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        if (GameObject* go = transform->GetGameObjectPtr())
            go->SendMessageAny(message, data);
        // Pushed last to first because the stack pops the newest entry: the first child is visited
        // next.
        for (size_t i = transform->GetChildrenCount(); i-- > 0;)
            pending.push_back(&transform->GetChild(i));
    }
    m_Broadcasting = was;
}

void CompositeCollider2D::RecreateShapes(const Rigidbody2D* exclude)
{
    if (m_GenerationType == kManual)
        return;
    Super::RecreateShapes(exclude);
}

// MergeOutlines bakes the offset into m_CompositePaths, so a new offset needs a fresh merge, and
// the flag must be set before the base call that may rebuild.
void CompositeCollider2D::SetOffset(const Vector2f& offset)
{
    const Vector2f d = offset - GetOffset();
    if (d.x * d.x + d.y * d.y <= kSizeToleranceSquared)
        return;
    m_Regenerate = true;
    Super::SetOffset(offset);
}

void CompositeCollider2D::SetGeometryType(int32_t type)
{
    if (type == m_GeometryType)
        return;
    m_GeometryType = type;
    m_Regenerate = true;
    RecreateShapes(nullptr);
}

void CompositeCollider2D::SetGenerationType(int32_t type) { m_GenerationType = type; }

// The comparison is negated so that NaN, for which it is false, returns here. No new merge is
// requested, because the distance is applied to the merged points when shapes are built.
void CompositeCollider2D::SetVertexDistance(float distance)
{
    if (!(std::fabs(distance - m_VertexDistance) > kScalarTolerance))
        return;
    m_VertexDistance = distance;
    RecreateShapes(nullptr);
}

void CompositeCollider2D::SetEdgeRadius(float radius)
{
    if (!(std::fabs(radius - m_EdgeRadius) > kScalarTolerance))
        return;
    m_EdgeRadius = std::isfinite(radius) ? Clamp(radius, 0.0f, kMaxSetting) : 0.0f;
    m_Regenerate = true;
    RecreateShapes(nullptr);
}

// Calls the base version by name, since the override returns early in manual mode. The flag is
// forced there, so the members' current outlines are merged even when no change was marked.
void CompositeCollider2D::GenerateGeometry()
{
    if (m_GenerationType == kManual)
        m_Regenerate = true;
    Collider2D::RecreateShapes(nullptr);
}

int32_t CompositeCollider2D::GetPathPointCount(int32_t index) const
{
    if (index < 0 || index >= m_CompositePaths.GetPathCount())
        return -1;
    return int32_t(m_CompositePaths.GetPath(index).size());
}

// Copies at most capacity points and returns the number written: 4 of 10 for a capacity of 4, none
// for a negative one, and -1 for an index out of range.
int32_t CompositeCollider2D::GetPath(int32_t index, Vector2f* points, int32_t capacity) const
{
    if (index < 0 || index >= m_CompositePaths.GetPathCount())
        return -1;
    const Polygon2DPath& path = m_CompositePaths.GetPath(index);
    const int32_t count = capacity < int32_t(path.size()) ? (capacity < 0 ? 0 : capacity) : int32_t(path.size());
    for (int32_t i = 0; i < count; ++i)
        points[i] = path[size_t(i)];
    return count;
}

const CompositeCollider2D::SubCollider* CompositeCollider2D::FindCollider(const Collider2D& collider) const
{
    const InstanceID id = collider.GetInstanceID();
    for (const SubCollider& entry : m_ColliderPaths)
        if (entry.m_Collider.GetInstanceID() == id)
            return &entry;
    return nullptr;
}

CompositeCollider2D::SubCollider& CompositeCollider2D::EntryFor(Collider2D& collider)
{
    if (const SubCollider* found = FindCollider(collider))
        return *const_cast<SubCollider*>(found);
    SubCollider& entry = m_ColliderPaths.emplace_back();
    entry.m_Collider = PPtr<Collider2D>(&collider);
    return entry;
}

void CompositeCollider2D::MemberChanged()
{
    m_Regenerate = true;
    if (!m_Broadcasting)
        RecreateShapes(nullptr);
}

// Replaces the member's outlines; an empty list leaves it listed without any. A single path is
// stored as it is. Several are united by the even-odd rule, so a path inside another becomes a
// hole, and paths below 3 points are left out first because they enclose no area.
void CompositeCollider2D::SetColliderPaths(Collider2D& collider, const IntPaths& paths)
{
    SubCollider& entry = EntryFor(collider);
    entry.m_ColliderPaths.clear_dealloc();
    if (paths.size() == 1)
        entry.m_ColliderPaths = paths;
    else if (paths.size() > 1)
    {
        IntPaths closed(kMemTempAlloc);
        for (const IntPath& path : paths)
            if (path.size() >= 3)
                closed.push_back(path);
        ClipperUnion(&closed, nullptr, kClipperFillEvenOdd, entry.m_ColliderPaths);
    }
    entry.m_ColliderPaths.set_memory_label(kMemPhysics2D);
    MemberChanged();
}

// Takes outlines from polygon shapes only; other kinds add nothing. The non-zero rule joins
// overlapping pieces of the same winding into one solid outline, where even-odd would cut out
// their overlap.
void CompositeCollider2D::SetColliderShapes(Collider2D& collider, const ShapeList2D& shapes)
{
    SubCollider& entry = EntryFor(collider);
    entry.m_ColliderPaths.clear_dealloc();
    IntPaths polygons(kMemTempAlloc);
    for (const b2Shape* shape : shapes)
    {
        if (shape->GetType() != b2Shape::e_polygon)
            continue;
        const b2PolygonShape* polygon = static_cast<const b2PolygonShape*>(shape);
        IntPath path(kMemTempAlloc);
        path.resize_uninitialized(size_t(polygon->m_count));
        bool usable = true;
        // One refused coordinate drops the whole polygon, since its remaining vertices would form
        // a different shape.
        for (int32_t i = 0; i < polygon->m_count && usable; ++i)
            usable = ToIntCoordinate(polygon->m_vertices[i].x, path[i].X) && ToIntCoordinate(polygon->m_vertices[i].y, path[i].Y);
        if (usable)
            polygons.push_back(std::move(path));
    }
    if (!polygons.empty())
        ClipperUnion(&polygons, nullptr, kClipperFillNonZero, entry.m_ColliderPaths);
    entry.m_ColliderPaths.set_memory_label(kMemPhysics2D);
    MemberChanged();
}

void CompositeCollider2D::RemoveCollider(Collider2D& collider)
{
    const SubCollider* found = FindCollider(collider);
    if (!found)
        return;
    m_ColliderPaths.erase(m_ColliderPaths.begin() + (found - m_ColliderPaths.begin()));
    MemberChanged();
}

void CompositeCollider2D::ClearColliders() { m_ColliderPaths.clear_dealloc(); }

bool CompositeCollider2D::MergeOutlines(const Matrix4x4f& m)
{
    m_CompositePaths.SetPathCount(0);
    if (m_ColliderPaths.empty())
        return false;
    IntPaths clip(kMemTempAlloc);
    for (const SubCollider& member : m_ColliderPaths)
        for (const IntPath& path : member.m_ColliderPaths)
            clip.push_back(path);
    IntPaths merged(kMemTempAlloc);
    ClipperUnion(nullptr, &clip, kClipperFillNonZero, merged);
    // Cleared even when the union is empty, so later builds do not repeat it; with no members the
    // early return above leaves the flag set.
    m_Regenerate = false;
    if (merged.empty())
        return false;
    // The offset is mapped once and added to each point, so the stored paths already include it;
    // CreateShapes therefore passes an identity matrix and a zero offset.
    const Vector2f offset = GetOffset();
    const Vector2f o = MapPoint(m, offset.x, offset.y);
    m_CompositePaths.SetPathCount(int32_t(merged.size()));
    Polygon2DPath points(kMemTempAlloc);
    for (size_t i = 0; i < merged.size(); ++i)
    {
        points.resize_uninitialized(merged[i].size());
        for (size_t j = 0; j < merged[i].size(); ++j)
            points[j] = Vector2f(float(merged[i][j].X) * kIntPathInverseScale + o.x, float(merged[i][j].Y) * kIntPathInverseScale + o.y);
        m_CompositePaths.SetPath(int32_t(i), points);
    }
    return true;
}

bool CompositeCollider2D::CreateShapes(ShapeList2D& shapes, const Matrix4x4f& m)
{
    GameObject* go = GetGameObjectPtr();
    if (!go || !go->IsActive())
        return false;
    const float minDistance = m_VertexDistance > kMinBuildDistance ? m_VertexDistance : kMinBuildDistance;
    if (m_Regenerate && !MergeOutlines(m))
        return false;
    if (m_GeometryType == kOutlines)
        return CreateOutlineShapes(shapes);
    if (m_GeometryType == kPolygons)
    {
        int32_t ignored = kColliderNoError;
        Matrix4x4f identity;
        identity.SetIdentity();
        CreatePolygonShapes(shapes, m_CompositePaths, identity, Vector2f(0.0f, 0.0f), ignored, minDistance);
    }
    return !shapes.empty();
}

bool CompositeCollider2D::CreateOutlineShapes(ShapeList2D& shapes)
{
    // Distances are compared squared, with the same floor as kMinBuildDistance: 0.005 squared is
    // 0.000025. A vertex distance of 0.1 gives 0.01.
    const float squared = m_VertexDistance * m_VertexDistance;
    const float t = squared > 0.000025f ? squared : 0.000025f;
    dynamic_array<b2Vec2> kept(kMemTempAlloc);
    for (int32_t p = 0; p < m_CompositePaths.GetPathCount(); ++p)
    {
        const Polygon2DPath& path = m_CompositePaths.GetPath(p);
        if (path.size() < 3)
            continue;
        kept.clear();
        kept.push_back(b2Vec2(path[0].x, path[0].y));
        for (size_t i = 1; i < path.size(); ++i)
        {
            // Measured from the last kept point, not the previous path point, so small steps add
            // up: at the 0.005 floor, with x at 0, 0.003 and 0.006, the second is dropped and the
            // third kept.
            const b2Vec2 d(path[i].x - kept.back().x, path[i].y - kept.back().y);
            if (d.x * d.x + d.y * d.y > t)
                kept.push_back(b2Vec2(path[i].x, path[i].y));
        }
        if (kept.size() < 3)
            continue;
        // The loop closes from the last point to the first, so trailing points too near the start
        // are removed. The list cannot run empty: kept[1] was kept for lying beyond the limit from
        // kept[0], so the search stops there at the latest.
        for (;;)
        {
            const b2Vec2 d(kept.back().x - kept[0].x, kept.back().y - kept[0].y);
            if (d.x * d.x + d.y * d.y > t)
                break;
            kept.pop_back();
        }
        if (kept.size() < 3)
            continue;
        b2ChainShape* chain = new (AllocateShape2D(int32_t(sizeof(b2ChainShape)))) b2ChainShape();
        chain->m_radius = m_EdgeRadius + b2_polygonRadius;
        chain->CreateLoop(kept.data(), int32_t(kept.size()));
        shapes.push_back(chain);
    }
    return !shapes.empty();
}

template<class TransferFunction>
void CompositeCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_GeometryType, "m_GeometryType", kCompositeMetaFlag);
    transfer.Transfer(m_GenerationType, "m_GenerationType", kCompositeMetaFlag);
    transfer.Transfer(m_EdgeRadius, "m_EdgeRadius", kCompositeMetaFlag);
    transfer.Transfer(m_ColliderPaths, "m_ColliderPaths", kCompositeMetaFlag);
    transfer.Transfer(m_CompositePaths, "m_CompositePaths", kCompositeMetaFlag);
    transfer.Transfer(m_VertexDistance, "m_VertexDistance", kCompositeMetaFlag);
    // Must follow the transfer of m_ColliderPaths, whose loaded points it inspects before a build
    // can merge them.
    if constexpr (TransferFunction::kIsReading)
        RefuseUnusableStoredPaths();
}

IMPLEMENT_TRANSFERS(CompositeCollider2D)
