#pragma once
// The renderer that draws one BillboardAsset at its game object's position. It keeps the asset
// resolved and its local bounds in step with it (as a user of the asset), computes its world data
// in the update manager's jobs with a matrix of translation and scale only (billboards turn to the
// camera in their shader), and keeps the x and y world scale and the heading about world Y that
// the draws hand to the shader per vertex. Main thread, except UpdateTransformsJob.
#include "Runtime/Graphics/Billboards/BillboardAsset.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Objects/Transform/TransformAccess.h"

class BillboardRenderer : public Renderer, public BillboardAssetUser
{
    DECLARE_OBJECT_CLASS(BillboardRenderer, Renderer)
public:
    BillboardRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~BillboardRenderer() override;
    // The renderer as a BillboardRenderer, or null.
    static BillboardRenderer* FromBase(BaseRenderer* renderer);
    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    // 1 when the resolved asset names a material, else 0; every index gives the asset's material.
    int32_t GetMaterialCount() const override;
    int32_t GetMaterialID(int32_t index) const override;

    InstanceID GetBillboardID() const { return m_Billboard.GetInstanceID(); }
    // A different id is stored and resolved; the current one does nothing.
    void SetBillboard(InstanceID asset);
    // The asset the id resolves to (loading it when needed); null for 0 or when it cannot be had.
    BillboardAsset* GetBillboard() const { return m_Cached; }
    void UpdateCachedBillboard();

    void OnBillboardDeleted() override;
    void OnBillboardChanged() override;

    float GetScaleX() const { return m_ScaleX; }
    float GetScaleY() const { return m_ScaleY; }
    float GetYaw() const { return m_Yaw; }
    // The wind phase a tree's wind hands the billboard shader with each billboard; 0 without wind.
    float GetBillboardWindValue() const { return m_WindValue; }
    void SetBillboardWindValue(float value) { m_WindValue = value; }

    static void UpdateTransformsJob(void* jobData, uint32_t batchIndex, const TransformAccess* transforms, const uint64_t* changedMasks, uint32_t count);
    void UpdateTransform(TransformAccess access, struct RendererUpdateJobData& data);

private:
    PPtr<BillboardAsset> m_Billboard;
    BillboardAssetUserNode m_UserNode;
    BillboardAsset* m_Cached = nullptr;
    float m_ScaleX = 1.0f;
    float m_ScaleY = 1.0f;
    float m_Yaw = 0.0f;
    float m_WindValue = 0.0f;
};

// The heading about world Y of a world rotation, wrapped into [0, 2π): the Y angle of its Euler
// angles in the order Z, X, Y.
float BillboardYawOfRotation(const Quaternionf& rotation);
