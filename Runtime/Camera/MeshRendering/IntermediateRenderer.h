#pragma once
// A renderer that lives for one frame: made by a request to draw something this frame without a
// component, appended to the per-frame part of the global renderer scene or of one camera's
// scene, culled and turned into render nodes like a registered renderer, and deleted when that
// part of the scene is emptied after rendering (through DeleteRenderer, which each kind
// implements for its own allocator). Main thread only.
#include <cstdint>
#include "Runtime/Graphics/BaseRenderer.h"

struct RenderNode;
struct NodeFillRequest;

class IntermediateRenderer : public BaseRenderer
{
public:
    // Renderer type 11, no material, no own sheet, layer 0.
    IntermediateRenderer();
    // Clears the visible bit and releases the own sheet and the active one.
    ~IntermediateRenderer() override;
    IntermediateRenderer(const IntermediateRenderer&) = delete;
    IntermediateRenderer& operator=(const IntermediateRenderer&) = delete;

    int32_t GetLayer() const override { return m_Layer; }
    int32_t GetMaterialCount() const override { return 1; }
    int32_t GetMaterialID(int32_t) const override { return m_MaterialID; }
    void DeleteRenderer() override;

    // Fills a render node for this renderer and answers its index, -1 when the renderer adds none.
    virtual int32_t AddAsRenderNode(RenderNode* nodes, const NodeFillRequest& request);

    // Layers of 32 and above become 0. The world matrix's scale class (with bit 2 for a mirroring
    // matrix) becomes the transform type, the local bounds moved by it the world bounds. The
    // renderer is visible from the start.
    void Initialize(const Matrix4x4f& objectToWorld, const AABB& localBounds, int32_t materialID, int32_t layer, uint64_t sceneCullingMask,
                    uint8_t castShadows, bool receiveShadows);
    // Camera id 0 appends the renderer to the global scene, another id to that camera's own scene
    // (made when it has none). Answers the scene's bounds entry, null without a scene.
    AABB* AddToScene(int32_t cameraID);
    // The caller has computed the block's hash: a block equal to the own sheet is not copied
    // again. The own sheet becomes the sheet the render node uses.
    void SetPropertyBlock(const ShaderPropertySheet& block);

    uint64_t GetSceneCullingMask() const { return m_SceneCullingMask; }
    // The object whose position probes are sampled at, instead of the renderer's own bounds.
    void SetProbeAnchor(int32_t anchorInstanceID) { m_ProbeAnchor = anchorInstanceID; }
    const ShaderPropertySheet* GetOwnProperties() const { return m_OwnProperties; }

protected:
    // The sheet the render node uses (reference counted; null for none).
    void SetActiveProperties(ShaderPropertySheet* sheet);

private:

    int32_t m_MaterialID;
    // Reference counted, copied before it is changed while shared; null until first used.
    ShaderPropertySheet* m_OwnProperties;
    int32_t m_Layer;
    uint64_t m_SceneCullingMask;
};

// The intermediate renderers' single-renderer fill in render-node preparation's per-kind table
// (the camera library's wiring row); the second takes it out.
void RegisterIntermediateNodeFill();
void UnregisterIntermediateNodeFill();
