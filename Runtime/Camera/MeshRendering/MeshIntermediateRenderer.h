#pragma once
// A per-frame renderer that draws one sub-mesh of a mesh with one material at a matrix: what a
// script's or the terrain's "draw this mesh this frame" request makes. Taken from its own block
// pool, handed to the scene of one camera or of all cameras, filled as a mesh node and given back
// to the pool when the scene's per-frame part is emptied. A destroyed mesh is forgotten: the
// renderer then adds no node.
#include <cstdint>
#include "Runtime/Camera/MeshRendering/IntermediateRenderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"

class MeshIntermediateRenderer final : public IntermediateRenderer, public MeshListener
{
public:
    // The renderer in its scene, or null (with an error) when no pool block can be had or no
    // scene takes it. A negative sub-mesh or one beyond the mesh's count becomes 0.
    static MeshIntermediateRenderer* Create(const Matrix4x4f& objectToWorld, Mesh* mesh, int32_t materialID, int32_t layer, uint8_t castShadows,
                                            bool receiveShadows, int32_t subMesh, uint64_t sceneCullingMask, int32_t cameraID);

    ~MeshIntermediateRenderer() override;
    void DeleteRenderer() override;
    int32_t AddAsRenderNode(RenderNode* nodes, const NodeFillRequest& request) override;
    int32_t GetSubsetIndex(int32_t) const override { return m_SubMesh; }
    void OnMeshDestroyed(Mesh& mesh) override;
    void OnMeshBoundsChanged(Mesh&) override {}

    Mesh* GetMesh() const { return m_Mesh; }
    int32_t GetSubMesh() const { return m_SubMesh; }

private:
    MeshIntermediateRenderer(Mesh* mesh, int32_t subMesh);

    MeshListenerNode m_MeshLink;
    Mesh* m_Mesh;
    int32_t m_SubMesh;
};

// The node of a renderer that draws one whole mesh with the mesh draw callbacks, its mesh data
// from the request's page block and the mesh's buffers brought up to date first; -1 when no page
// or node could be had.
int32_t FillSingleMeshNode(RenderNode* nodes, const NodeFillRequest& request, Mesh& mesh, uint32_t drawFlags);

// The pool; made and freed by the runtime initialisers, and by tests.
void CreateMeshIntermediateRendererPool();
void DestroyMeshIntermediateRendererPool();
// The blocks in use (what the scene clears give back).
int32_t GetMeshIntermediateRendererCount();
