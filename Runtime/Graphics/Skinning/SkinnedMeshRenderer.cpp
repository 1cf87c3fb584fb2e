/*
 * Keeps a skinned renderer's mesh, bones, bounds and weights in step with the skinned-renderer
 * manager, and works out the matrices and boxes that drawing and culling need. A change to the
 * mesh or the bones drops the manager's hierarchy cache and asks the update manager for another
 * update, in which UpdateTransformInfo derives the render matrix and bounds. Bone world matrices
 * come from the cache, the bound animator or the Transform objects, in that order of choice, and
 * feed both the skin matrices and the bounds. The calculations read m_CachedMesh, not m_Mesh, so
 * UpdateCachedMesh has to run after the reference changes.
 */
#include "Runtime/Graphics/Skinning/SkinnedMeshRenderer.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDeviceShared/MeshRenderingData.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Geometry/MinMaxAABB.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/Skinning/BlendShapeApply.h"
#include "Runtime/Graphics/Skinning/SkinnedHierarchyCache.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRendererManager.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRendering.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Transfer/NameConversionRegistry.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(SkinnedMeshRenderer, {.persistentTypeID = 137,
                                             .callbacks = {.initialize = SkinnedMeshRenderer::InitializeClass,
                                                           .cleanup = SkinnedMeshRenderer::CleanupClass}})
IMPLEMENT_TRANSFERS(SkinnedMeshRenderer)

namespace
{
const TransferMetaFlags kHiddenFlags = 0x1;

// The unchecked cast relies on InitializeClass registering this handler for the
// SkinnedMeshRenderer type; the same holds for the delete handler.
void HandleMeshModified(Object* receiver, int32_t, MessageData&)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->OnMeshModified();
}

void HandleMeshDeleted(Object* receiver, int32_t, MessageData&)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->OnMeshDeleted();
}

// Unit scale on purpose: skinned vertices already have the scale applied, so a scale in this
// matrix would act on them twice.
Matrix4x4f PoseMatrix(const Vector3f& position, const Quaternionf& rotation)
{
    Matrix4x4f m;
    m.SetTRS(position, rotation, Vector3f(1, 1, 1));
    return m;
}

// The exact inverse of PoseMatrix for the same position and rotation; it takes world-space boxes
// into the space of an unscaled render matrix.
Matrix4x4f InversePoseMatrix(const Vector3f& position, const Quaternionf& rotation)
{
    Matrix4x4f m;
    m.SetTRInverse(position, rotation);
    return m;
}

// Written as a negated "all ordered" test so that a NaN on any axis also counts as empty. A flat
// box with minimum equal to maximum is not empty, while the +inf/-inf start values of
// AccumulateBoneBounds are.
bool IsEmptyBox(const Vector3f& minimum, const Vector3f& maximum)
{
    return !(minimum.x <= maximum.x && minimum.y <= maximum.y && minimum.z <= maximum.z);
}

// The extent is half the size: (0,0,0) to (2,4,6) gives center (1,2,3) and extent (1,2,3). Needs a
// non-empty box, since +inf plus -inf would make the center NaN.
AABB BoxFromMinMax(const Vector3f& minimum, const Vector3f& maximum)
{
    return AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
}
}

SkinnedMeshRenderer::SkinnedMeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode, kRendererSkinnedMesh)
    , m_Bones(kMemDynamicArray)
    , m_BlendShapeWeights(label)
    , m_AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0))
    , m_CpuVertices(kMemDynamicArray)
{
    // The node names its owner, so that a mesh's user list can lead back to this renderer.
    m_MeshLink.user = this;
}

SkinnedMeshRenderer::~SkinnedMeshRenderer() = default;

void SkinnedMeshRenderer::InitializeClass()
{
    InitializeSkinning();
    MessageHandler& messages = GetMessageHandler();
    messages.RegisterMessageCallback(GetTypeStatic(), kOnDidModifyMeshDelete, &HandleMeshDeleted, nullptr);
    messages.RegisterMessageCallback(GetTypeStatic(), kOnDidModifyMesh, &HandleMeshModified, nullptr);
    // Data that calls the mesh reference m_LodMesh is accepted for m_Mesh, the name Transfer uses.
    RegisterAllowNameConversion("SkinnedMeshRenderer", "m_LodMesh", "m_Mesh");
    RegisterAllowNameConversion("SkinnedMeshRenderer", "m_Animation", "m_DisableAnimationWhenOffscreen");
}

