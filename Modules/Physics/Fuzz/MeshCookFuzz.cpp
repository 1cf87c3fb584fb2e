// libFuzzer target: a Mesh read from arbitrary object bytes (the Mesh read target's input: a
// choice byte, bit 0 the type-tree road, bit 1 the other byte order, bit 2 plain data, then the
// object's bytes), then taken apart for cooking as a MeshCollider on a readable mesh does. What
// must hold: the extraction stays inside the mesh's arrays, sizes nothing by an unchecked count,
// and what it accepts indexes only the vertices it gives back.
#include "Modules/Physics/Meshes/CollisionMeshExtraction.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"
#include "Runtime/Testing/Fuzz/MeshReadFuzzSupport.h"

using fuzzsupport::FuzzInput;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::MeshTree();
    FuzzInput input(data, size);
    const uint8_t choice = input.Byte();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    fuzzsupport::TakeRestExactly(input, bytes);
    Mesh* mesh = NewObject<Mesh>();
    fuzzsupport::ReadMesh(*mesh, choice, bytes);
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> triangles(kMemTempAlloc);
    dynamic_array<uint16_t> remap(kMemTempAlloc);
    if (ExtractCollisionData(*mesh, vertices, triangles, remap))
    {
        FUZZ_CHECK(remap.size() == mesh->GetVertexCount());
        for (uint16_t index : triangles)
            FUZZ_CHECK(index < vertices.size());
        for (uint16_t target : remap)
            FUZZ_CHECK(target < vertices.size());
    }
    DestroySingleObject(mesh);
    return 0;
}
