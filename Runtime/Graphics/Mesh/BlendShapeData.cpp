/*
 * Keeps blend shape deltas sparsely, checks a record that has been read, looks up channels and
 * converts between full per-vertex arrays and the sparse form. A frame owns no deltas: it is a
 * start and a count into one common vertices array, and a channel is likewise a start and a count
 * into shapes. SetFrameVertices appends a run to that array and GetFrameVertices expands it again.
 * The Transfer functions move the arrays without checking them, so CheckAfterRead has to run
 * before a read record is indexed.
 */
#include "Runtime/Graphics/Mesh/BlendShapeData.h"
#include <cmath>
#include <cstring>
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Transfer/Transfer.h"
#include "Runtime/Transfer/TransferFwd.h"

namespace
{
const float kDeltaEpsilon = 1e-5f;

// The length of the whole delta counts, not its components: (8e-6, 8e-6, 0) is about 1.13e-5 long
// and passes, although neither component would alone.
bool IsSignificant(const Vector3f& delta)
{
    return std::sqrt(SqrMagnitude(delta)) > kDeltaEpsilon;
}

template<class T>
void FreeArray(dynamic_array<T>& array)
{
    // The replacement is built with the array's own memory label, so later growth is still charged
    // to the same place.
    dynamic_array<T> empty(array.get_memory_label());
    array = std::move(empty);
}

// The reasons a read record is refused, in the order they are checked.
const char* FindBlendShapeFault(const BlendShapeData& data)
{
    if (data.fullWeights.size() != data.shapes.size())
        return "the frame weights do not match the frames";
    // Kept in 64 bits so that adding up frame counts from a file cannot overflow before the range
    // test.
    int64_t nextFrame = 0;
    for (const MeshBlendShapeChannel& channel : data.channels)
    {
        // Channels of 2 and 3 frames must start at 0 and 2, and shapes must then hold exactly 5
        // frames. A channel with no frames is accepted and leaves the next start unchanged.
        if (channel.frameIndex != nextFrame || channel.frameCount < 0)
            return "a channel's frames do not follow the previous channel's";
        nextFrame += channel.frameCount;
        if (nextFrame > int64_t(data.shapes.size()))
            return "a channel's frames lie outside the frames";
        // A name without text is hashed as the empty text, which matches what GetChannelName
        // returns for it.
        const char* name = channel.name.c_str() != nullptr ? channel.name.c_str() : "";
        if (channel.nameHash != ComputeCRC32(name, std::strlen(name)))
            return "a channel's name hash does not match its name";
    }
    if (nextFrame != int64_t(data.shapes.size()))
        return "frames belong to no channel";
    for (const MeshBlendShape& frame : data.shapes)
    {
        // The sum is widened first: in 32 bits a start of 4294967295 and a count of 1 would wrap
        // to 0 and pass.
        if (uint64_t(frame.firstVertex) + frame.vertexCount > data.vertices.size())
            return "a frame's vertices lie outside the blend shape vertices";
        // Starting at 1 lets frames of zero or one entry pass without a comparison. Equal
        // neighbours are refused too, so a vertex occurs at most once in a frame.
        for (uint32_t i = 1; i < frame.vertexCount; ++i)
            if (data.vertices[frame.firstVertex + i].index <= data.vertices[frame.firstVertex + i - 1].index)
                return "a frame's vertex indices do not ascend";
    }
    return nullptr;
}
}

template<class TransferFunction>
void BlendShapeVertex::Transfer(TransferFunction& transfer)
{
    TRANSFER(vertex);
    TRANSFER(normal);
    TRANSFER(tangent);
    TRANSFER(index);
}

template<class TransferFunction>
void MeshBlendShape::Transfer(TransferFunction& transfer)
{
    TRANSFER(firstVertex);
    TRANSFER(vertexCount);
    TRANSFER(hasNormals);
    // The two flags take a byte each, so the alignment is requested after the second one, before
    // the next frame's integers.
    TRANSFER_WITH_FLAGS(hasTangents, kAlignBytesFlag);
}

template<class TransferFunction>
void MeshBlendShapeChannel::Transfer(TransferFunction& transfer)
{
    TRANSFER(name);
    TRANSFER(nameHash);
    TRANSFER(frameIndex);
    TRANSFER(frameCount);
}