void SkinnedMeshRenderer::CleanupClass()
{
    CleanupSkinning();
}

// The order of the calls is the stored layout, and the align flags pad after the byte-sized values
// and arrays, so moving, adding or removing a field changes how existing data is read.
template<class TransferFunction>
void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TRANSFER(m_Quality);
    // The members are uint8_t but are stored as bool, so they pass through locals and any non-zero
    // value is written as true.
    bool updateWhenOffscreen = m_UpdateWhenOffscreen != 0;
    bool skinnedMotionVectors = m_SkinnedMotionVectors != 0;
    transfer.Transfer(updateWhenOffscreen, "m_UpdateWhenOffscreen");
    transfer.Transfer(skinnedMotionVectors, "m_SkinnedMotionVectors", kAlignBytesFlag);
    TRANSFER(m_Mesh);
    transfer.Transfer(m_Bones, "m_Bones", kHiddenFlags | kAlignBytesFlag);
    transfer.Transfer(m_BlendShapeWeights, "m_BlendShapeWeights", kAlignBytesFlag);
    TRANSFER(m_RootBone);
    TRANSFER(m_AABB);
    bool dirty = m_DirtyAABB != 0;
    transfer.Transfer(dirty, "m_DirtyAABB", kHiddenFlags | kAlignBytesFlag);
    // Only a reading pass copies the locals back; when writing, the members stay as they are.
    if constexpr (TransferFunction::kIsReading)
    {
        m_UpdateWhenOffscreen = updateWhenOffscreen ? 1 : 0;
        m_SkinnedMotionVectors = skinnedMotionVectors ? 1 : 0;
        m_DirtyAABB = dirty ? 1 : 0;
    }
}

// ---- Object and renderer operations -------------------------------------------------------------

void SkinnedMeshRenderer::Reset()
{
    Super::Reset();
    m_Quality = 0;
    m_UpdateWhenOffscreen = 0;
    m_SkinnedMotionVectors = 1;
    m_AABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    InvalidateHierarchyCache();
}

void SkinnedMeshRenderer::InvalidateHierarchyCache()
{
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get())
        manager->InvalidateCache(*this);
}

void SkinnedMeshRenderer::MainThreadCleanup()
{
    // Unbinding waits for a pending bone-matrix job, so it comes before the resources are
    // released.
    UnbindAnimator();
    ReleaseClothRecords();
    // The node is a member of this object; left linked, the mesh's user list would point into a
    // destroyed renderer.
    if (m_MeshLink.IsLinked())
        m_MeshLink.Unlink();
    ReleaseGpuResources();
    Super::MainThreadCleanup();
}

void SkinnedMeshRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    CreateGpuResources();
    // Resolves the loaded reference into m_CachedMesh before the manager is refreshed below, so
    // that the manager meets the renderer with its current mesh.
    UpdateCachedMesh();
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get())
        manager->RefreshRenderer(*this);
    // Loading starts the motion-vector history anew.
    ReleaseGfxBufferHolder(m_PreviousBuffer);
    m_PreviousBuffer = nullptr;
}

void SkinnedMeshRenderer::Deactivate(DeactivateOperation operation)
{
    UnbindAnimator();
    Super::Deactivate(operation);
}

void SkinnedMeshRenderer::RendererBecameVisible()
{
    Super::RendererBecameVisible();
    m_NeedsSkinning = 1;
    // Tests the stored root bone reference, not the loaded transform, so a root bone that is set
    // but not loaded requests an update as well.
    if (m_UpdateWhenOffscreen != 0 || GetRootBoneID() != kInstanceIDNone)
        NotifyUpdateManager();
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get())
        manager->SetVisible(*this, true);
}

