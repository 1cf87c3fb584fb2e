/*
 * Holds a polyline's points and drawing parameters, carries them through loading and script edits,
 * and works out the box that encloses the strip. Points and parameters sit in two
 * reference-counted blocks; a writer first makes sure it holds the only reference, so a geometry
 * job that retained the old block reads on undisturbed. Point edits and the switch of space call
 * NotifyUpdateManager, and the bounds are then rebuilt in UpdateBoundsJob, which hands each line
 * to UpdateBounds. Making a block unshared can replace its pointer, so references into it have to
 * be taken afterwards.
 */
#include "Runtime/Graphics/Lines/LineRenderer.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Geometry/PolylineSimplification.h"
#include "Runtime/Graphics/Lines/LineVertexCount.h"
#include "Runtime/Graphics/Lines/LineWidthBinding.h"
#include "Runtime/Graphics/Lines/RobustAffineInverse.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Transfer/NameConversionRegistry.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(LineRenderer, {.persistentTypeID = 120,
                                      .callbacks = {.initialize = LineRenderer::InitializeClass, .cleanup = LineRenderer::CleanupClass}})
IMPLEMENT_TRANSFERS(LineRenderer)

namespace
{
// |M| · e for the 3x3 part: the extents of a box carried through M.
Vector3f AbsoluteExtents(const Matrix4x4f& m, const Vector3f& e)
{
    Vector3f out;
    // Absolute values pick, for each output axis, the box corner that reaches farthest; the
    // translation column is not read. A quarter turn about z carries extents (2, 1, 0) to (1, 2,
    // 0).
    for (int r = 0; r < 3; ++r)
        out[r] = std::fabs(m.Get(r, 0)) * e.x + std::fabs(m.Get(r, 1)) * e.y + std::fabs(m.Get(r, 2)) * e.z;
    return out;
}
}

LineRenderer::LineRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode, kRendererLine)
    , m_Parameters(LineParameters::Create(label))
    , m_Positions(LinePositions::Create(label))
{
    SetLightProbeUsage(0);
    SetMotionVectors(0);
    SetReflectionProbeUsage(0);
    // The line starts with no points and a box of zero size; the default two points come from
    // Reset.
    m_Data.localBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

LineRenderer::~LineRenderer()
{
    // Gives up this renderer's reference alone: a job that retained a block keeps it alive until
    // it releases its own.
    m_Parameters->Release();
    m_Positions->Release();
}

LineRenderer* LineRenderer::FromBase(BaseRenderer* base)
{
    if (base == nullptr || base->GetRendererType() != kRendererLine)
        return nullptr;
    // The type check above has to come first, since it is what permits this downcast; Is then
    // settles the class.
    Renderer* renderer = static_cast<Renderer*>(base);
    return renderer->Is<LineRenderer>() ? static_cast<LineRenderer*>(renderer) : nullptr;
}

void LineRenderer::InitializeClass()
{
    // Data stored under the older name m_WorldSpace is still read into the field that Transfer
    // calls m_UseWorldSpace.
    RegisterAllowNameConversion("LineRenderer", "m_WorldSpace", "m_UseWorldSpace");
    RegisterLineWidthMultiplierBinding();
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        updates->RegisterRendererType(kRendererLine, &LineRenderer::UpdateBoundsJob, &RendererUpdateManager::PrepareDefaultJobData,
                                      &RendererUpdateManager::PrepareDefaultSingleJobData, &RendererUpdateManager::FinishDefaultJobData);
}

void LineRenderer::CleanupClass()
{
    UnregisterLineWidthMultiplierBinding();
}

template<class TransferFunction>
void LineRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::kIsReading)
    {
        // Reading replaces the contents, so a shared block is swapped for a fresh one.
        if (m_Positions->refCount.load(std::memory_order_acquire) != 1)
        {
            m_Positions->Release();
            m_Positions = LinePositions::Create(GetMemoryLabel());
        }
        MakeUniqueLineParameters(m_Parameters);
    }
    transfer.Transfer(m_Positions->points, "m_Positions", kAlignBytesFlag);
    transfer.Transfer(*m_Parameters, "m_Parameters");
    // The flags are bytes in memory but bools in the stream, so they pass through locals and are
    // copied back only when reading.
    bool worldSpace = m_UseWorldSpace != 0;
    bool loop = m_Loop != 0;
    transfer.Transfer(worldSpace, "m_UseWorldSpace");
    transfer.Transfer(loop, "m_Loop");
    if constexpr (TransferFunction::kIsReading)
    {
        m_UseWorldSpace = worldSpace ? 1 : 0;
        m_Loop = loop ? 1 : 0;
    }
}

