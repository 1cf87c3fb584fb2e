// Script calls that read and append a mesh's blend shapes. Scripts only append: a frame goes onto
// the last channel or opens a new channel at the end, so every channel's frames stay contiguous.
// All checks run before the first change; an error text is chosen first and raised only once no
// engine string is alive, as raising unwinds without running destructors.
#include <cstring>
#include "Runtime/Graphics/MeshScripting/MeshReceiver.h"
#include "Runtime/Graphics/MeshScripting/MeshScriptingWiring.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
void CheckShapeIndex(const BlendShapeData& data, int32_t shape)
{
    // With three channels, 0 to 2 pass. Raising does not return, so callers index the channel list
    // straight after this.
    if (shape < 0 || shape >= int32_t(data.channels.size()))
        RaiseArgumentException("Blend shape index out of range.");
}

const MeshBlendShapeChannel& CheckedChannel(const BlendShapeData& data, int32_t shape, int32_t frame)
{
    CheckShapeIndex(data, shape);
    const MeshBlendShapeChannel& channel = data.channels[size_t(shape)];
    // The frame counts from the channel's own first frame, not from the start of the shared frame
    // list.
    if (frame < 0 || frame >= channel.frameCount)
        RaiseArgumentException("Blend shape frame index out of range.");
    return channel;
}

int32_t LengthOf(ScriptingArrayPtr array)
{
    // Null counts as empty, which lets a null positions array match a mesh without vertices.
    return array != nullptr ? GetScriptingArrayLength(array) : 0;
}

// Positions must match the vertex count; normals and tangents too when given.
bool DeltaArraysMatch(const Mesh& mesh, ScriptingArrayPtr positions, ScriptingArrayPtr normals, ScriptingArrayPtr tangents)
{
    // Widened to 64 bits so that the signed array lengths compare correctly with the unsigned
    // vertex count.
    const int64_t count = mesh.GetVertexCount();
    return LengthOf(positions) == count && (normals == nullptr || LengthOf(normals) == count) && (tangents == nullptr || LengthOf(tangents) == count);
}

Vector3f* Deltas(ScriptingArrayPtr array)
{
    // An empty array gives null just as a missing one does, because it has no first element to
    // point at.
    return array != nullptr && GetScriptingArrayLength(array) != 0 ? static_cast<Vector3f*>(GetScriptingArrayElementPtr(array, 0, sizeof(Vector3f))) : nullptr;
}

int32_t Mesh_get_blendShapeCount(ScriptingObjectPtr self) { return int32_t(MeshReceiver(self).GetBlendShapeData().channels.size()); }

ScriptingStringPtr Mesh_GetBlendShapeName(ScriptingObjectPtr self, int32_t shape)
{
    const BlendShapeData& data = MeshReceiver(self).GetBlendShapeData();
    CheckShapeIndex(data, shape);
    const char* name = data.GetChannelName(shape);
    // A missing and an empty name both reach the script as null.
    return name != nullptr && name[0] != 0 ? CreateScriptingString(name) : nullptr;
}

int32_t FindChannel(const BlendShapeData& data, ScriptingStringPtr name)
{
    if (name == nullptr)
        return -1;
    // The converted string is a temporary that lives until the end of this statement, so its
    // characters stay valid for the whole search.
    return data.FindChannelByName(ScriptingStringToUtf8(name).c_str());
}

int32_t Mesh_GetBlendShapeIndex(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return FindChannel(MeshReceiver(self).GetBlendShapeData(), name);
}

int32_t Mesh_GetBlendShapeFrameCount(ScriptingObjectPtr self, int32_t shape)
{
    const BlendShapeData& data = MeshReceiver(self).GetBlendShapeData();
    CheckShapeIndex(data, shape);
    return data.channels[size_t(shape)].frameCount;
}

float Mesh_GetBlendShapeFrameWeight(ScriptingObjectPtr self, int32_t shape, int32_t frame)
{
    const BlendShapeData& data = MeshReceiver(self).GetBlendShapeData();
    const MeshBlendShapeChannel& channel = CheckedChannel(data, shape, frame);
    // Frames of all channels share one list, and frameIndex is where this channel's run begins:
    // with frameIndex 4, frame 1 is slot 5. Weights and shapes use the same slot.
    return data.fullWeights[size_t(channel.frameIndex + frame)];
}

void Mesh_GetBlendShapeFrameVertices(ScriptingObjectPtr self, int32_t shape, int32_t frame, ScriptingArrayPtr positions, ScriptingArrayPtr normals, ScriptingArrayPtr tangents)
{
    Mesh& mesh = MeshReceiver(self);
    const BlendShapeData& data = mesh.GetBlendShapeData();
    const MeshBlendShapeChannel& channel = CheckedChannel(data, shape, frame);
    if (!DeltaArraysMatch(mesh, positions, normals, tangents))
        RaiseArgumentException("GetBlendShapeFrameVertices() output arrays size must match mesh vertex count");
    const uint32_t vertexCount = mesh.GetVertexCount();
    const MeshBlendShape& stored = data.shapes[size_t(channel.frameIndex + frame)];
    // Normals and tangents are written only when the frame has them; every array comes back zeroed
    // where it has no delta.
    GetFrameVertices(Deltas(positions), Deltas(normals), Deltas(tangents), data.vertices, stored, vertexCount);
}