void SkinnedMeshRenderer::RendererBecameInvisible()
{
    Super::RendererBecameInvisible();
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get())
        manager->SetVisible(*this, false);
}

void SkinnedMeshRenderer::OnAddedToScene()
{
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get())
        manager->AddRenderer(*this);
}

void SkinnedMeshRenderer::OnRemovedFromScene()
{
    // The cloth pass in flight has to end while the renderer still holds its slot in the manager.
    FinishClothWriteBack();
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get())
        manager->RemoveRenderer(*this);
}

void SkinnedMeshRenderer::StorePreviousTransform()
{
    BaseRenderer::StorePreviousTransform();
}

// ---- Settings -------------------------------------------------------------------------------------

int32_t SkinnedMeshRenderer::GetEffectiveQuality() const
{
    // With m_Quality 0 and a quality level of 3 blend weights the result is 4; a level of 2 gives
    // 2, and anything lower gives 1. Without quality settings the fallback is 4.
    int32_t quality = m_Quality;
    if (quality <= 0)
    {
        QualitySettings* settings = GetQualitySettingsPtr();
        quality = settings != nullptr ? settings->GetCurrent().blendWeights : 4;
    }
    if (quality >= 3)
        return 4;
    return quality == 2 ? 2 : 1;
}

void SkinnedMeshRenderer::SetUpdateWhenOffscreen(bool update)
{
    // The manager is told before the member changes, so during this call GetUpdateWhenOffscreen
    // still returns the old value.
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get())
        manager->SetUpdateWhenOffscreen(*this, update);
    m_UpdateWhenOffscreen = update ? 1 : 0;
}

void SkinnedMeshRenderer::SetSkinnedMotionVectors(bool enabled)
{
    m_SkinnedMotionVectors = enabled ? 1 : 0;
    // Only the history goes; the current buffer stays in use, and RecordPreviousTransform stops
    // swapping the two.
    if (!enabled)
    {
        ReleaseGfxBufferHolder(m_PreviousBuffer);
        m_PreviousBuffer = nullptr;
    }
}

// Resolves the stored reference, so the result can differ from m_CachedMesh until UpdateCachedMesh
// runs.
Mesh* SkinnedMeshRenderer::GetMesh() const
{
    return m_Mesh.GetInstanceID() == kInstanceIDNone ? nullptr : m_Mesh.Get();
}

void SkinnedMeshRenderer::SetMesh(Mesh* mesh)
{
    // A null mesh passes this test and clears the reference; a refused mesh leaves the current one
    // in place.
    if (mesh != nullptr && mesh->GetSharedMeshData().m_VertexData.GetData() == nullptr)
    {
        ErrorStringObjectFormat(GetInstanceID(),
            "SkinnedMeshRenderer: Trying to set a mesh (\"%s\") that is unfit for use with SkinnedMeshRenderer. Most likely it "
            "doesn't have Skin information and/or is only assigned to the renderer during runtime, in which case Tovan isn't "
            "aware of its use with SkinnedMeshRenderer. Mark the mesh as Readable or assign it to the renderer in the Editor "
            "before building.", mesh->GetName());
        return;
    }
    // The cloth's job in flight still writes into the vertices skinned from the current mesh.
    FinishClothWriteBack();
    m_Mesh = PPtr<Mesh>::FromInstanceID(mesh != nullptr ? mesh->GetInstanceID() : kInstanceIDNone);
    UpdateCachedMesh();
}

void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = GetMesh();
    if (mesh != m_CachedMesh)
    {
        // The skeleton indices were resolved from the old mesh's bone names.
        UnbindAnimator();
        m_CachedMesh = mesh;
        InvalidateHierarchyCache();
        NotifyUpdateManager();
        // The node can sit in one mesh's user list at a time, so it leaves the old list before
        // joining the new one.
        if (m_MeshLink.IsLinked())
            m_MeshLink.Unlink();
        if (mesh != nullptr)
            mesh->AddUser(m_MeshLink);
    }
    // Outside the branch, so the count is read again even when the mesh pointer has not changed.
    m_BlendShapeCount = mesh != nullptr ? int32_t(mesh->GetBlendShapeData().channels.size()) : 0;
}

