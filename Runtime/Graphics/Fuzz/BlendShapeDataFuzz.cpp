// libFuzzer target: a blend-shape record read from the whole input by the streamed reader, then
// checked as a mesh checks it after reading. A record that passes must be safe to walk: every
// frame's entries lie inside the vertices and the channels' frames inside the frames.
#include "Runtime/Graphics/Mesh/BlendShapeData.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/StreamedBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"

namespace
{
const uint32_t kFuzzMeshVertexCount = 64;

std::string WriteRecord(BlendShapeData& data)
{
    dynamic_array<uint8_t> bytes;
    ByteArrayCacheWriter target(bytes);
    StreamedBinaryWrite transfer(0, false);
    transfer.GetCachedWriter().InitWrite(target);
    data.Transfer(transfer);
    FUZZ_CHECK(transfer.GetCachedWriter().CompleteWriting());
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void WriteSeeds(const char* folder)
{
    BlendShapeData data;
    fuzzsupport::WriteSeed(folder, "empty", WriteRecord(data));
    for (int frame = 0; frame < 3; ++frame)
    {
        Vector3f deltas[4] = {};
        deltas[frame] = Vector3f(1.0f, 0, 0);
        MeshBlendShape shape;
        SetFrameVertices(deltas, nullptr, nullptr, data.vertices, shape, 4);
        data.shapes.push_back(shape);
        data.fullWeights.push_back(float(frame + 1));
    }
    MeshBlendShapeChannel first, second;
    first.Set("smile", 0, 1);
    second.Set("blink", 1, 2);
    data.channels.push_back(first);
    data.channels.push_back(second);
    fuzzsupport::WriteSeed(folder, "two-channels", WriteRecord(data));
    // Once accepted and then read the vertices outside the record.
    data.shapes[2].vertexCount = 1000;
    fuzzsupport::WriteSeed(folder, "frame-past-vertices", WriteRecord(data));
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    ByteArrayCacheReader source(bytes, size);
    StreamedBinaryRead transfer(0, kMemString, false);
    transfer.GetCachedReader().InitRead(source, 0, size);
    BlendShapeData data;
    data.Transfer(transfer);
    transfer.GetCachedReader().End();
    if (transfer.HasReadError() || !data.CheckAfterRead("fuzz"))
        return 0;
    FUZZ_CHECK(data.fullWeights.size() == data.shapes.size());
    Vector3f positions[kFuzzMeshVertexCount], normals[kFuzzMeshVertexCount], tangents[kFuzzMeshVertexCount];
    for (const MeshBlendShape& frame : data.shapes)
    {
        FUZZ_CHECK(uint64_t(frame.firstVertex) + frame.vertexCount <= data.vertices.size());
        GetFrameVertices(positions, normals, tangents, data.vertices, frame, kFuzzMeshVertexCount);
    }
    for (size_t c = 0; c < data.channels.size(); ++c)
    {
        FUZZ_CHECK(data.FindChannelByNameHash(data.channels[c].nameHash) <= int(c));
        FUZZ_CHECK(int64_t(data.channels[c].frameIndex) + data.channels[c].frameCount <= int64_t(data.shapes.size()));
    }
    return 0;
}
