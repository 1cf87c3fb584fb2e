/*
 * Records a moving transform's path in a growing ring of timed points and keeps bounds that
 * enclose it. Transform changes drive the recording: for each moved object, its trails add a
 * point, expire old ones and refresh the point bounds, and the bounds jobs then combine those with
 * the live position. The live points are the m_PointCount slots from m_OldestIndex on, wrapping at
 * the slot array's size. Recording and clearing first make the point block unique, while expiry
 * only moves the indices and so needs no copy. Older serialized widths and colours are converted
 * into the shared line parameters on load.
 */
#include "Runtime/Graphics/Lines/TrailRenderer.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Lines/RobustAffineInverse.h"
#include "Runtime/Graphics/Lines/TrailWidthBinding.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(TrailRenderer, {.persistentTypeID = 96,
                                       .callbacks = {.initialize = TrailRenderer::InitializeClass, .cleanup = TrailRenderer::CleanupClass}})
IMPLEMENT_TRANSFERS(TrailRenderer)

namespace
{
int32_t s_TrailSystem = -1;
// Only real moves record points: position, rotation and scale changes, not the update manager's
// own "renderer changed" kind.
const uint32_t kTrailChangeKinds = kTransformPositionChange | kTransformRotationChange | kTransformScaleChange;
// Up to this many points the ring's reordering copy lives on the stack.
const int32_t kRingCopyOnStack = 124;

const float kTrailInf = std::numeric_limits<float>::infinity();

float CurrentGameTime()
{
    return float(GetGameTime().currentTime);
}

// |M| · e for the 3x3 part: the extents of a box carried through M.
Vector3f TrailAbsoluteExtents(const Matrix4x4f& m, const Vector3f& e)
{
    // Absolute values keep every contribution positive, so the result encloses the turned box. A
    // quarter turn about Z carries extents (2, 1, 3) to (1, 2, 3).
    Vector3f out;
    for (int r = 0; r < 3; ++r)
        out[r] = std::fabs(m.Get(r, 0)) * e.x + std::fabs(m.Get(r, 1)) * e.y + std::fabs(m.Get(r, 2)) * e.z;
    return out;
}

Vector3f TrailMin3(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
}

Vector3f TrailMax3(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

GameObject* TrailGameObjectOf(TransformAccess access)
{
    Transform* transform = access.hierarchy->mainThreadTransforms[access.index];
    return transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
}

// The five colours of the oldest stored form, each an "rgba" word.
struct DeprecatedColors
{
    ColorRGBA32 colors[5];
    DECLARE_SERIALIZE_NO_PPTR(DeprecatedColors)
};

template<class TransferFunction>
void DeprecatedColors::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(colors[0], "m_Color[0]");
    transfer.Transfer(colors[1], "m_Color[1]");
    transfer.Transfer(colors[2], "m_Color[2]");
    transfer.Transfer(colors[3], "m_Color[3]");
    transfer.Transfer(colors[4], "m_Color[4]");
}
}