template<class TransferFunction>
void BlendShapeData::Transfer(TransferFunction& transfer)
{
    TRANSFER_WITH_FLAGS(vertices, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(shapes, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(channels, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(fullWeights, kAlignBytesFlag);
}

// The template bodies live in this source file, so each transfer kind is instantiated here for
// callers elsewhere to link against.
#define TOVAN_BLEND_SHAPE_TRANSFER_INSTANCE(Kind, ...) template void BlendShapeData::Transfer<Kind>(Kind & transfer);
TOVAN_FOR_EACH_TRANSFER_KIND(TOVAN_BLEND_SHAPE_TRANSFER_INSTANCE)
#undef TOVAN_BLEND_SHAPE_TRANSFER_INSTANCE

void MeshBlendShape::UpdateFlags(const dynamic_array<BlendShapeVertex>& vertices)
{
    hasNormals = false;
    hasTangents = false;
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        // The frame's range must already lie inside vertices, as nothing here tests it. One
        // significant entry is enough to set a flag for the whole frame.
        hasNormals = hasNormals || IsSignificant(vertices[firstVertex + i].normal);
        hasTangents = hasTangents || IsSignificant(vertices[firstVertex + i].tangent);
    }
}

void MeshBlendShapeChannel::Set(const char* channelName, int32_t firstFrame, int32_t count)
{
    name.AssignText(channelName, kMemGeometry);
    // The hash is stored along with the name because hash lookups and the check after a read rely
    // on the two agreeing. channelName must not be null, since its length is measured here.
    nameHash = ComputeCRC32(channelName, std::strlen(channelName));
    frameIndex = firstFrame;
    frameCount = count;
}

BlendShapeData::BlendShapeData() : vertices(kMemDynamicArray), shapes(kMemDynamicArray), channels(kMemDynamicArray), fullWeights(kMemDynamicArray)
{
}

const char* BlendShapeData::GetChannelName(int index) const
{
    if (index < 0 || size_t(index) >= channels.size() || channels[index].name.c_str() == nullptr)
        return "";
    return channels[index].name.c_str();
}

int BlendShapeData::FindChannelByName(const char* name) const
{
    // Comparing through GetChannelName makes a channel without text equal to "", so the search
    // never passes a null channel name to strcmp.
    for (size_t i = 0; i < channels.size(); ++i)
        if (std::strcmp(GetChannelName(int(i)), name) == 0)
            return int(i);
    return -1;
}

int BlendShapeData::FindChannelByNameHash(uint32_t hash) const
{
    // Only hashes are compared, so if two names share a hash the first channel in order is
    // returned.
    for (size_t i = 0; i < channels.size(); ++i)
        if (channels[i].nameHash == hash)
            return int(i);
    return -1;
}

void BlendShapeData::Clear()
{
    FreeArray(vertices);
    FreeArray(shapes);
    FreeArray(channels);
    FreeArray(fullWeights);
}

bool BlendShapeData::CheckAfterRead(const char* ownerName)
{
    const char* fault = FindBlendShapeFault(*this);
    if (fault == nullptr)
        return true;
    ErrorStringFormat("The blend shapes of mesh '%s' are invalid (%s); the mesh is loaded without blend shapes.", ownerName != nullptr ? ownerName : "", fault);
    Clear();
    return false;
}

void SetFrameVertices(const Vector3f* positions, const Vector3f* normals, const Vector3f* tangents,
                      dynamic_array<BlendShapeVertex>& vertices, MeshBlendShape& frame, uint32_t vertexCount)
{
    // The run starts at the current end of the array, so frames must be built one after another.
    // With 10 entries present and 3 vertices of which only vertex 1 moves, the frame gets
    // firstVertex 10 and vertexCount 1, and its entry has index 1.
    frame.firstVertex = uint32_t(vertices.size());
    frame.hasNormals = false;
    frame.hasTangents = false;
    vertices.reserve(vertices.size() + vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const bool normalCounts = normals != nullptr && IsSignificant(normals[i]);
        const bool tangentCounts = tangents != nullptr && IsSignificant(tangents[i]);
        frame.hasNormals = frame.hasNormals || normalCounts;
        frame.hasTangents = frame.hasTangents || tangentCounts;
        if (!IsSignificant(positions[i]) && !normalCounts && !tangentCounts)
            continue;
        BlendShapeVertex entry;
        entry.vertex = positions[i];
        // Once a vertex is kept, its deltas are stored as given, even those too short to count by
        // themselves.
        entry.normal = normals != nullptr ? normals[i] : Vector3f();
        entry.tangent = tangents != nullptr ? tangents[i] : Vector3f();
        entry.index = i;
        vertices.push_back(entry);
    }
    frame.vertexCount = uint32_t(vertices.size()) - frame.firstVertex;
}

void GetFrameVertices(Vector3f* positions, Vector3f* normals, Vector3f* tangents,
                      const dynamic_array<BlendShapeVertex>& vertices, const MeshBlendShape& frame, uint32_t vertexCount)
{
    // Vertices without an entry have no delta, so zero is their right value and the loop below
    // need only write the stored ones.
    for (Vector3f* out : {positions, normals, tangents})
        if (out != nullptr)
            std::memset(static_cast<void*>(out), 0, sizeof(Vector3f) * vertexCount);
    for (uint32_t k = 0; k < frame.vertexCount; ++k)
    {
        const BlendShapeVertex& entry = vertices[frame.firstVertex + k];
        // The record's own check does not compare indices with the mesh's vertex count, so an
        // index beyond the output arrays is skipped here.
        if (entry.index >= vertexCount)
            continue;
        if (positions != nullptr)
            positions[entry.index] = entry.vertex;
        if (normals != nullptr && frame.hasNormals)
            normals[entry.index] = entry.normal;
        if (tangents != nullptr && frame.hasTangents)
            tangents[entry.index] = entry.tangent;
    }
}
