#pragma once
// One mesh drawn many times without game objects, for one frame: an instanced renderer draws it
// once per given object-to-world matrix, an indirect renderer draws it with the instance count
// and arguments a compute buffer holds. Each call makes one per-frame renderer of its kind,
// taken from the kind's block pool and handed to the scene of one camera or of all cameras; its
// render nodes draw the mesh instanced or indirect. A renderer whose mesh is destroyed first
// adds no node.
//
// Creation runs on the thread that runs scripts; the instance sheet's reference count is atomic
// because render nodes and a threaded device client hold references too.
#include <cstdint>
#include "Runtime/Camera/MeshRendering/IntermediateRenderer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/Graphics/Mesh/Mesh.h"

class GfxBuffer;
class RenderNodeQueue;
struct RenderNodeDrawArgs;

// What both calls share.
struct MeshDrawSettings
{
    Mesh* mesh = nullptr;
    int32_t subMesh = 0;
    int32_t materialID = 0;
    // Copied; may be null.
    const ShaderPropertySheet* properties = nullptr;
    uint8_t castShadows = 1;
    bool receiveShadows = true;
    int32_t layer = 0;
    // 0: every camera's scene.
    int32_t cameraID = 0;
};

// The renderer's bounds entry in its scene, or null when nothing was created: no mesh, a count of
// 0 or less, no scene, or no pool.
AABB* DrawMeshInstanced(const MeshDrawSettings& settings, const Matrix4x4f* matrices, int32_t count);
// Null as above, and for arguments buffer id 0. `bounds` (world space) stand for all instances.
AABB* DrawMeshInstancedIndirect(const MeshDrawSettings& settings, const AABB& bounds, ComputeBufferID argsBuffer, uint32_t argsOffset);

// The pools of both kinds; made and freed by the runtime initialisers, and by tests.
void CreateMeshInstancingRendererPools();
void DestroyMeshInstancingRendererPools();

// The render callbacks of indirect nodes.
void DrawIndirectMeshNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNodeDrawArgs& args);
void DrawIndirectMeshNodes(const RenderNodeQueue& queue, const uint32_t* nodeIndices, uint32_t nodeCount, const RenderNodeDrawArgs& args);
// The batch callback of instanced nodes: each node's arrays through the batch's layout.
void DrawInstancedMeshNodes(const RenderNodeQueue& queue, const uint32_t* nodeIndices, uint32_t nodeCount, const RenderNodeDrawArgs& args);

// The common part of both kinds: the mesh, listened to so that its destruction is noticed.
class MeshInstancingRenderer : public IntermediateRenderer, public MeshListener
{
public:
    ~MeshInstancingRenderer() override;
    int32_t GetSubsetIndex(int32_t) const override { return m_SubMesh; }
    void OnMeshDestroyed(Mesh& mesh) override;
    void OnMeshBoundsChanged(Mesh&) override {}
    Mesh* GetMesh() const { return m_Mesh; }

protected:
    MeshInstancingRenderer(Mesh& mesh, int32_t subMesh);
    // The node shared by both kinds, with 64 bytes of node data from the frame's pages; -1 when
    // the mesh is gone or no page could be had.
    int32_t FillMeshNode(RenderNode* nodes, const NodeFillRequest& request, void*& nodeData);

private:
    MeshListenerNode m_MeshLink;
    Mesh* m_Mesh;
    int32_t m_SubMesh;
};

class InstancedMeshIntermediateRenderer final : public MeshInstancingRenderer
{
public:
    // Takes over the sheet's reference.
    InstancedMeshIntermediateRenderer(Mesh& mesh, int32_t subMesh, ShaderPropertySheet* instanceProperties);
    ~InstancedMeshIntermediateRenderer() override;
    void DeleteRenderer() override;
    int32_t AddAsRenderNode(RenderNode* nodes, const NodeFillRequest& request) override;
    const ShaderPropertySheet* GetInstanceProperties() const { return m_InstanceProperties; }

private:
    ShaderPropertySheet* m_InstanceProperties;
};

class IndirectMeshIntermediateRenderer final : public MeshInstancingRenderer
{
public:
    IndirectMeshIntermediateRenderer(Mesh& mesh, int32_t subMesh, ComputeBufferID argsBuffer, uint32_t argsOffset);
    void DeleteRenderer() override;
    int32_t AddAsRenderNode(RenderNode* nodes, const NodeFillRequest& request) override;

private:
    ComputeBufferID m_ArgsBuffer;
    uint32_t m_ArgsOffset;
};