void SkinnedMeshRenderer::SetBones(const InstanceID* bones, uint32_t count)
{
    dynamic_array<PPtr<Transform>> list(kMemDynamicArray);
    list.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        list.push_back(PPtr<Transform>::FromInstanceID(bones[i]));
    m_Bones = std::move(list);
    // An empty list keeps the binding, because the animator supplies the bones exactly when
    // m_Bones is empty.
    if (count != 0)
        UnbindAnimator();
    InvalidateHierarchyCache();
    NotifyUpdateManager();
}

Transform* SkinnedMeshRenderer::GetRootBone() const
{
    return m_RootBone.GetInstanceID() == kInstanceIDNone ? nullptr : m_RootBone.Get();
}

void SkinnedMeshRenderer::SetRootBone(Transform* bone)
{
    m_RootBone = PPtr<Transform>::FromInstanceID(bone != nullptr ? bone->GetInstanceID() : kInstanceIDNone);
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get())
        manager->RefreshRenderer(*this);
    NotifyUpdateManager();
}

Transform& SkinnedMeshRenderer::GetActualRootBone() const
{
    if (Transform* root = GetRootBone())
        return *root;
    // Relies on the renderer belonging to a game object that has a transform.
    return *GetGameObject().QueryTransform();
}

// With update-when-offscreen on, the answer is the renderer's current local bounds, which follow
// the bones; otherwise it is the stored box in the space of the root bone.
AABB SkinnedMeshRenderer::GetLocalAABB()
{
    if (m_UpdateWhenOffscreen != 0)
        return GetLocalBounds();
    return m_AABB;
}

void SkinnedMeshRenderer::SetLocalAABB(const AABB& bounds)
{
    m_AABB = bounds;
    // Bounds set by hand count as final: with the flag clear, UpdateTransformInfo no longer
    // replaces them with a box calculated from the mesh.
    m_DirtyAABB = 0;
    if (SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get())
        manager->SetLocalBounds(*this, bounds);
    NotifyUpdateManager();
}

float SkinnedMeshRenderer::GetBlendShapeWeight(int32_t index) const
{
    // The two sizes can differ either way: the list is shorter until a weight is set, and can be
    // longer after a change to a mesh with fewer channels. With 3 channels and 5 stored weights,
    // index 4 reads as 0.
    const int32_t count = std::min(m_BlendShapeCount, int32_t(m_BlendShapeWeights.size()));
    return index >= 0 && index < count ? m_BlendShapeWeights[size_t(index)] : 0.0f;
}

void SkinnedMeshRenderer::SetBlendShapeWeight(int32_t index, float weight)
{
    if (index < 0 || index >= m_BlendShapeCount)
    {
        ErrorStringObjectFormat(GetInstanceID(), "Array index (%d) is out of bounds (size=%d)", index, m_BlendShapeCount);
        return;
    }
    // Fills the list up to the mesh's channel count with zeros but never shortens it. With 4
    // channels and an empty list, setting index 2 leaves 0, 0, weight, 0.
    while (int32_t(m_BlendShapeWeights.size()) < m_BlendShapeCount)
        m_BlendShapeWeights.push_back(0.0f);
    m_BlendShapeWeights[size_t(index)] = weight;
}

int32_t SkinnedMeshRenderer::GetActiveBlendShapeCount() const
{
    const int32_t count = std::min(m_BlendShapeCount, int32_t(m_BlendShapeWeights.size()));
    // Searches from the end, so idle channels below the last active one are included: weights 50,
    // 0, 30, 0 give 3.
    for (int32_t i = count - 1; i >= 0; --i)
        if (m_BlendShapeWeights[size_t(i)] > kBlendShapeWeightEpsilon)
            return i + 1;
    return 0;
}

void SkinnedMeshRenderer::OnMeshModified()
{
    // The mesh pointer and link stay valid, but the cache holds facts taken from the mesh, such as
    // its bone boxes and whether it has bone weights.
    InvalidateHierarchyCache();
    NotifyUpdateManager();
}

