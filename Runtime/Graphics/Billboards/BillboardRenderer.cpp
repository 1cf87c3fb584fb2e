/*
 * Ties a renderer to the billboard asset its id names and computes the world matrix, bounds, scale
 * and heading the draws need. UpdateCachedBillboard resolves the id, links the renderer into the
 * asset's user list and copies the asset's bounds; the asset's callbacks then keep those bounds
 * current. Changes to the bounds are reported to the update manager, whose job calls
 * UpdateTransform to turn them into world data. The link must be undone before the renderer goes
 * away, because the list node is a member of it.
 */
#include "Runtime/Graphics/Billboards/BillboardRenderer.h"
#include <cmath>
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(BillboardRenderer, {.persistentTypeID = 227, .callbacks = {.initialize = BillboardRenderer::InitializeClass}})
IMPLEMENT_TRANSFERS(BillboardRenderer)

namespace
{
const float kBillboardTwoPi = 6.2831855f;
}

// Subtracts whole turns, rounding down, so negative angles wrap upwards: -1.5708 gives
// floor(-0.25) = -1 and so 4.7124, while 7.0 gives floor(1.11) = 1 and so 0.7168.
float BillboardYawOfRotation(const Quaternionf& rotation)
{
    const float a = QuaternionToEuler(rotation, kOrderZXY).y;
    return a - std::floor(a / kBillboardTwoPi) * kBillboardTwoPi;
}

BillboardRenderer::BillboardRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode, kRendererBillboard)
{
    SetCastShadows(0);
    SetReceiveShadows(false);
    SetLightProbeUsage(0);
    SetReflectionProbeUsage(0);
    // Must be set before the node is linked, as the asset calls through this pointer without
    // testing it.
    m_UserNode.user = this;
    m_Data.localBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

BillboardRenderer::~BillboardRenderer() = default;

BillboardRenderer* BillboardRenderer::FromBase(BaseRenderer* base)
{
    // The type tag is tested before the cast to Renderer, and the class check after it confirms
    // the exact cast.
    if (base == nullptr || base->GetRendererType() != kRendererBillboard)
        return nullptr;
    Renderer* renderer = static_cast<Renderer*>(base);
    return renderer->Is<BillboardRenderer>() ? static_cast<BillboardRenderer*>(renderer) : nullptr;
}

void BillboardRenderer::InitializeClass()
{
    if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
        updates->RegisterRendererType(kRendererBillboard, &BillboardRenderer::UpdateTransformsJob, &RendererUpdateManager::PrepareDefaultJobData,
                                      &RendererUpdateManager::PrepareDefaultSingleJobData, &RendererUpdateManager::FinishDefaultJobData);
}

template<class TransferFunction>
void BillboardRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Billboard);
}

void BillboardRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Transfer reads the id alone; the pointer, the link and the bounds are made here.
    UpdateCachedBillboard();
}

void BillboardRenderer::MainThreadCleanup()
{
    // After OnBillboardDeleted the pointer is already null, so asset and renderer can be cleaned
    // up in either order.
    if (m_Cached != nullptr)
        m_Cached->RemoveUser(m_UserNode);
    m_Cached = nullptr;
    Super::MainThreadCleanup();
}

int32_t BillboardRenderer::GetMaterialCount() const
{
    return m_Cached != nullptr && m_Cached->GetMaterial().GetInstanceID() != kInstanceIDNone ? 1 : 0;
}

int32_t BillboardRenderer::GetMaterialID(int32_t) const
{
    return m_Cached != nullptr ? m_Cached->GetMaterial().GetInstanceID() : kInstanceIDNone;
}

void BillboardRenderer::SetBillboard(InstanceID asset)
{
    // Compares ids, not the resolved pointer, so setting the same id does not retry a failed
    // resolution; UpdateCachedBillboard does.
    if (asset == m_Billboard.GetInstanceID())
        return;
    m_Billboard = PPtr<BillboardAsset>::FromInstanceID(asset);
    UpdateCachedBillboard();
}

void BillboardRenderer::UpdateCachedBillboard()
{
    BillboardAsset* asset = m_Billboard.GetInstanceID() != kInstanceIDNone ? static_cast<BillboardAsset*>(m_Billboard) : nullptr;
    if (asset == m_Cached)
        return;
    // Has to come before AddUser below: the renderer has a single node, and AddUser ignores one
    // that is still linked.
    if (m_Cached != nullptr)
        m_Cached->RemoveUser(m_UserNode);
    m_Cached = asset;
    // AddUser does not call back, so the bounds are fetched here and not left to
    // OnBillboardChanged.
    m_Data.localBounds = asset != nullptr ? asset->GetBounds() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    NotifyUpdateManager();
    if (asset != nullptr)
        asset->AddUser(m_UserNode);
}

