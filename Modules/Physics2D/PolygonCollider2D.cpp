/*
 * Turns the stored closed paths into collision shapes, or into integer paths for a composite. Both
 * builds first pass HasBuildablePaths, then use the stored points directly or, with auto-tiling
 * active, the merged output of a tiling job. The tiled outline is computed afresh for each build
 * and not kept, so a change to paths or tiling takes effect through RecreateShapes. Edits and
 * polygon messages get there through OnPathsChanged, which sanitises the points first.
 */
#include "Modules/Physics2D/PolygonCollider2D.h"

#include "Modules/Physics2D/CompositeGeometry2D.h"
#include "Modules/Physics2D/PolygonShapes2D.h"
#include "Modules/Physics2D/RendererBounds2D.h"
#include "Runtime/Sprites/SpriteTilingColliderShapes.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Transfer/NameConversionRegistry.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(PolygonCollider2D, {.persistentTypeID = 60, .callbacks = {.initialize = PolygonCollider2D::InitializeClass}})

namespace
{
const int32_t kTiledPathMinPoints = 3;

void OnPolygonTilingMessage(Object* receiver, int32_t, MessageData& data)
{
    // The cast holds because InitializeClass registers this callback for the PolygonCollider2D
    // type.
    static_cast<PolygonCollider2D*>(receiver)->OnSpriteTilingPropertyChange(data.GetPointer<SpriteTilingProperty>());
}

Matrix4x4f PolygonIdentityMatrix()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}
} // namespace

void PolygonCollider2D::InitializeClass()
{
    // Lets data stored under the name m_Poly load into m_Points.
    RegisterAllowNameConversion("PolygonCollider2D", "m_Poly", "m_Points");
    GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnSpriteTilingPropertyChange, &OnPolygonTilingMessage, nullptr);
}

PolygonCollider2D::PolygonCollider2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_Points(kMemPhysics2D) {}

void PolygonCollider2D::Reset()
{
    Super::Reset();
    ResetAutoTiling();
    // Without paths nothing can be built until SmartReset, an edit or loaded data supplies some.
    m_Points.SetPathCount(0);
}

void PolygonCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Points.SanitizePoints();
}

void PolygonCollider2D::SmartReset()
{
    Super::SmartReset();
    GameObject* go = GetGameObjectPtr();
    float size = 1.0f;
    Vector2f centre(0.0f, 0.0f);
    AABB bounds;
    if (go && GetRendererLocalAABB(*go, bounds))
    {
        size = bounds.m_Extent.x > bounds.m_Extent.y ? bounds.m_Extent.x : bounds.m_Extent.y;
        // Written as a negated comparison so that a NaN size, as well as zero, falls back to 1.
        // Extents of (2, 0.5) give 2, the larger of the two.
        if (!(size > 0.0f))
            size = 1.0f;
        centre = Vector2f(bounds.m_Center.x, bounds.m_Center.y);
    }
    // With recreate false the pentagon is only stored; no shapes are rebuilt at this point, before
    // the tiling values are taken from the sprite renderer.
    CreatePrimitive(5, Vector2f(size, size), centre, false);
    TakeTilingFromSpriteRenderer(*this);
}

void PolygonCollider2D::OnPathsChanged()
{
    m_Points.SanitizePoints();
    RecreateShapes(nullptr);
}

void PolygonCollider2D::CreatePrimitive(int32_t sides, const Vector2f& scale, const Vector2f& offset, bool recreate)
{
    // A refused primitive skips the rebuild, so the existing shapes stay.
    if (!m_Points.CreatePrimitive(sides, scale, offset))
        return;
    if (recreate)
        OnPathsChanged();
}

void PolygonCollider2D::OnSetPolygon2D(const Polygon2D& polygon)
{
    if (polygon.GetPathCount() < 1)
        return;
    m_Points.SetPath(0, polygon.GetPath(0));
    OnPathsChanged();
}