// Both blocks start with this renderer's single reference. The point bounds start inverted, at
// plus and minus infinity, so the first minimum and maximum taken with a point yield that point.
TrailRenderer::TrailRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode, kRendererTrail)
    , m_Points(TrailPointBuffer::Create(label))
    , m_PointBoundsMin(kTrailInf, kTrailInf, kTrailInf)
    , m_PointBoundsMax(-kTrailInf, -kTrailInf, -kTrailInf)
    , m_Parameters(LineParameters::Create(label))
{
    SetLightProbeUsage(0);
    SetReflectionProbeUsage(0);
    m_Data.localBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

TrailRenderer::~TrailRenderer()
{
    // Drops only this renderer's references; a geometry job still running keeps the blocks alive
    // through its own.
    m_Parameters->Release();
    m_Points->Release();
}

TrailRenderer* TrailRenderer::FromBase(BaseRenderer* base)
{
    // The stored renderer type is tested before the downcast, and the class check then confirms
    // the object really is a trail.
    if (base == nullptr || base->GetRendererType() != kRendererTrail)
        return nullptr;
    Renderer* renderer = static_cast<Renderer*>(base);
    return renderer->Is<TrailRenderer>() ? static_cast<TrailRenderer*>(renderer) : nullptr;
}

int32_t TrailRenderer::GetTrailSystem()
{
    return s_TrailSystem;
}

void TrailRenderer::InitializeClass()
{
    // With every system bit taken the dispatch logs an error and answers -1: trails then record
    // nothing, and draw nothing, instead of listening on another system's bit.
    if (s_TrailSystem < 0)
        s_TrailSystem = TransformChangeDispatch::Get().RegisterSystem(kTrailChangeKinds);
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        updates->RegisterRendererType(kRendererTrail, &TrailRenderer::UpdateBoundsJob, &TrailRenderer::PrepareUpdate,
                                      &TrailRenderer::PrepareSingleUpdate, &RendererUpdateManager::FinishDefaultJobData);
    RegisterTrailWidthMultiplierBinding();
}

void TrailRenderer::CleanupClass()
{
    TransformChangeDispatch::Get().UnregisterSystem(s_TrailSystem);
    UnregisterTrailWidthMultiplierBinding();
}

template<class TransferFunction>
void TrailRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // Reading writes straight into the parameter block, so it must be unshared first or a running
    // geometry job would see it change.
    if constexpr (TransferFunction::kIsReading)
        MakeUniqueLineParameters(m_Parameters);
    TRANSFER(m_Time);
    transfer.Transfer(*m_Parameters, "m_Parameters");
    TRANSFER(m_MinVertexDistance);
    bool autodestruct = m_Autodestruct != 0;
    transfer.Transfer(autodestruct, "m_Autodestruct");
    if constexpr (TransferFunction::kIsReading)
    {
        m_Autodestruct = autodestruct ? 1 : 0;
        // A loaded trail that may not destroy itself forgets that it ever held points.
        if (m_Autodestruct == 0)
            m_HadPoints = 0;
    }
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Runs after the current fields are read, so the converted widths and colours replace
        // whatever the parameters hold by then.
        if (transfer.IsVersionSmallerOrEqual(1))
            ConvertVersion1(transfer);
    }
}

