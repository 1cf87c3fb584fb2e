#pragma once
// The component that names the mesh its game object shows. It keeps the game object's mesh
// renderer showing the same mesh: when the reference is set, when the filter is loaded and when a
// component is added, the renderer's mesh is brought in line and the game object's components
// hear "OnMeshFilterChanged". Reading the mesh for modification hands out a filter-owned copy.
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"

class Mesh;
class MeshRenderer;

class MeshFilter : public Component
{
    DECLARE_OBJECT_CLASS(MeshFilter, Component)
public:
    MeshFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void WillDestroyComponent() override;

    void SetSharedMesh(InstanceID mesh);
    void SetInstantiatedMesh(Mesh* mesh);
    PPtr<Mesh> GetMeshPPtr() const { return m_Mesh; }
    // A mesh this filter owns, copied from the shared one the first time.
    Mesh* GetInstantiatedMesh();
    void AssignMeshToRenderer();

private:
    // The first component derived from the mesh renderer.
    MeshRenderer* FindMeshRenderer() const;
    void SendFilterChanged();

    PPtr<Mesh> m_Mesh;
};
