#pragma once
// The cooked physics shapes of one mesh, one per shape kind, made on first use and released with
// the mesh. Without a physics module nothing is cooked and there is nothing to release.
// Main thread only.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Modules/PhysicsModuleInterface.h"

class MeshCollisionData
{
public:
    // Flags of PrepareShapes.
    enum PrepareFlags : uint32_t
    {
        kPrepareKind1 = 0x2,
        kPrepareKind0 = 0x4,
    };

    MeshCollisionData() { Initialize(); }
    void Initialize();
    // Marks the cooked shapes stale; a mesh without cooked shapes stays clean.
    void FlagDirty();
    bool IsDirty() const { return m_Dirty; }
    // The shape of the kind, cooked from the mesh when absent; null without a physics module.
    void* GetShape(Mesh& mesh, MeshShapeKind kind);
    // Cooks each requested kind that is absent, kind 0 first.
    void PrepareShapes(Mesh& mesh, uint32_t flags);
    // A shape of the kind made from stored cooked bytes, replacing (and releasing) the one held;
    // nothing is held when the bytes are empty or unusable, so the kind cooks again on demand.
    void AdoptStoredShape(MeshShapeKind kind, const uint8_t* bytes, size_t size);
    // Releases each cooked shape, kind 0 first, and forgets it.
    void Release();
    // Called when the mesh data is about to change; the shapes are kept until they are flagged.
    void WillChangeMeshData() {}

private:
    void* m_Shapes[kMeshShapeKindCount];
    bool m_Dirty;
};