template<class TransferFunction>
void TrailRenderer::ConvertVersion1(TransferFunction& transfer)
{
    // Absent widths read as 1 and absent colours as white, as the line's older form does.
    float startWidth = 1.0f;
    float endWidth = 1.0f;
    transfer.Transfer(startWidth, "m_StartWidth");
    transfer.Transfer(endWidth, "m_EndWidth");
    DeprecatedColors old;
    // Filled with white before the transfer, so a colour missing from the data keeps this value.
    for (ColorRGBA32& c : old.colors)
        c = ColorRGBA32(255, 255, 255, 255);
    transfer.Transfer(old, "m_Colors");

    LineParameters& p = MakeUniqueLineParameters(m_Parameters);
    // The larger width becomes the multiplier, but never less than 1, which also keeps the
    // divisions below away from zero. Widths 2 and 4 give multiplier 4 and keys 0.5 and 1; widths
    // 0.2 and 0.5 give multiplier 1 and keep their values.
    const float larger = endWidth > startWidth ? endWidth : startWidth;
    p.widthMultiplier = larger > 1.0f ? larger : 1.0f;
    // Existing keys go first, so that the curve holds just the start and end widths.
    p.widthCurve.RemoveKeys(0, p.widthCurve.GetKeyCount());
    AnimationCurve::KeyframeType key;
    key.inSlope = 0.0f;
    key.outSlope = 0.0f;
    key.time = 0.0f;
    key.value = startWidth / p.widthMultiplier;
    p.widthCurve.AddKey(key);
    key.time = 1.0f;
    key.value = endWidth / p.widthMultiplier;
    p.widthCurve.AddKey(key);

    GradientColorKey colorKeys[5];
    GradientAlphaKey alphaKeys[5];
    for (int k = 0; k < 5; ++k)
    {
        const ColorRGBA32& c = old.colors[k];
        const ColorRGBAf color(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
        // The five colours are spread evenly at times 0, 0.25, 0.5, 0.75 and 1, and the alpha keys
        // use the same times.
        colorKeys[k] = GradientColorKey{color, float(k) * 0.25f};
        alphaKeys[k] = GradientAlphaKey{color.a, float(k) * 0.25f};
    }
    p.colorGradient.SetColorKeys(colorKeys, 5);
    p.colorGradient.SetAlphaKeys(alphaKeys, 5);
}

void TrailRenderer::Reset()
{
    Super::Reset();
    m_Time = 5.0f;
    m_MinVertexDistance = 0.1f;
    // Made unique before the reset, as the parameters are changed in place.
    MakeUniqueLineParameters(m_Parameters).Reset();
    ClearPoints();
}

void TrailRenderer::CheckConsistency()
{
    MakeUniqueLineParameters(m_Parameters).ApplyConsistencyRule();
    if (std::isnan(m_Time))
        m_Time = 0.0f;
}

void TrailRenderer::SetTime(float time)
{
    m_Time = std::isnan(time) ? 0.0f : time;
}

void TrailRenderer::OnAddedToScene()
{
    // A negative system number means registration failed, so there is no bit to listen on.
    if (s_TrailSystem >= 0)
        TransformChangeDispatch::Get().SetSystemInterested(GetRenderTransform().GetTransformAccess(), s_TrailSystem, true);
}

void TrailRenderer::OnRemovedFromScene()
{
    if (s_TrailSystem >= 0)
        TransformChangeDispatch::Get().SetSystemInterested(GetRenderTransform().GetTransformAccess(), s_TrailSystem, false);
}

// ---- Points -------------------------------------------------------------------------------------

void TrailRenderer::AddPosition(const Vector3f& position)
{
    // The first point of an empty trail is recorded without a distance test, as there is nothing
    // to measure from.
    if (m_PointCount > 0)
    {
        // Measured from the newest recorded point and not from the last seen position, so slow
        // movement adds up. With a minimum of 0.1 and steps of 0.03 along a line, the fourth step,
        // at 0.12, records.
        const Vector3f d = position - Slot(m_NewestIndex).position;
        const float distanceSquared = d.x * d.x + d.y * d.y + d.z * d.z;
        // Strict and squared: a move of exactly the distance, or a NaN one, records nothing.
        if (!(m_MinVertexDistance * m_MinVertexDistance < distanceSquared))
            return;
    }
    // Done only once a point is certain to be recorded, so a rejected move does not cost a copy of
    // a shared block.
    TrailPointBuffer& points = MakeUniqueTrailPoints(m_Points);
    // A ring without slots also lands here, since its count and capacity are both 0; the first
    // point then gets slot 0.
    if (m_PointCount == Capacity() && m_OldestIndex == 0)
    {
        // Full and already oldest first (a trail that has not expired a point since it grew):
        // the new slot goes at the end without reordering.
        points.slots.push_back(TrailPoint{Vector3f(0, 0, 0), 0.0f});
        m_NewestIndex = m_PointCount;
    }
    else if (m_PointCount == Capacity())
    {
        // Full: one more slot, with the live points moved to the front oldest first, so that the
        // ring grows to the most points the trail holds at once and no further.
        TrailPoint onStack[kRingCopyOnStack];
        TrailPoint* copy = m_PointCount <= kRingCopyOnStack
                               ? onStack
                               : static_cast<TrailPoint*>(TOVAN_MALLOC(kMemTempAlloc, sizeof(TrailPoint) * size_t(m_PointCount)));
        // Copied before the array grows, while the modulus still equals the ring's capacity. With
        // slots C, A, B and the oldest at 1, the copy is A, B, C; the new point then goes to slot
        // 3.
        for (int32_t i = 0; i < m_PointCount; ++i)
            copy[i] = points.slots[size_t((m_OldestIndex + i) % m_PointCount)];
        points.slots.push_back(TrailPoint{Vector3f(0, 0, 0), 0.0f});
        std::memcpy(points.slots.data(), copy, sizeof(TrailPoint) * size_t(m_PointCount));
        if (copy != onStack)
            TOVAN_FREE(kMemTempAlloc, copy);
        m_OldestIndex = 0;
        m_NewestIndex = m_PointCount;
    }
    else
        m_NewestIndex = (m_NewestIndex + 1) % Capacity();
    // With room to spare the newest index has simply advanced and wrapped. This holds for an
    // emptied ring too: its oldest index stands one past the newest, exactly where the new point
    // goes.
    ++m_PointCount;
    Slot(m_NewestIndex) = TrailPoint{position, CurrentGameTime()};
}

void TrailRenderer::RemoveExpiredPoints(bool mayAutodestruct)
{
    const float now = CurrentGameTime();
    while (m_PointCount > 0)
    {
        // Points are stored in recording order, so the first one still young enough ends the
        // search. The test is strict: with a lifetime of 5, a point from time 10 survives at 15
        // and goes at the first later time.
        if (!(now > Slot(m_OldestIndex).time + m_Time))
        {
            // Set only when a point outlives the check, so a trail that has never held a live
            // point here does not destroy itself for being empty.
            m_HadPoints = 1;
            return;
        }
        // Only the index and count move; the slot's contents stay, so a job reading the same block
        // is undisturbed.
        m_OldestIndex = (m_OldestIndex + 1) % Capacity();
        --m_PointCount;
        // A dropped point may have defined an edge of the box, and a box cannot be shrunk by
        // merging, so it must be rebuilt.
        m_BoundsDirty = 1;
    }
    // A delay already past: the next delayed-call pass destroys it.
    if (mayAutodestruct && m_Autodestruct != 0 && m_HadPoints != 0 && IsWorldPlaying())
        DestroyObjectDelayed(GetGameObjectPtr(), -100.0f);
}

void TrailRenderer::UpdatePointBounds(const Vector3f& position)
{
    if (m_BoundsDirty != 0)
    {
        if (m_PointCount == 0)
        {
            // With no points left the box collapses onto the current position instead of keeping
            // the old path.
            m_PointBoundsMin = position;
            m_PointBoundsMax = position;
        }
        else
        {
            m_PointBoundsMin = Vector3f(kTrailInf, kTrailInf, kTrailInf);
            m_PointBoundsMax = Vector3f(-kTrailInf, -kTrailInf, -kTrailInf);
            for (int32_t i = 0; i < m_PointCount; ++i)
            {
                const Vector3f& p = Slot((m_OldestIndex + i) % Capacity()).position;
                m_PointBoundsMin = TrailMin3(m_PointBoundsMin, p);
                m_PointBoundsMax = TrailMax3(m_PointBoundsMax, p);
            }
        }
        m_BoundsDirty = 0;
    }
    else if (m_PointCount > 0)
    {
        // Nothing expired, so merging the newest point is enough. If the last move recorded
        // nothing, this merges a point already inside and changes nothing.
        const Vector3f& p = Slot(m_NewestIndex).position;
        m_PointBoundsMin = TrailMin3(m_PointBoundsMin, p);
        m_PointBoundsMax = TrailMax3(m_PointBoundsMax, p);
    }
}

void TrailRenderer::ClearPoints()
{
    // Jobs holding the old block keep their slots. Capacity falls to 0 here, so the indices must
    // be reset too before any slot is used.
    MakeUniqueTrailPoints(m_Points).slots.clear_dealloc();
    m_NewestIndex = 0;
    m_OldestIndex = 0;
    m_PointCount = 0;
    // The inverted infinities mark the box as empty; UpdateBounds recognises them and the next
    // recorded point replaces them.
    m_PointBoundsMin = Vector3f(kTrailInf, kTrailInf, kTrailInf);
    m_PointBoundsMax = Vector3f(-kTrailInf, -kTrailInf, -kTrailInf);
}

void TrailRenderer::Clear()
{
    ClearPoints();
}

Vector3f TrailRenderer::GetPosition(int32_t index) const
{
    if (index < 0 || index >= m_PointCount)
    {
        ErrorStringObject("TrailRenderer.GetPosition index out of bounds!", GetInstanceID());
        return Vector3f(0, 0, 0);
    }
    // Counts from the oldest slot and wraps: with capacity 4 and the oldest at 3, index 2 reads
    // slot 1.
    return Slot((index + m_OldestIndex) % Capacity()).position;
}

int32_t TrailRenderer::GetPositions(Vector3f* destination, int32_t capacity) const
{
    int32_t n = m_PointCount;
    if (n > capacity)
    {
        ErrorStringObject("TrailRenderer.GetPositions array is too small!", GetInstanceID());
        // A negative capacity copies nothing.
        n = std::max(capacity, 0);
    }
    if (destination == nullptr)
        return 0;
    for (int32_t i = 0; i < n; ++i)
        destination[i] = Slot((m_OldestIndex + i) % Capacity()).position;
    return n;
}

// ---- Update manager -----------------------------------------------------------------------------

void TrailRenderer::RecordPointsJob(void*, uint32_t, const TransformAccess* transforms, const uint64_t*, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        GameObject* go = TrailGameObjectOf(transforms[i]);
        if (go == nullptr)
            continue;
        const Vector3f position = transforms[i].hierarchy->CalculateWorldPosition(int32_t(transforms[i].index));
        // One object may carry several trails, and a single change notice covers them all, so the
        // search does not stop at the first.
        for (size_t c = 0; c < go->GetComponentCount(); ++c)
        {
            Component* component = go->GetComponentPtrAtIndex(c);
            if (component == nullptr || !component->Is<TrailRenderer>())
                continue;
            TrailRenderer& trail = *static_cast<TrailRenderer*>(component);
            // The order matters: expiry must also see the new point, and the bounds must follow
            // both, since recording may extend the box and expiry may mark it for a rebuild.
            trail.AddPosition(position);
            trail.RemoveExpiredPoints(false);
            trail.UpdatePointBounds(position);
        }
    }
}