void BillboardRenderer::OnBillboardChanged()
{
    m_Data.localBounds = m_Cached != nullptr ? m_Cached->GetBounds() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    NotifyUpdateManager();
}

// Called while the asset walks its list. Calling RemoveUser here would clear the next pointer that
// walk still needs.
void BillboardRenderer::OnBillboardDeleted()
{
    // The asset unlinks every node itself; the id stays for a later resolution.
    m_Cached = nullptr;
    m_Data.localBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    NotifyUpdateManager();
}

// Runs in the update manager's jobs. Transforms without a billboard renderer are skipped.
void BillboardRenderer::UpdateTransformsJob(void* jobData, uint32_t, const TransformAccess* transforms, const uint64_t*, uint32_t count)
{
    RendererUpdateJobData& data = *static_cast<RendererUpdateJobData*>(jobData);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (BillboardRenderer* billboard = FromBase(FindRendererOfType(transforms[i], kRendererBillboard)))
            billboard->UpdateTransform(transforms[i], data);
    }
}

void BillboardRenderer::UpdateTransform(TransformAccess access, RendererUpdateJobData& data)
{
    const int32_t slot = int32_t(access.index);
    Vector3f position;
    Quaternionf rotation;
    access.hierarchy->CalculateWorldPositionAndRotation(slot, position, rotation);
    // The lossy scale: the rotation taken out of the world rotation-and-scale, its diagonal kept.
    Matrix3x3f rotationScale;
    access.hierarchy->CalculateWorldRotationAndScale(slot, rotationScale);
    Matrix3x3f r;
    QuaternionToMatrix3x3(rotation, r);
    float scale[2];
    // Each scale is the dot product of matching columns in the two matrices. A quarter turn about
    // Y with x scale 2 has the columns (0, 0, -1) and (0, 0, -2), which gives 2. Unlike a column's
    // length, this keeps the sign of a mirrored axis.
    for (int axis = 0; axis < 2; ++axis)
        scale[axis] = r.Get(0, axis) * rotationScale.Get(0, axis) + r.Get(1, axis) * rotationScale.Get(1, axis) + r.Get(2, axis) * rotationScale.Get(2, axis);
    m_ScaleX = scale[0];
    m_ScaleY = scale[1];
    m_Yaw = BillboardYawOfRotation(rotation);

    // No rotation, and the Z axis takes the x scale: the shader turns the billboard.
    Matrix4x4f world;
    world.SetIdentity();
    world.Get(0, 0) = m_ScaleX;
    world.Get(1, 1) = m_ScaleY;
    world.Get(2, 2) = m_ScaleX;
    world.Get(0, 3) = position.x;
    world.Get(1, 3) = position.y;
    world.Get(2, 3) = position.z;
    const AABB& local = m_Data.localBounds;
    // The centre takes the signed scale, but the extent takes its magnitude, since an extent must
    // not be negative. With y scale -2, a centre of 4 and an extent of 5 become -8 and 10.
    const AABB bounds(position + Vector3f(m_ScaleX * local.m_Center.x, m_ScaleY * local.m_Center.y, m_ScaleX * local.m_Center.z),
                      Vector3f(std::fabs(m_ScaleX) * local.m_Extent.x, std::fabs(m_ScaleY) * local.m_Extent.y, std::fabs(m_ScaleX) * local.m_Extent.z));
    RendererData& rd = GetRendererDataForWrite();
    rd.transformType = uint32_t(access.hierarchy->GetWorldTransformType(slot));
    // The old matrix moves to previousWorldMatrix on the first update in a frame; a second update
    // in that frame leaves it alone. A stamp of -1 means no update yet, so the new matrix serves
    // as both and no motion shows. This must precede the write to worldMatrix.
    if (GetLastUpdateStamp() != data.frameStamp)
    {
        rd.previousWorldMatrix = GetLastUpdateStamp() == -1 ? world : rd.worldMatrix;
        SetLastUpdateStamp(data.frameStamp);
    }
    rd.worldMatrix = world;
    rd.worldBounds = bounds;
    // The scene's bounds array is indexed by the handle, so a renderer outside the scene has no
    // entry to write.
    if (GetSceneHandle() != kInvalidSceneHandle)
        data.sceneBounds[GetSceneHandle()] = bounds;
}