void SkinnedMeshRenderer::OnMeshDeleted()
{
    // Drops the raw pointer before it can dangle. m_Mesh keeps its reference, so a later
    // UpdateCachedMesh resolves it afresh.
    m_CachedMesh = nullptr;
    m_BlendShapeCount = 0;
    InvalidateHierarchyCache();
    NotifyUpdateManager();
}

// ---- Matrices and bounds ---------------------------------------------------------------------------

const SkinnedHierarchyCache* SkinnedMeshRenderer::GetHierarchyCache() const
{
    SkinnedMeshRendererManager* manager = SkinnedMeshRendererManager::Get();
    return manager != nullptr && m_ManagerIndex >= 0 ? manager->GetCache(m_ManagerIndex) : nullptr;
}

// Walks the whole transform list once and then picks out the bones, so ancestors shared by several
// bones are multiplied only once.
bool SkinnedMeshRenderer::CalculateBonesFromCache(const SkinnedHierarchyCache& cache, const Matrix4x4f& start, Matrix4x4f* out, int32_t count) const
{
    if (cache.GetBoneCount() < count)
        return false;
    dynamic_array<Matrix4x4f> world(kMemTempAlloc);
    // May stay uninitialized because the walk writes every entry, including entry 0.
    world.resize_uninitialized(size_t(cache.GetTransformCount()));
    WalkSkinnedHierarchy(cache, start, world.data());
    // A bone without a transform uses entry 0, which holds start itself: the identity when world
    // matrices are asked for, matching the Transform path.
    for (int32_t b = 0; b < count; ++b)
        out[b] = world[size_t(cache.boneEntries[size_t(b)])];
    return cache.anyBoneResolved || count == 0;
}

bool SkinnedMeshRenderer::CalculateBoneWorldMatrices(Matrix4x4f* out, int32_t count) const
{
    const SkinnedHierarchyCache* cache = GetHierarchyCache();
    // The cache serves only renderers with their own bone list; without one, the bones come from
    // the animator below.
    if (cache != nullptr && !m_Bones.empty())
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        return CalculateBonesFromCache(*cache, identity, out, count);
    }
    if (m_Bones.empty() && m_CachedMesh != nullptr && !m_CachedMesh->GetSharedMeshData().m_BindPose.empty())
        return CalculateAnimatorBoneWorldMatrices(out, count);
    if (int32_t(m_Bones.size()) < count)
        return false;
    bool anyResolved = false;
    for (int32_t b = 0; b < count; ++b)
    {
        Transform* bone = m_Bones[size_t(b)].GetInstanceID() == kInstanceIDNone ? nullptr : m_Bones[size_t(b)].Get();
        if (bone == nullptr)
        {
            // The slot is filled instead of skipped, so later bones keep the indices that bind
            // poses and bone boxes use.
            out[b].SetIdentity();
            continue;
        }
        bone->GetLocalToWorldMatrix(out[b]);
        anyResolved = true;
    }
    // Asking for zero bones succeeds; asking for some and finding none loaded fails, even though
    // out is filled with identities.
    return anyResolved || count == 0;
}

bool SkinnedMeshRenderer::CalculateSkinMatrices(const Matrix4x4f& root, Matrix4x4f* out, int32_t count) const
{
    // Guards the indexing of the bind poses in both paths below.
    if (m_CachedMesh == nullptr || int32_t(m_CachedMesh->GetSharedMeshData().m_BindPose.size()) < count)
        return false;
    const Matrix4x4f* bindPoses = m_CachedMesh->GetSharedMeshData().m_BindPose.data();
    // From the cache the walk starts at the root matrix: one product per bone fewer.
    const SkinnedHierarchyCache* cache = GetHierarchyCache();
    if (cache != nullptr && !m_Bones.empty())
    {
        if (!CalculateBonesFromCache(*cache, root, out, count))
            return false;
        // The walk already left root x world(bone) here, so multiplying the bind pose on the right
        // completes the same product as the slower path.
        for (int32_t b = 0; b < count; ++b)
            out[b] *= bindPoses[b];
        return true;
    }
    if (!CalculateBoneWorldMatrices(out, count))
        return false;
    for (int32_t b = 0; b < count; ++b)
    {
        // Built in a copy because *= multiplies on the right and root is needed again for the next
        // bone. A vertex thus passes through the bind pose first, then the bone's world matrix,
        // then root.
        Matrix4x4f m = root;
        m *= out[b];
        m *= bindPoses[b];
        out[b] = m;
    }
    return true;
}