void* TrailRenderer::PrepareUpdate(RendererScene& scene, MemLabelIdentifier label)
{
    // Settles every moved trail's points before the bounds jobs read them.
    if (s_TrailSystem >= 0)
        TransformChangeDispatch::Get().ProcessChangedInJobs(uint64_t(1) << s_TrailSystem, &TrailRenderer::RecordPointsJob, nullptr, nullptr);
    // Trails need no job data of their own, so the default data serves the bounds jobs.
    return RendererUpdateManager::PrepareDefaultJobData(scene, label);
}

void* TrailRenderer::PrepareSingleUpdate(RendererScene& scene, Renderer& renderer, MemLabelIdentifier label)
{
    if (s_TrailSystem >= 0)
    {
        // A single update does not run the full change pass, so this one transform's pending move
        // is recorded directly, as a batch of one.
        const TransformAccess access = renderer.GetRenderTransform().GetTransformAccess();
        const uint64_t bit = uint64_t(1) << s_TrailSystem;
        // The bit stays for the next full pass, which sees the same position and records nothing.
        if ((access.hierarchy->changedBits[access.index] & bit) != 0)
            RecordPointsJob(nullptr, 0, &access, &bit, 1);
    }
    return RendererUpdateManager::PrepareDefaultSingleJobData(scene, renderer, label);
}

