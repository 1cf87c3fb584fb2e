#pragma once
// The component that turns the UI meshes of the canvas renderers beneath it into draw calls.
// Canvases nest: the topmost canvas of a chain (the root) owns the screen settings, nested canvases
// follow them and draw inside their parent's order unless they override sorting, in which case the
// canvas manager lists and sorts them like roots. Setters only store and flag; the frame does the
// work. Main thread only; the batch jobs read the render data and batch data, which is why both are
// changed only after the build fence.
#include <cstdint>
#include "Modules/UI/CanvasBatching.h"
#include "Modules/UI/CanvasRenderData.h"
#include "Runtime/Camera/MeshRendering/CanvasBatchIntermediateRenderer.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class Camera;
class Transform;

enum CanvasRenderMode : int32_t
{
    kRenderModeOverlay = 0,  // over the target display's screen, after all cameras
    kRenderModeCamera = 1,   // in front of its camera at the plane distance, drawn by that camera
    kRenderModeWorld = 2,    // a flat object in the world, drawn by every camera
};

// Bits of m_AdditionalShaderChannelsFlag.
enum ExtraVertexChannels : int32_t
{
    kExtraChannelTexCoord1 = 1,
    kExtraChannelTexCoord2 = 2,
    kExtraChannelTexCoord3 = 4,
    kExtraChannelNormal = 8,
    kExtraChannelTangent = 16,
};

class Canvas : public Behaviour
{
    DECLARE_OBJECT_CLASS(Canvas, Behaviour)
public:
    static constexpr float kMinScaleFactor = 0.0001f;
    static constexpr float kMinLoadedScaleFactor = 0.001f;
    static constexpr float kDefaultPlaneDistance = 100.0f;
    // What stored data of version 2 or lower used: uv1, normal and tangent.
    static constexpr int32_t kLegacyShaderChannels = kExtraChannelTexCoord1 | kExtraChannelNormal | kExtraChannelTangent;