bool SkinnedMeshRenderer::AccumulateBoneBounds(const Matrix4x4f* matrices, int32_t count, Vector3f& minimum, Vector3f& maximum) const
{
    minimum = Vector3f(INFINITY, INFINITY, INFINITY);
    maximum = Vector3f(-INFINITY, -INFINITY, -INFINITY);
    if (m_CachedMesh == nullptr || !m_CachedMesh->CheckBoneIndices(count))
        return false;
    const dynamic_array<MinMaxAABB>& boxes = m_CachedMesh->GetBonesBounds();
    if (int32_t(boxes.size()) < count)
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        const MinMaxAABB& box = boxes[size_t(i)];
        // Infinite corners mark a bone without vertices. Turning such a box into center and extent
        // would give NaN, which would spoil the union.
        if (box.m_Min == Vector3f(INFINITY, INFINITY, INFINITY) || box.m_Max == Vector3f(-INFINITY, -INFINITY, -INFINITY))
            continue;
        const AABB moved = TransformAABB(BoxFromMinMax(box.m_Min, box.m_Max), matrices[i]);
        const Vector3f low = moved.m_Center - moved.m_Extent;
        const Vector3f high = moved.m_Center + moved.m_Extent;
        minimum = Vector3f(std::min(minimum.x, low.x), std::min(minimum.y, low.y), std::min(minimum.z, low.z));
        maximum = Vector3f(std::max(maximum.x, high.x), std::max(maximum.y, high.y), std::max(maximum.z, high.z));
    }
    // True even if every box was skipped, so callers must also test the result with IsEmptyBox.
    return true;
}

bool SkinnedMeshRenderer::CalculateRootSpaceAABB(AABB& out) const
{
    if (m_CachedMesh == nullptr)
        return false;
    const int32_t count = int32_t(m_CachedMesh->GetSharedMeshData().m_BindPose.size());
    dynamic_array<Matrix4x4f> matrices(kMemTempAlloc);
    matrices.resize_uninitialized(size_t(count));
    if (!CalculateBoneWorldMatrices(matrices.data(), count))
        return false;
    // Takes the bones from world space into the root bone's local space, its scale included. With
    // an unrotated, unscaled root at x = 3, a bone at x = 5 ends up at x = 2.
    const Matrix4x4f toRoot = GetActualRootBone().GetWorldToLocalMatrix();
    for (Matrix4x4f& m : matrices)
    {
        Matrix4x4f left = toRoot;
        left *= m;
        m = left;
    }
    Vector3f minimum, maximum;
    // Bones that carry no vertex give no box; such a mesh keeps its bounds dirty.
    if (!AccumulateBoneBounds(matrices.data(), count, minimum, maximum) || IsEmptyBox(minimum, maximum))
        return false;
    out = BoxFromMinMax(minimum, maximum);
    return true;
}

