#pragma once
// What a mesh asks of the physics module: turning cooked collision bytes from a file into a
// collision handle. No physics module exists yet, so nothing installs the hook and stored cooked
// bytes are dropped after reading.
#include <cstddef>
#include <cstdint>

struct MeshPhysicsInterface
{
    // (convex, bytes, byte count) -> opaque collision handle, or null when the bytes are unusable.
    void* (*createMeshFromCookedData)(bool convex, const uint8_t* bytes, size_t byteCount);
};

// The installed interface, or null.
MeshPhysicsInterface* GetMeshPhysicsInterface();
void SetMeshPhysicsInterface(MeshPhysicsInterface* physics);