void TrailRenderer::UpdateBoundsJob(void* jobData, uint32_t, const TransformAccess* transforms, const uint64_t*, uint32_t count)
{
    RendererUpdateJobData& data = *static_cast<RendererUpdateJobData*>(jobData);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (TrailRenderer* trail = FromBase(FindRendererOfType(transforms[i], kRendererTrail)))
            trail->UpdateBounds(transforms[i], data);
    }
}

void TrailRenderer::UpdateBounds(TransformAccess access, RendererUpdateJobData& data)
{
    Matrix4x4f world;
    access.hierarchy->CalculateLocalToWorldMatrix(int32_t(access.index), world);
    const Vector3f live(world.Get(0, 3), world.Get(1, 3), world.Get(2, 3));
    // Unset bounds still hold infinities on all three axes, and arithmetic on them would give an
    // unusable box, so the origin stands in.
    const bool valid = (m_PointBoundsMin.x != kTrailInf || m_PointBoundsMin.y != kTrailInf || m_PointBoundsMin.z != kTrailInf) &&
                       (m_PointBoundsMax.x != -kTrailInf || m_PointBoundsMax.y != -kTrailInf || m_PointBoundsMax.z != -kTrailInf);
    Vector3f low = valid ? m_PointBoundsMin : Vector3f(0, 0, 0);
    Vector3f high = valid ? m_PointBoundsMax : Vector3f(0, 0, 0);
    // The ribbon starts at the live position, which may be ahead of the newest point by less than
    // the minimum distance, so the box must reach it.
    low = TrailMin3(low, live);
    high = TrailMax3(high, live);
    // Half the multiplier on every axis; the width curve is not consulted.
    const float half = 0.5f * m_Parameters->widthMultiplier;
    // Half the width is added on each side: corners (0, 0, 0) and (4, 2, 0) with multiplier 1 give
    // centre (2, 1, 0) and extents (2.5, 1.5, 0.5).
    const AABB box((low + high) * 0.5f, (high - low) * 0.5f + Vector3f(half, half, half));
    const Matrix4x4f inverse = RobustAffineInverse(world);
    RendererData& rd = GetRendererDataForWrite();
    // The points are in world space, so the local box is derived from the world box. Under
    // rotation it encloses that box and can be larger.
    rd.localBounds = AABB(inverse.MultiplyPoint3(box.m_Center), TrailAbsoluteExtents(inverse, box.m_Extent));
    UpdateRendererTransformInfo(*this, access, data);
    // Assigned after the transform update, so the box computed from the points is the one that
    // remains.
    rd.worldBounds = box;
    // The scene's bounds array is indexed by handle, so a renderer without a valid one must not
    // write to it.
    if (GetSceneHandle() != kInvalidSceneHandle)
        data.sceneBounds[GetSceneHandle()] = box;
}