void LineRenderer::Reset()
{
    Super::Reset();
    m_UseWorldSpace = 1;
    m_Loop = 0;
    // A count above 1 means that someone else, such as a geometry job, still holds the block. The
    // old points are about to be dropped, so a fresh block is taken instead of a copy.
    if (m_Positions->refCount.load(std::memory_order_acquire) != 1)
    {
        m_Positions->Release();
        m_Positions = LinePositions::Create(GetMemoryLabel());
    }
    m_Positions->points.clear_dealloc();
    m_Positions->points.push_back(Vector3f(0, 0, 0));
    m_Positions->points.push_back(Vector3f(0, 0, 1));
    MakeUniqueLineParameters(m_Parameters).Reset();
}

void LineRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    NotifyUpdateManager();
}

void LineRenderer::CheckConsistency()
{
    MakeUniqueLineParameters(m_Parameters).ApplyConsistencyRule();
}

// False, with an error logged, when a shared block cannot be copied for lack of memory; the caller
// must then leave the points alone. Call it before taking a reference to the points, because
// m_Positions may point to another block afterwards.
bool LineRenderer::MakePositionsWritable()
{
    if (MakeUniqueLinePositions(m_Positions))
        return true;
    ErrorStringObject("LineRenderer: not enough memory to change the positions.", GetInstanceID());
    return false;
}

void LineRenderer::SetPositionsCount(int32_t count)
{
    if (!MakePositionsWritable())
        return;
    dynamic_array<Vector3f>& points = m_Positions->points;
    if (count < 0)
    {
        ErrorStringObject("LineRenderer.SetPositionsCount: Vertex count can't be set to negative value!", GetInstanceID());
        points.resize_uninitialized(0);
    }
    else if (size_t(count) > points.size())
    {
        // A count from a script may be huge: more points than one geometry chunk can draw are
        // refused outright, and the storage is asked for without failing hard; either way the
        // old points stay.
        if (count > kMaxLinePositions || !points.reserve(size_t(count), kAllocateOptionReturnNullIfOutOfMemory))
        {
            ErrorStringObject("LineRenderer.SetPositionsCount: that many positions cannot be stored or drawn; the positions are kept.", GetInstanceID());
            return;
        }
        // The reserve above has already obtained the storage. Existing points stay and the new
        // ones start at the origin: growing from 2 to 5 sets points 2, 3 and 4 to (0, 0, 0).
        points.resize_initialized(size_t(count), Vector3f(0, 0, 0));
    }
    else
        points.resize_uninitialized(size_t(count));
    NotifyUpdateManager();
}

void LineRenderer::SetPosition(int32_t index, const Vector3f& position)
{
    if (MakePositionsWritable())
    {
        if (index < 0 || index >= GetPositionsCount())
            ErrorStringObject("LineRenderer.SetPosition index out of bounds!", GetInstanceID());
        else
            m_Positions->points[size_t(index)] = position;
    }
    NotifyUpdateManager();
}

Vector3f LineRenderer::GetPosition(int32_t index) const
{
    if (index < 0 || index >= GetPositionsCount())
    {
        ErrorStringObject("LineRenderer.GetPosition index out of bounds!", GetInstanceID());
        return Vector3f(0, 0, 0);
    }
    return m_Positions->points[size_t(index)];
}

void LineRenderer::SetPositions(const Vector3f* positions, int32_t count)
{
    if (MakePositionsWritable() && positions != nullptr)
    {
        // Clamped at both ends: 5 values offered to a line of 3 points copy 3, and a negative
        // count copies none.
        const int32_t n = std::min(std::max(count, 0), GetPositionsCount());
        std::copy(positions, positions + n, m_Positions->points.begin());
    }
    NotifyUpdateManager();
}

int32_t LineRenderer::GetPositions(Vector3f* destination, int32_t capacity) const
{
    int32_t n = GetPositionsCount();
    if (n > capacity)
    {
        ErrorStringObject("LineRenderer.GetPositions array is too small!", GetInstanceID());
        // With 5 points and room for 3, the error is logged and the first 3 are still copied; a
        // negative capacity counts as 0.
        n = std::max(capacity, 0);
    }
    if (destination != nullptr)
        std::copy(m_Positions->points.begin(), m_Positions->points.begin() + n, destination);
    return destination != nullptr ? n : 0;
}