// Appends the frame, or answers the error to raise with nothing changed.
const char* AddFrame(Mesh& mesh, const char* name, float weight, ScriptingArrayPtr positions, ScriptingArrayPtr normals, ScriptingArrayPtr tangents)
{
    BlendShapeData& data = mesh.GetWritableBlendShapeData();
    // These defaults serve a mesh without blend shapes: its first frame takes slot 0 in a new
    // channel 0.
    int32_t frameIndex = 0, frameCount = 1;
    size_t channelSlot = 0;
    if (!data.channels.empty())
    {
        const int32_t found = data.FindChannelByName(name);
        const int32_t last = int32_t(data.channels.size()) - 1;
        const MeshBlendShapeChannel& lastChannel = data.channels[size_t(last)];
        // Only the last channel can grow, since its run ends where the frame list ends. A frame
        // for an earlier channel would have to be inserted between the runs and would shift every
        // later one.
        if (found >= 0 && found != last)
            return "Blend shape name already exists";
        // The slot just past the last channel's run; the one before it holds that channel's latest
        // weight, which a new frame must exceed, so an equal weight is refused.
        const int32_t end = lastChannel.frameIndex + lastChannel.frameCount;
        // A NaN weight passes, as the comparison is false.
        if (found == last && data.fullWeights[size_t(end - 1)] >= weight)
            return "Blend shape frame weight must be greather than previous frame weight";
        // If the last channel starts at 4 and has 2 frames, end is 6. The same name keeps start 4
        // and makes 3 frames; a new name starts at 6 with 1 frame.
        frameIndex = found == last ? lastChannel.frameIndex : end;
        frameCount = found == last ? lastChannel.frameCount + 1 : 1;
        channelSlot = found == last ? size_t(last) : data.channels.size();
    }
    // The new frame's slot: 4 + 3 - 1 and 6 + 1 - 1 both give 6 in that example, so either way the
    // frame lands at the end.
    const size_t e = size_t(frameIndex + frameCount - 1);
    // May move the channel list in memory, so lastChannel must not be used from here on; what was
    // needed of it is already in the local numbers.
    if (channelSlot == data.channels.size())
        data.channels.push_back(MeshBlendShapeChannel());
    // Shapes and weights grow together to the same length, as one slot number addresses both.
    data.shapes.resize_initialized(e + 1);
    data.fullWeights.resize_initialized(e + 1, 0.0f);
    SetFrameVertices(Deltas(positions), Deltas(normals), Deltas(tangents), data.vertices, data.shapes[e], mesh.GetVertexCount());
    data.fullWeights[e] = weight;
    // Written for an extended channel too: name and start stay the same and only the frame count
    // rises.
    data.channels[channelSlot].Set(name, frameIndex, frameCount);
    return nullptr;
}

void Mesh_AddBlendShapeFrame(ScriptingObjectPtr self, ScriptingStringPtr name, float weight, ScriptingArrayPtr positions, ScriptingArrayPtr normals, ScriptingArrayPtr tangents)
{
    Mesh& mesh = MeshReceiver(self);
    if (!DeltaArraysMatch(mesh, positions, normals, tangents))
        RaiseArgumentException("AddBlendShape() input arrays size must match mesh vertex count");
    // Declared outside the block so that it outlives the name string. It points to a string
    // literal, which stays valid after that string is gone.
    const char* error;
    {
        const core::string text = name != nullptr ? ScriptingStringToUtf8(name) : core::string();
        error = AddFrame(mesh, text.c_str(), weight, positions, normals, tangents);
    }
    if (error != nullptr)
        RaiseArgumentException("%s", error);
}

void Mesh_ClearBlendShapes(ScriptingObjectPtr self) { MeshReceiver(self).GetWritableBlendShapeData().Clear(); }

#define MESH_CALL(name) {"TovanEngine.Mesh::" #name, reinterpret_cast<const void*>(Mesh_##name)}
// The null pair marks the end of the table and has to stay last.
const InternalCallEntry kMeshBlendShapeCalls[] = {
    MESH_CALL(get_blendShapeCount),
    MESH_CALL(GetBlendShapeName),
    MESH_CALL(GetBlendShapeIndex),
    MESH_CALL(GetBlendShapeFrameCount),
    MESH_CALL(GetBlendShapeFrameWeight),
    MESH_CALL(GetBlendShapeFrameVertices),
    MESH_CALL(AddBlendShapeFrame),
    MESH_CALL(ClearBlendShapes),
    {nullptr, nullptr},
};
#undef MESH_CALL
}

void RegisterMeshBlendShapeBindings()
{
    RegisterInternalCallBlock(kMeshBlendShapeCalls);
}