void SkinnedMeshRenderer::UpdateTransformInfo()
{
    RendererData& data = GetRendererDataForWrite();
    Transform& root = GetActualRootBone();
    Vector3f position;
    Quaternionf rotation;
    root.GetPositionAndRotation(position, rotation);
    const TransformAccess access = root.GetTransformAccess();
    const int32_t type = access.hierarchy->GetWorldTransformType(int32_t(access.index));
    // A missing mesh counts as skinned, so in the unskinned case m_CachedMesh is known to be
    // non-null.
    const bool skinned = m_CachedMesh == nullptr || !m_CachedMesh->GetSkin().empty();
    const Matrix4x4f rootMatrix = root.GetLocalToWorldMatrix();
    const Matrix4x4f pose = PoseMatrix(position, rotation);
    const bool carriesScale = !skinned && type != 0;
    data.worldMatrix = carriesScale ? rootMatrix : pose;
    // Without scale in the matrix only the mirroring flag is kept: the mirroring is then in the
    // vertices, and it still reverses the triangles' winding.
    data.transformType = uint32_t(carriesScale ? type : (type & kOddNegativeScaleTransform));

    if (m_UpdateWhenOffscreen != 0 && skinned && m_CachedMesh != nullptr)
    {
        const int32_t count = int32_t(m_CachedMesh->GetSharedMeshData().m_BindPose.size());
        dynamic_array<Matrix4x4f> matrices(kMemTempAlloc);
        matrices.resize_uninitialized(size_t(count));
        Vector3f minimum, maximum;
        // With no bone box at all the bounds fall back to m_AABB below instead of reaching culling
        // as an inverted infinite box.
        if (CalculateBoneWorldMatrices(matrices.data(), count) && AccumulateBoneBounds(matrices.data(), count, minimum, maximum)
            && !IsEmptyBox(minimum, maximum))
        {
            // The bone matrices are world matrices, so the union is the world box already; the
            // local box is derived from it. Returning here leaves m_AABB and its dirty flag
            // untouched.
            data.worldBounds = BoxFromMinMax(minimum, maximum);
            data.localBounds = TransformAABB(data.worldBounds, InversePoseMatrix(position, rotation));
            return;
        }
    }

    if (m_DirtyAABB != 0)
    {
        if (skinned)
        {
            AABB box;
            if (CalculateRootSpaceAABB(box))
            {
                m_AABB = box;
                m_DirtyAABB = 0;
            }
            else
            {
                // The flag stays set, so the next update tries again; until then the bounds are a
                // point at the root bone's origin.
                m_AABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
            }
        }
        else
        {
            m_AABB = m_CachedMesh->GetBounds();
            m_DirtyAABB = 0;
        }
    }
    data.localBounds = m_AABB;
    if (type != 0)
    {
        // Has to run while localBounds still equals m_AABB, the root-space box that rootMatrix
        // expects; the block below then replaces it.
        data.worldBounds = TransformAABB(data.localBounds, rootMatrix);
        if (!carriesScale)
        {
            // The render matrix lacks the scale that m_AABB leaves to the root matrix, so the box
            // is moved into the unscaled space. With a uniform root scale of 2 this product is a
            // scale by 2, and an extent of 1 becomes 2.
            Matrix4x4f space = InversePoseMatrix(position, rotation);
            space *= rootMatrix;
            data.localBounds = TransformAABB(m_AABB, space);
        }
    }
    else
    {
        data.worldBounds = TransformAABB(data.localBounds, pose);
    }
}

void SkinnedMeshRenderer::RecordPreviousTransform(int32_t frameIndex, const Matrix4x4f& saved)
{
    // Repeated calls within a frame must do nothing, as a second swap would undo the first. The -1
    // test keeps a renderer without history from matching a frame index of -1.
    if (GetLastUpdateStamp() == frameIndex && GetLastUpdateStamp() != -1)
        return;
    RendererData& data = GetRendererDataForWrite();
    // Without history the current matrix doubles as the previous one, so the first frame shows no
    // object motion.
    data.previousWorldMatrix = GetLastUpdateStamp() == -1 ? data.worldMatrix : saved;
    // Last frame's vertices become the previous ones, and the older buffer becomes current for the
    // next skinning to reuse or replace.
    if (m_SkinnedMotionVectors != 0)
        std::swap(m_CurrentBuffer, m_PreviousBuffer);
    SetLastUpdateStamp(frameIndex);
}

void SkinnedMeshRenderer::ReleaseSkinnedBuffers()
{
    ReleaseGfxBufferHolder(m_CurrentBuffer);
    ReleaseGfxBufferHolder(m_PreviousBuffer);
    // Cleared so that no later call releases the same references again.
    m_CurrentBuffer = nullptr;
    m_PreviousBuffer = nullptr;
}
