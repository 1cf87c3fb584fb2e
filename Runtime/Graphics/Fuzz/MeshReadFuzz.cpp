// libFuzzer target: a Mesh read from arbitrary object bytes, through the streamed reader (either
// byte order) or the type-tree reader against the class's own tree; the first byte picks the road
// and whether the plain or the compressed form is expected. Whatever the bytes, the read stays
// inside them, and what the mesh accepted can be uploaded, bounded, triangulated and skinned
// without reading outside its arrays.
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/NullGfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/Fuzz/MeshReadFuzzSupport.h"
#include "Runtime/Testing/Fuzz/ObjectReadFuzzSupport.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Transfer/Transfer.h"

using fuzzsupport::FuzzInput;

namespace
{
using fuzzsupport::kMeshOtherByteOrder;
using fuzzsupport::kMeshPlainData;
using fuzzsupport::MeshTree;

// Builds eight vertices with one index set, and bone data on request.
Mesh* NewSeedMesh(bool skinned, bool quads)
{
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetName("seed");
    Vector3f positions[8];
    Vector2f uvs[8];
    ColorRGBA32 colors[8];
    for (int i = 0; i < 8; ++i)
    {
        // The three axes vary differently, so the bounds have extent on each: vertex 5 lies at (5,
        // 1, 1).
        positions[i] = Vector3f(float(i), float(i & 1), float(i >> 2));
        uvs[i] = Vector2f(float(i) * 0.125f, 0.5f);
        // The largest red value is 7 * 30 = 210, which still fits a byte.
        colors[i] = ColorRGBA32(uint8_t(i * 30), 40, 200, 255);
    }
    mesh->SetVertices(positions, 8);
    mesh->SetUVs(0, uvs, 8);
    mesh->SetColors32(colors, 8);
    const uint16_t indices[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    // Quads use all eight indices as two faces. Triangles use the first six, also two faces, which
    // leaves vertices 6 and 7 unreferenced.
    FUZZ_CHECK(mesh->SetIndices16(indices, quads ? 8 : 6, 0, quads ? kMeshTopologyQuads : kMeshTopologyTriangles));
    if (skinned)
    {
        Matrix4x4f poses[3];
        for (Matrix4x4f& pose : poses)
            pose.SetIdentity();
        mesh->SetBindposes(poses, 3);
        BoneWeights4 weights[8];
        // Each vertex's weights sum to 1 and its bone indices stay below the three bind poses:
        // vertex 4 gets bones 1, 2 and 2, and a fourth entry of weight zero.
        for (int i = 0; i < 8; ++i)
            weights[i] = BoneWeights4{{0.5f, 0.25f, 0.25f, 0.0f}, {i % 3, (i + 1) % 3, 2, 0}};
        FUZZ_CHECK(mesh->SetBoneWeights(weights, 8));
    }
    return mesh;
}

void WriteSeeds(const char* folder)
{
    MeshTree();
    struct Sample { const char* name; bool skinned; bool quads; uint8_t compression; };
    const Sample samples[] = {{"plain", false, false, 0}, {"skinned-quads", true, true, 0}, {"compressed", true, false, 2}};
    // Three samples in two byte orders for two roads make twelve seeds.
    for (const Sample& s : samples)
    {
        Mesh* mesh = NewSeedMesh(s.skinned, s.quads);
        mesh->SetMeshCompression(s.compression);
        for (bool bigEndian : {false, true})
        {
            // The flags go with the form: samples without compression are written with
            // kIgnoreHierarchyLinks, and the same condition sets kMeshPlainData in the choice byte
            // below, so the reader expects what was written.
            const TransferInstructionFlags flags = s.compression != 0 ? 0 : kIgnoreHierarchyLinks;
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            ByteArrayCacheWriter target(bytes);
            StreamedBinaryWrite transfer(flags, bigEndian);
            transfer.GetCachedWriter().InitWrite(target);
            mesh->TransferStreamedWrite(transfer);
            FUZZ_CHECK(transfer.GetCachedWriter().CompleteWriting());
            // Both roads share the same object bytes; the seeds differ in the choice byte and the
            // name, as in "skinned-quads-big" and "skinned-quads-big-tree".
            for (uint8_t road : {0, 1})
            {
                const uint8_t choice = uint8_t(road | (bigEndian ? kMeshOtherByteOrder : 0) | (s.compression == 0 ? kMeshPlainData : 0));
                // The choice byte comes first because LLVMFuzzerTestOneInput takes it off before
                // the object's bytes.
                std::string seed(1, char(choice));
                seed.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                fuzzsupport::WriteSeed(folder, std::string(s.name) + (bigEndian ? "-big" : "") + (road ? "-tree" : ""), seed);
            }
        }
        DestroySingleObject(mesh);
    }
}

// Everything that reads the accepted arrays.
void UseMesh(Mesh& mesh)
{
    const uint32_t count = mesh.GetVertexCount();
    // The count comes from the input, so it is capped before buffers are sized by it. Below
    // 1,048,576 vertices the largest buffers, at 16 bytes a vertex, stay under 16 MB each.
    if (count != 0 && count < (1u << 20))
    {
        std::vector<Vector3f> positions(count);
        std::vector<Vector4f> tangents(count);
        std::vector<float> uvs(size_t(count) * 4);
        mesh.GetVertices(positions.data());
        // Overwrites the positions: the copying is what is exercised, and the values aren't looked
        // at.
        mesh.GetNormals(positions.data());
        mesh.GetTangents(tangents.data());
        mesh.GetUVs(0, uvs.data(), 4);
    }
    mesh.RecalculateBounds();
    dynamic_array<uint32_t, 16> triangles(kMemTempAlloc);
    mesh.GetTriangles(triangles);
    // Checked even when the copies above were skipped for size. In a mesh without vertices, a
    // single index is enough to fail.
    for (uint32_t t : triangles)
        FUZZ_CHECK(t < count);
    (void)mesh.GetBonesBounds();
    (void)mesh.GetBoneWeights(2);
    // Comes last, so the calls above work on the mesh as it is before awakening.
    mesh.AwakeFromLoad(kDefaultAwakeFromLoad);
}
}

// libFuzzer calls this once, before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MeshTree();
    FuzzInput input(data, size);
    const uint8_t choice = input.Byte();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    fuzzsupport::TakeRestExactly(input, bytes);
    Mesh* mesh = NewObject<Mesh>();
    fuzzsupport::ReadMesh(*mesh, choice, bytes);
    // Runs without asking whether the read succeeded, so a mesh left empty or partly filled by bad
    // bytes has to withstand the same calls.
    UseMesh(*mesh);
    DestroySingleObject(mesh);
    return 0;
}