    Canvas(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Canvas() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void WillDestroyComponent() override;
    // Drops the batching result and buffers so that the next update rebuilds everything.
    virtual void DropBatches();

    // ---- Chain -----------------------------------------------------------------------------------
    Canvas* GetParentCanvas() const { return m_ParentCanvas; }
    Canvas* GetRootCanvas();
    bool IsRootCanvas() const { return m_ParentCanvas == nullptr; }
    // The canvas itself when it overrides sorting or is a root, else the nearest ancestor that
    // overrides sorting, else the root.
    Canvas* GetSortingCanvas();
    const dynamic_array<Canvas*>& GetNestedCanvases() const { return m_NestedCanvases; }
    dynamic_array<Canvas*>& GetNestedCanvasesInternal() { return m_NestedCanvases; }
    float GetOrderWithinParent() const { return m_OrderWithinParent; }
    void SetOrderWithinParent(float order) { m_OrderWithinParent = order; }
    void FindParentCanvas();
    void OnOverrideSortingChanged();
    void UpdateCanvasMatrix();
    void ProcessTransformChanges();
    Transform* GetTransformPtr() const;
    bool IsBeingDestroyed() const { return m_BeingDestroyed; }
    // The canvas's GameObject is active in the hierarchy and the canvas is enabled.
    bool IsActiveAndEnabled() const;

    // ---- Effective settings ------------------------------------------------------------------------
    // The root's mode, except that a camera root whose camera is not alive counts as overlay.
    int32_t GetRenderMode();
    bool GetPixelPerfect();
    int32_t GetSortingLayerID() { return GetSortingCanvas()->m_SortingLayerID; }
    int32_t GetSortingOrder() { return GetSortingCanvas()->m_SortingOrder; }
    int32_t GetTargetDisplay() { return GetRootCanvas()->m_TargetDisplay; }
    InstanceID GetWorldCamera() { return GetRootCanvas()->m_Camera.GetInstanceID(); }
    Camera* GetWorldCameraPtr();
    float GetScaleFactor() { return GetRootCanvas()->m_ScaleFactor; }
    float GetReferencePixelsPerUnit() { return GetRootCanvas()->m_ReferencePixelsPerUnit; }
    // The root's grid size, 0.1 when the root's value is 0.
    float GetSortingGridNormalizedSize();
    float GetInheritedAlpha();
    const MinMaxAABB& GetHierarchyBounds();
    const MinMaxAABB& GetSortingBounds() { return GetSortingCanvas()->GetHierarchyBounds(); }
    void SetHierarchyBoundsDirty(bool withAncestors);

    // ---- Own fields --------------------------------------------------------------------------------
    int32_t GetOwnRenderMode() const { return m_RenderMode; }
    float GetPlaneDistance() const { return m_PlaneDistance; }
    bool GetOwnPixelPerfect() const { return m_PixelPerfect; }
    bool GetReceivesEvents() const { return m_ReceivesEvents; }
    bool GetOverrideSorting() const { return m_OverrideSorting; }
    bool GetOverridePixelPerfect() const { return m_OverridePixelPerfect; }
    float GetOwnSortingGridNormalizedSize() const { return m_SortingBucketNormalizedSize; }
    int32_t GetAdditionalShaderChannels() const { return m_AdditionalShaderChannelsFlag; }
    int32_t GetOwnSortingLayerID() const { return m_SortingLayerID; }
    int32_t GetOwnSortingOrder() const { return m_SortingOrder; }
    int16_t GetCachedSortingLayerValue() const { return m_CachedSortingLayerValue; }
    // The name of the canvas's own layer: "Default" for 0, "<unknown layer>" for an unknown id.
    core::string GetSortingLayerName() const;

    // ---- Setters: a value equal to the current one changes nothing ----------------------------------
    void SetRenderMode(int32_t mode);
    void SetWorldCamera(InstanceID camera);
    void SetScaleFactor(float scale);
    void SetReferencePixelsPerUnit(float value);
    void SetPixelPerfect(bool value);
    void SetOverridePixelPerfect(bool value);
    void SetPlaneDistance(float distance);
    void SetOverrideSorting(bool value);
    void SetSortingOrder(int32_t order);
    void SetSortingLayerID(int32_t id);
    void SetSortingLayerName(const core::string& name);
    void SetTargetDisplay(int32_t display);
    float SetSortingGridNormalizedSize(float value);
    void SetAdditionalShaderChannels(int32_t bits);
    void SetReceivesEvents(bool value) { m_ReceivesEvents = value; }

    // ---- Frame -----------------------------------------------------------------------------------------
    CanvasRenderData& GetRenderData() { return m_RenderData; }
    UI::CanvasBatchData& GetBatchData() { return m_BatchData; }
    JobFence& GetBuildFence() { return m_BuildFence; }
    // Lays a root screen-space canvas's RectTransform out to cover its screen or its camera's view
    // (with alignment, also in front of the camera), then passes the call to the nested canvases.
    void DriveRectTransform(bool alignWithCamera);
    // Moves a root camera canvas in front of its camera; adds 1 (position) and 2 (rotation) to
    // changeBits for what changed.
    void AlignWithCamera(uint32_t& changeBits);
    // The per-frame update: syncs changed renderers, rebuilds items and batches when flagged, then
    // updates the nested canvases.
    void UpdateRenderData(bool alignWithCamera);
    // The structural rebuild of the item list and draw order (runs only with kCanvasRebuildItems).
    void RebuildRenderItems();
    // The content rebuild: the batch and geometry jobs over the current items.
    void ScheduleBatchBuild(float alpha);
    // Draws the batches of an overlay canvas (and its nested canvases at their places).
    void DrawOverlay();
    // Hands one renderer per batch to the camera (unless forced, only to an active and enabled
    // one); counter orders the renderers of one emission.
    void EmitToCamera(Camera* camera, uint32_t& counter, bool force);

    // The canvas transform systems (the canvas system, the order system and the parenting system of
    // the hierarchy dispatch); -1 while not registered.
    static int32_t GetCanvasTransformSystem();
    static int32_t GetOrderTransformSystem();
    static int32_t GetParentingHierarchySystem();

    static void InitializeClass();
    static void CleanupClass();

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void SetTransformInterest(bool interested);
    void SendToHierarchy(const MessageIdentifier& message);
    void LeavePlace();
    void TakePlace();
    bool IsInParentNestedList() const;
    void RemoveFromParentNestedList();
    void AppendToParentNestedList();
    void ReplaceNaNFields();
    void DrawBatch(const UI::CanvasBatch& batch);
    void EmitBatch(const UI::CanvasBatch& batch, int32_t layer, Camera* camera, uint32_t counter, const Matrix4x4f& matrix);
    void ApplyChangedFields();

    // Stored.
    int32_t m_RenderMode;
    PPtr<Camera> m_Camera;
    float m_PlaneDistance;
    bool m_PixelPerfect;
    bool m_ReceivesEvents;
    bool m_OverrideSorting;
    bool m_OverridePixelPerfect;
    float m_SortingBucketNormalizedSize;
    int32_t m_AdditionalShaderChannelsFlag;
    int32_t m_SortingLayerID;
    int16_t m_SortingOrder;
    int8_t m_TargetDisplay;

    // Run time.
    Canvas* m_ParentCanvas;
    dynamic_array<Canvas*> m_NestedCanvases;
    float m_OrderWithinParent;
    float m_ScaleFactor;
    float m_ReferencePixelsPerUnit;
    float m_LastPlaneDistance;
    bool m_LastPixelPerfect;
    bool m_LastOverrideSorting;
    float m_LastSortingBucketNormalizedSize;
    int16_t m_CachedSortingLayerValue;
    bool m_BeingDestroyed;
    bool m_HierarchyBoundsDirty;
    MinMaxAABB m_HierarchyBounds;
    CanvasRenderData m_RenderData;
    UI::CanvasBatchData m_BatchData;
    JobFence m_BuildFence;
    // The renderers made from this canvas's batches this frame.
    CanvasBatchOwner m_BatchOwner;
};

// The product of the alphas of the enabled canvas groups between a transform and a stop transform
// (excluded), stopping early at a group that ignores parent groups; times `inherited` unless it
// stopped early.
float GetCanvasGroupAlpha(Transform* transform, Transform* stopTransform, float inherited);
