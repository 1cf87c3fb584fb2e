#pragma once
// The renderer that draws a mesh deformed by bones and blend shapes. It names its mesh directly,
// a list of bone transforms and an optional root bone; its render matrix is the root bone's
// position and rotation, and the skinned vertices (all scale applied) are produced each frame into
// a device vertex buffer it owns, which its render nodes draw in place of the mesh's first stream.
// The skinned-renderer manager keeps a slot per renderer in the scene for the per-frame bounds
// update and the skinning pass.
//
// Main thread only, except the skinning jobs, which read a record that owns what they need.
#include "Runtime/Core/Logging/CauseReportLatch.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Objects/PPtr.h"

class Cloth;
class Transform;
struct ClothPose;
struct CountedGfxBufferHolder;
struct SkinningInfo;
struct SkinnedHierarchyCache;
struct TransformAccess;
struct RendererUpdateJobData;
struct AnimatorSkinJobData;
struct GpuSkinningInfo;
class GfxDevice;
class SkinPoseBuffer;
class GfxBuffer;

// PrepareSkin flags.
enum SkinPrepareFlags : int32_t
{
    kSkinKeepOutputBuffer = 1,   // do not create or refresh the output buffer
    kSkinIntoCpuVertices = 2,    // the destination is the renderer's CPU vertex array
    kSkinAllowGpu = 8,
};

// Player setting and device together allow GPU skinning; the compute form when the caps add it.
bool IsGpuSkinningEnabled();
bool UsesComputeSkinning();
// The device-reset hook: every skinned renderer releases its GPU skinning resources, then all
// create them again. Installed with the skinning module.
void RecreateAllSkinnedRendererGpuResources();
void InstallGpuSkinningHooks();
void RemoveGpuSkinningHooks();

class SkinnedMeshRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(SkinnedMeshRenderer, Renderer)
public:
    SkinnedMeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SkinnedMeshRenderer() override;
    static void InitializeClass();
    static void CleanupClass();

    // ---- Object and renderer operations -----------------------------------------------------------
    void Reset() override;
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    void OnAddedToScene() override;
    void OnRemovedFromScene() override;
    // Rolls the matrix only; the skinned buffers swap once per frame in RecordPreviousTransform.
    void StorePreviousTransform() override;

    // ---- Settings --------------------------------------------------------------------------------
    int32_t GetQuality() const { return m_Quality; }
    void SetQuality(int32_t quality) { m_Quality = quality; }
    // 1, 2 or 4: m_Quality, or the quality level's blend weights when it is 0 or below; 3 and
    // above become 4, since only those three influence layouts exist.
    int32_t GetEffectiveQuality() const;
    bool GetUpdateWhenOffscreen() const { return m_UpdateWhenOffscreen != 0; }
    void SetUpdateWhenOffscreen(bool update);
    bool GetSkinnedMotionVectors() const { return m_SkinnedMotionVectors != 0; }
    void SetSkinnedMotionVectors(bool enabled);

    Mesh* GetMesh() const;
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    // Refuses, with an error naming it, a mesh without CPU vertex data.
    void SetMesh(Mesh* mesh);
    void UpdateCachedMesh();

    const dynamic_array<PPtr<Transform>>& GetBones() const { return m_Bones; }
    void SetBones(const InstanceID* bones, uint32_t count);
    Transform* GetRootBone() const;
    void SetRootBone(Transform* bone);
    InstanceID GetRootBoneID() const { return m_RootBone.GetInstanceID(); }
    // The root bone when set and loaded, else the renderer's own transform.
    Transform& GetActualRootBone() const;

    AABB GetLocalAABB();
    void SetLocalAABB(const AABB& bounds);
    const AABB& GetStoredAABB() const { return m_AABB; }
    bool IsAABBDirty() const { return m_DirtyAABB != 0; }

    int32_t GetBlendShapeCount() const { return m_BlendShapeCount; }
    float GetBlendShapeWeight(int32_t index) const;
    void SetBlendShapeWeight(int32_t index, float weight);
    const dynamic_array<float>& GetBlendShapeWeights() const { return m_BlendShapeWeights; }
    // One past the highest channel whose weight is above 1e-4, or 0.
    int32_t GetActiveBlendShapeCount() const;

    // ---- Matrices and bounds --------------------------------------------------------------------
    // World matrices of the first `count` bones (identity for a bone that is not loaded); false
    // when m_Bones holds fewer than count or none resolves.
    bool CalculateBoneWorldMatrices(Matrix4x4f* out, int32_t count) const;
    // root x world(bone i) x bindpose(i).
    bool CalculateSkinMatrices(const Matrix4x4f& root, Matrix4x4f* out, int32_t count) const;
    // The union of the mesh's per-bone boxes moved by the matrices; false without mesh or boxes,
    // or when bone indices reach count. No box at all leaves min +inf and max -inf.
    bool AccumulateBoneBounds(const Matrix4x4f* matrices, int32_t count, Vector3f& minimum, Vector3f& maximum) const;
    // Render matrix, transform type, local and world bounds from the root bone and the bones.
    void UpdateTransformInfo();
    // Previous render matrix and, with skinned motion vectors, the skinned buffers advance once
    // per frame index whichever path reaches the renderer first.
    void RecordPreviousTransform(int32_t frameIndex, const Matrix4x4f& saved);

    // ---- Skinning ------------------------------------------------------------------------------
    // A filled record (one reference for the caller) or null when nothing can be skinned.
    SkinningInfo* PrepareSkin(int32_t flags);
    // The record for particle emission: skin matrices relative to root (mesh space to the
    // caller's space), the active blend-shape weights, never GPU, and no source, destination or
    // output buffer (the caller fills them). Null without mesh or when the bones cannot be had.
    SkinningInfo* PrepareSkinForEmission(const Matrix4x4f& root);
    // Skins now into the current buffer; false when the renderer cannot be skinned.
    bool SkinSingle();
    // Makes the current output buffer fit the mesh's first stream and the skinning path (a GPU
    // path writes it on the device); reused when it still fits.
    void CreateSkinnedVertexBuffer(bool gpuSkinning = false);
    // Hands a GPU record to the device. Compute skinning: the pose into the pose buffer, then the
    // source, weights, pose buffer and output to the built-in shader. Otherwise the pose to the
    // device's skinning object, then the source, weights and output; last runs the device's queued
    // skinning. The caller keeps its reference on the record.
    void SkinOnGpuDevice(SkinningInfo& info, bool last, GfxDevice& device);
    // The device's per-renderer skinning object, or null when the device cannot skin on the GPU.
    GpuSkinningInfo* GetGpuSkinningInfo() const { return m_GpuSkinning; }
    // The pose buffer of compute skinning, or null when the device has no compute.
    SkinPoseBuffer* GetPoseBuffer() const { return m_PoseBuffer; }
    // Around a device reset: releasing ends the pending work and drops the skinned buffers, the
    // device skinning object and the pose buffer; creating asks the device for a new object (null
    // without GPU skinning) and makes a pose holder where compute runs.
    void ReleaseGpuResources();
    void CreateGpuResources();
    CountedGfxBufferHolder* GetCurrentSkinnedBuffer() const { return m_CurrentBuffer; }
    CountedGfxBufferHolder* GetPreviousSkinnedBuffer() const { return m_PreviousBuffer; }
    bool NeedsSkinning() const { return m_NeedsSkinning != 0; }
    // Writes the skinned vertices, relative to this renderer's transform, into target; nothing
    // without a mesh or for the renderer's own mesh.
    void BakeMesh(Mesh* target);

    // ---- Animator binding (bones from the skeleton of the nearest animator above, when m_Bones is
    // empty) ------------------------------------------------------------------------------------------
    // Unbinds, then binds to the animator on this game object or the nearest ancestor; false without
    // mesh, animation module or animator, or when a hash names no skeleton node. With an animator
    // found, logs when the mesh's bone-name hashes and bind poses differ in number.
    bool BindToAnimator();
    // Waits for a pending bone-matrix job and drops the binding; nothing when unbound.
    void UnbindAnimator();
    // The animator's event callback: the kind the animator sends when it goes away unbinds.
    static void OnAnimatorEvent(void* userData, Object* animator, int32_t kind);
    Component* GetBoundAnimator() const { return m_BoundAnimator; }
    const JobFence& GetBoneMatrixFence() const { return m_BoneMatrixFence; }
    // Job data for the bound animator's skin-matrix job in temporary job memory (freed by the job
    // that runs it), with a reference on the mesh's shared data when asked; null when unbound.
    AnimatorSkinJobData* CreateAnimatorSkinJobData(Matrix4x4f* destination, int32_t boneCount, bool takeMeshReference, uint8_t mode) const;

    // ---- Cloth (the cloth module attaches its cloth; its vertices are skinned on the CPU) -----------
    // Null detaches; either way the manager's copy of the bones is dropped.
    void SetCloth(Cloth* cloth);
    Cloth* GetCloth() const { return m_Cloth; }
    // Records the frame's skin matrices and root pose for the cloth; false without cloth or mesh,
    // or when the bones cannot be had.
    bool PrepareClothSkinning();
    // After the mesh changed under the cloth: skins at once and hands the cloth its final input.
    void UpdateClothSkinning();
    // The frame's root pose, from PrepareClothSkinning until the cloth pass; or null.
    const ClothPose* GetClothPose() const { return m_ClothPose; }
    // The CPU-skinned vertices handed to the cloth, which writes its simulation back into them.
    dynamic_array<uint8_t>& GetCpuVertices() { return m_CpuVertices; }
    // Drops the frame's cloth skinning record and root pose.
    void ReleaseClothRecords();
    // A renderer with a cloth lets the cloth's pass in flight finish before it leaves the scene.
    void FinishClothWriteBack();
    // Copies each renderer's simulated vertices into its output buffer (a fresh one when another
    // holder still draws the current one) and its bounds from the cloth's world box.
    static void UploadClothResults(SkinnedMeshRenderer* const* renderers, uint32_t count);

    int32_t GetManagerIndex() const { return m_ManagerIndex; }
    void SetManagerIndex(int32_t index) { m_ManagerIndex = index; }

    void OnMeshModified();
    void OnMeshDeleted();

