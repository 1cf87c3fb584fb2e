#pragma once
// A mesh's blend shapes as sparse per-vertex deltas. A channel is a named blend shape with one or
// more frames; a frame is a run of vertex deltas applied fully at its weight.
//
// Invariants (kept by every operation and checked after every read, since bounds and skinning
// index mesh vertices through the record): the channels' frames are consecutive, in channel order,
// and end at the end of "shapes"; "fullWeights" has one entry per frame; frame k covers
// vertices [firstVertex, firstVertex + vertexCount) and its indices ascend; nameHash is the CRC-32
// of the name. Whether the indices lie below the mesh's vertex count is the mesh's check.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Transfer/ConstantString.h"

struct BlendShapeVertex
{
    Vector3f vertex;
    Vector3f normal;
    Vector3f tangent;
    uint32_t index = 0;
    DECLARE_SERIALIZE_NO_PPTR(BlendShapeVertex)
};
static_assert(sizeof(BlendShapeVertex) == 40, "nine floats and an index");

struct MeshBlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;
    DECLARE_SERIALIZE_NO_PPTR(MeshBlendShape)

    // Recomputes both flags from the frame's entries.
    void UpdateFlags(const dynamic_array<BlendShapeVertex>& vertices);
};

struct MeshBlendShapeChannel
{
    ConstantString name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;
    DECLARE_SERIALIZE_NO_PPTR(MeshBlendShapeChannel)

    void Set(const char* channelName, int32_t firstFrame, int32_t count);
};

struct BlendShapeData
{
    BlendShapeData();

    dynamic_array<BlendShapeVertex> vertices;
    dynamic_array<MeshBlendShape> shapes;
    dynamic_array<MeshBlendShapeChannel> channels;
    dynamic_array<float> fullWeights;

    DECLARE_SERIALIZE_NO_PPTR(BlendShapeData)

    // The empty text for an index outside the channels.
    const char* GetChannelName(int index) const;
    int FindChannelByName(const char* name) const;
    int FindChannelByNameHash(uint32_t hash) const;
    // Frees every array and every channel name.
    void Clear();
    // After a read: true when the invariants hold; otherwise logs one error naming the owner and
    // clears the record.
    bool CheckAfterRead(const char* ownerName);
};

// Appends one frame built from full per-vertex arrays (normals and tangents may be null): an
// entry for each vertex whose position, normal or tangent delta is longer than 1e-5.
void SetFrameVertices(const Vector3f* positions, const Vector3f* normals, const Vector3f* tangents,
                      dynamic_array<BlendShapeVertex>& vertices, MeshBlendShape& frame, uint32_t vertexCount);
// Expands one frame into zero-filled full arrays (normals and tangents may be null).
void GetFrameVertices(Vector3f* positions, Vector3f* normals, Vector3f* tangents,
                      const dynamic_array<BlendShapeVertex>& vertices, const MeshBlendShape& frame, uint32_t vertexCount);
