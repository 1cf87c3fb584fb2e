#pragma once
// The renderer that draws the mesh its game object's MeshFilter names, optionally with extra
// vertex streams taken from a second mesh (m_AdditionalVertexStreams). It keeps resolved pointers
// to both meshes, linked into each mesh's user list so that the meshes' change messages reach it,
// and derives its local bounds from the mesh, or from the sub-meshes it owns inside a static-batch
// mesh. The filter hands it the mesh reference; the renderer never looks its filter up.
//
// A static-batch range read from a file may reach past the mesh's sub-meshes: it is clamped to
// them, and a range that starts past the last one is cleared with a warning.
//
// Main thread only; the render-node fills read the cached meshes from jobs while the main thread
// waits.
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Renderer.h"

struct TransformAccess;

class MeshRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(MeshRenderer, Renderer)
public:
    MeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MeshRenderer() override;
    static void InitializeClass();

    void MainThreadCleanup() override;
    void Reset() override
    {
        Super::Reset();
        m_NodeFlagByte = 0;
    }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    int32_t GetSubsetIndex(int32_t materialIndex) const override;
    int32_t GetBatchingMeshID() const override;

    // The filter's mesh (instance id, 0 for none); not stored.
    void SetSharedMesh(InstanceID mesh);
    InstanceID GetMeshPPtr() const { return m_MeshReference; }
    void SetAdditionalVertexStreams(Mesh* mesh);
    // Loads the mesh when needed; null for none.
    Mesh* GetAdditionalVertexStreams() const { return m_AdditionalVertexStreams; }
    InstanceID GetAdditionalVertexStreamsID() const { return m_AdditionalVertexStreams.GetInstanceID(); }

    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    Mesh* GetCachedAdditionalMesh() const { return m_CachedAdditionalMesh; }
    // Set while wind moves the renderer's vertices (trees): its render nodes carry the flag's
    // negation in bit 0 of their draw flags. Clear when created or reset.
    bool GetNodeFlagByte() const { return m_NodeFlagByte != 0; }
    bool IsWindActive() const { return m_NodeFlagByte != 0; }
    void SetWindActive(bool active) { m_NodeFlagByte = active ? 1 : 0; }

    // Resolves both references, relinks the user links, recomputes the local bounds and marks the
    // renderer for the next update. Replacing a cached mesh ends static batching.
    void UpdateCachedMesh();
    // The static-batch range limited to the cached mesh's sub-meshes (unchanged without a mesh).
    StaticBatchInfo GetClampedStaticBatchInfo() const;

    // The update manager's job for renderer type 1.
    static void UpdateTransformsJob(void* jobData, uint32_t batchIndex, const TransformAccess* transforms, const uint64_t* changedMasks, uint32_t count);
    // Handlers of the meshes' messages.
    void OnMeshModified();
    void OnMeshDeleted();

private:
    void UpdateLocalAABB();
    static void Relink(MeshUserNode& link, Mesh* mesh);

    Mesh* m_CachedMesh = nullptr;
    Mesh* m_CachedAdditionalMesh = nullptr;
    uint8_t m_NodeFlagByte = 0;
    MeshUserNode m_MeshLink;
    MeshUserNode m_AdditionalMeshLink;
    InstanceID m_MeshReference = kInstanceIDNone;
    PPtr<Mesh> m_AdditionalVertexStreams;
};