private:
    bool CalculateRootSpaceAABB(AABB& out) const;
    // Whether a record of the mesh may skin on the GPU: the layout the GPU reads, the device's
    // skinning object or, for compute, the pose holder and buffers the kernels can name.
    bool CanSkinOnGpu(Mesh& mesh, GfxBuffer* boneWeights);
    // The counts, matrices and weights every record shares; skin matrices relative to emissionRoot
    // when given, else to the root bone. Null, logging bad bone indices, when nothing can be skinned.
    SkinningInfo* CreateSkinRecord(Mesh& mesh, const Matrix4x4f* emissionRoot, bool& skinned);
    void ReleaseSkinnedBuffers();
    // The manager's copy of where the bones sit no longer holds.
    void InvalidateHierarchyCache();
    // Null without a slot or with an invalid cache.
    const SkinnedHierarchyCache* GetHierarchyCache() const;
    // out[b] := start x world(bone b) from the cache; false when it covers fewer bones or none resolved.
    bool CalculateBonesFromCache(const SkinnedHierarchyCache& cache, const Matrix4x4f& start, Matrix4x4f* out, int32_t count) const;
    // Schedules the animator's skin-matrix job into the record after the animator's evaluation;
    // false (nothing scheduled) when the module has no such job.
    bool ScheduleAnimatorSkinMatrices(SkinningInfo& info, int32_t boneCount);
    // The bound animator's bone world matrices, computed now; false when unbound.
    bool CalculateAnimatorBoneWorldMatrices(Matrix4x4f* out, int32_t count) const;

    PPtr<Mesh> m_Mesh;
    Mesh* m_CachedMesh = nullptr;
    dynamic_array<PPtr<Transform>> m_Bones;
    PPtr<Transform> m_RootBone;
    int32_t m_BlendShapeCount = 0;
    dynamic_array<float> m_BlendShapeWeights;
    AABB m_AABB;
    int32_t m_Quality = 0;
    uint8_t m_UpdateWhenOffscreen = 0;
    uint8_t m_SkinnedMotionVectors = 1;
    uint8_t m_DirtyAABB = 1;
    uint8_t m_NeedsSkinning = 0;
    // Set while the mesh's unskinnable positions have been reported: PrepareSkin runs at every frame.
    CauseReportLatch m_UnskinnablePositionsReport;
    CountedGfxBufferHolder* m_CurrentBuffer = nullptr;
    CountedGfxBufferHolder* m_PreviousBuffer = nullptr;
    GpuSkinningInfo* m_GpuSkinning = nullptr;
    SkinPoseBuffer* m_PoseBuffer = nullptr;
    dynamic_array<uint8_t> m_CpuVertices;
    uint32_t m_ChannelMask = 0;
    MeshUserNode m_MeshLink;
    int32_t m_ManagerIndex = -1;
    Component* m_BoundAnimator = nullptr;
    dynamic_array<uint16_t> m_SkeletonIndices;
    uint32_t m_RootSkeletonIndex = 0;
    JobFence m_BoneMatrixFence;
    Cloth* m_Cloth = nullptr;
    SkinningInfo* m_ClothSkinning = nullptr;
    ClothPose* m_ClothPose = nullptr;
    uint8_t m_ClothSkinningValid = 0;
};