void PolygonCollider2D::MakeTiledPaths(Polygon2D& tiled) const
{
    // The job reads its own copy of the property while this thread waits.
    const SpriteTilingProperty property = m_SpriteTilingProperty;
    JobFence fence;
    // The job reads m_Points and writes into the caller's polygon, often a local one, so this
    // function must not return before the fence is synced.
    ScheduleTiledPolygonColliderShapes(fence, property, kTiledPathMinPoints, m_Points, tiled, kColliderTilingTolerance);
    if (!fence.IsEmpty())
        SyncJobFence(fence);
}

bool PolygonCollider2D::HasBuildablePaths()
{
    GameObject* go = GetGameObjectPtr();
    if (!go || !go->IsActive())
        return false;
    // Only the first path is looked at here; later short paths are skipped when decomposing.
    if (m_Points.GetPathCount() == 0 || m_Points.GetPath(0).size() <= 2)
    {
        SetErrorState(kColliderNoShapes);
        return false;
    }
    return true;
}

bool PolygonCollider2D::TiledOutline(Polygon2D& out) const
{
    Polygon2D tiled(kMemTempAlloc);
    MakeTiledPaths(tiled);
    IntPaths converted(kMemTempAlloc), merged(kMemTempAlloc);
    // Identity and a zero offset keep the outline in collider space, because CreatePolygonShapes
    // applies the matrix and m_Offset later; using them here too would apply them twice.
    Polygon2DToClipperPaths(tiled, converted, PolygonIdentityMatrix(), Vector2f(0.0f, 0.0f));
    // Overlapping tiles are joined here, so the decomposition gets merged outlines instead of one
    // set of paths per tile.
    UnionClipperPaths(converted, merged);
    ClipperPathsToPolygon2D(out, merged, kIntPathInverseScale);
    return out.GetPathCount() > 0;
}

bool PolygonCollider2D::CreateShapes(ShapeList2D& shapes, const Matrix4x4f& m)
{
    if (!HasBuildablePaths())
        return false;
    int32_t errorState = kColliderNoError;
    bool made = false;
    // This asks whether auto-tiling is active; the game object's own active state was checked in
    // HasBuildablePaths.
    if (IsActive())
    {
        Polygon2D outline(kMemTempAlloc);
        if (!TiledOutline(outline))
        {
            SetErrorState(kColliderNoShapes);
            return false;
        }
        made = CreatePolygonShapes(shapes, outline, m, m_Offset, errorState, kPolygonWeldDistance);
    }
    else
        made = CreatePolygonShapes(shapes, m_Points, m, m_Offset, errorState, kPolygonWeldDistance);
    // Checked apart from the result, so an error is recorded even when some shapes were made.
    if (errorState != kColliderNoError)
        SetErrorState(ColliderErrorState2D(errorState));
    return made;
}

bool PolygonCollider2D::GetCompositePaths(IntPaths& paths, const Matrix4x4f& m)
{
    if (!HasBuildablePaths())
        return false;
    if (IsActive())
    {
        Polygon2D tiled(kMemTempAlloc);
        MakeTiledPaths(tiled);
        IntPaths converted(kMemTempAlloc);
        // Here the conversion applies the matrix and offset itself, since the paths go to the
        // composite with no later transform step in this function.
        Polygon2DToClipperPaths(tiled, converted, m, m_Offset);
        UnionClipperPaths(converted, paths);
    }
    else
        Polygon2DToClipperPaths(m_Points, paths, m, m_Offset);
    // An empty result only returns false; unlike the tiled branch of CreateShapes, it sets no
    // error state.
    return !paths.empty();
}

template<class TransferFunction>
void PolygonCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_SpriteTilingProperty, "m_SpriteTilingProperty", kTilingPropertyMetaFlags);
    transfer.Transfer(m_AutoTiling, "m_AutoTiling", kAutoTilingMetaFlag | kAlignBytesFlag);
    TRANSFER(m_Points);
}

IMPLEMENT_TRANSFERS(PolygonCollider2D)