void LineRenderer::Simplify(float tolerance)
{
    dynamic_array<int32_t> keep(kMemDynamicArray);
    // Runs on the block as it stands, shared or not, since it only reads. The indices stay valid
    // for an unshared copy, which holds the same points, and a failed copy leaves the line as it
    // was.
    SimplifyPolyline3D(m_Positions->points.data(), GetPositionsCount(), tolerance, keep);
    if (!MakePositionsWritable())
        return;
    dynamic_array<Vector3f>& points = m_Positions->points;
    // Kept indices ascend, so moving them to the front never overwrites one still to be read.
    for (size_t i = 0; i < keep.size(); ++i)
        points[i] = points[size_t(keep[i])];
    // With kept indices 0, 3 and 7, slots 0 to 2 now hold those points and the rest is cut off.
    points.resize_uninitialized(keep.size());
    NotifyUpdateManager();
}

void LineRenderer::SetUseWorldSpace(bool worldSpace)
{
    m_UseWorldSpace = worldSpace ? 1 : 0;
    NotifyUpdateManager();
}

void LineRenderer::UpdateBoundsJob(void* jobData, uint32_t, const TransformAccess* transforms, const uint64_t*, uint32_t count)
{
    RendererUpdateJobData& data = *static_cast<RendererUpdateJobData*>(jobData);
    for (uint32_t i = 0; i < count; ++i)
    {
        // FromBase also answers null for a renderer of this type but another class, and such an
        // entry is skipped.
        if (LineRenderer* line = FromBase(FindRendererOfType(transforms[i], kRendererLine)))
            line->UpdateBounds(transforms[i], data);
    }
}

void LineRenderer::UpdateBounds(TransformAccess access, RendererUpdateJobData& data)
{
    Matrix4x4f world;
    access.hierarchy->CalculateLocalToWorldMatrix(int32_t(access.index), world);
    const dynamic_array<Vector3f>& points = m_Positions->points;
    AABB box;
    if (points.empty())
        box = AABB(Vector3f(world.Get(0, 3), world.Get(1, 3), world.Get(2, 3)), Vector3f(0, 0, 0));
    else
    {
        // Starting from a real point instead of zero keeps the origin out of the box of a line
        // that lies far from it.
        Vector3f low = points[0];
        Vector3f high = points[0];
        for (const Vector3f& p : points)
        {
            low = Vector3f(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
            high = Vector3f(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
        }
        // The strip may face any way, so half the width multiplier widens the box on every axis.
        // Points (0, 0, 0) and (4, 0, 0) with a multiplier of 1 give centre (2, 0, 0) and extents
        // (2.5, 0.5, 0.5).
        const float half = m_Parameters->widthMultiplier * 0.5f;
        box = AABB((low + high) * 0.5f, (high - low) * 0.5f + Vector3f(half, half, half));
    }
    RendererData& rd = GetRendererDataForWrite();
    if (m_UseWorldSpace != 0 || points.empty())
    {
        // An empty line's box sits at the transform's origin, which is a world position.
        const Matrix4x4f inverse = RobustAffineInverse(world);
        // The local box encloses the world box carried back through the inverse, so it can be
        // larger than the line needs. Turned 45 degrees about z, extents (1, 1, 1) become about
        // (1.41, 1.41, 1), and carrying them forward again would give (2, 2, 1).
        rd.localBounds = AABB(inverse.MultiplyPoint3(box.m_Center), AbsoluteExtents(inverse, box.m_Extent));
        UpdateRendererTransformInfo(*this, access, data);
        // Written after the call, so that the exact world box stands in both places whatever the
        // call stored there.
        rd.worldBounds = box;
        // The handle indexes sceneBounds, so a renderer without a valid one must not write there.
        if (GetSceneHandle() != kInvalidSceneHandle)
            data.sceneBounds[GetSceneHandle()] = box;
    }
    else
    {
        rd.localBounds = box;
        // No world box is written here: the points are local, and only the other branch overrides
        // what this call leaves.
        UpdateRendererTransformInfo(*this, access, data);
    }
}
