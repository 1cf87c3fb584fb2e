// Script calls of Mesh: channels, indices, sub-mesh ranges, device buffer handles and the calls
// that reach the mesh's own operations. Script channel numbers are the vertex channel numbers.
// Every argument check runs before anything is allocated or changed.
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexConversion.h"
#include "Runtime/Graphics/MeshScripting/MeshReceiver.h"
#include "Runtime/Graphics/MeshScripting/MeshScriptingWiring.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// Indexed by the channel number itself, so the order must follow the numbering: the four texture
// coordinate sets sit together and tangents come last. Used only for error text.
const char* const kScriptChannelNames[kShaderChannelCount] = {"vertices", "normals", "colors", "uv", "uv2", "uv3", "uv4", "tangents"};

bool IsTexCoord(int32_t channel)
{
    // Relies on the four texture coordinate channels having consecutive numbers; SetUVs gets its
    // set index by subtracting the first of them.
    return channel >= kShaderChannelTexCoord0 && channel <= kShaderChannelTexCoord3;
}

// Element class and size of a channel's managed array; false for a dimension no element has.
bool ChannelElement(int32_t channel, int32_t type, int32_t dimension, ScriptingClassPtr& klass, int32_t& size)
{
    const CoreScriptingClasses& classes = GetCoreScriptingClasses();
    // Colours ignore the dimension: a non-zero type means four bytes per element, zero means four
    // floats, 16 bytes.
    if (channel == kShaderChannelColor)
    {
        klass = classes.Class(type != 0 ? kCoreColor32 : kCoreColor);
        size = type != 0 ? 4 : 16;
        return true;
    }
    static const CoreScriptingClassIndex kVectors[3] = {kCoreVector2, kCoreVector3, kCoreVector4};
    // Tested before the table is indexed, as the dimension comes straight from the script.
    // Dimension 2 picks entry 0 and 8 bytes, dimension 4 picks entry 2 and 16 bytes.
    if (dimension < 2 || dimension > 4)
        return false;
    klass = classes.Class(kVectors[dimension - 2]);
    size = 4 * dimension;
    return true;
}

void* ArrayData(ScriptingArrayPtr array, int32_t elementSize)
{
    // A null array becomes a null pointer instead of being dereferenced for its first element.
    return array != nullptr ? GetScriptingArrayElementPtr(array, 0, elementSize) : nullptr;
}

void Mesh_SetArrayForChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t type, int32_t dimension, ScriptingArrayPtr array, int32_t count)
{
    Mesh& mesh = MeshReceiver(self);
    // A count past the array would make the setter read beyond the managed heap object.
    const int32_t length = array != nullptr ? GetScriptingArrayLength(array) : 0;
    if (count < 0 || (array != nullptr && count > length))
        RaiseArgumentException("The count %d lies outside the array of %d elements", count, length);
    // An unknown channel is ignored without an error, but only after the count check, so a bad
    // count raises for it too.
    if (channel < 0 || channel >= kShaderChannelCount)
        return;
    ScriptingClassPtr klass;
    int32_t elementSize;
    // Only texture coordinates use the script's dimension; the other channels are looked up with
    // 3, so this can fail only for a texture coordinate, for example with dimension 1 or 5.
    if (!ChannelElement(channel, type, IsTexCoord(channel) ? dimension : 3, klass, elementSize))
        return;
    const void* data = ArrayData(array, elementSize);
    const uint32_t n = uint32_t(count);
    switch (channel)
    {
    case kShaderChannelVertex: mesh.SetVertices(static_cast<const Vector3f*>(data), n); break;
    case kShaderChannelNormal: mesh.SetNormals(static_cast<const Vector3f*>(data), n); break;
    case kShaderChannelTangent: mesh.SetTangents(static_cast<const Vector4f*>(data), n); break;
    case kShaderChannelColor:
        // The type must select the same element here as in ChannelElement: the data pointer is
        // untyped, and reading 4-byte colours as 16-byte ones would run past the array.
        if (type != 0)
            mesh.SetColors32(static_cast<const ColorRGBA32*>(data), n);
        else
            mesh.SetColors(static_cast<const ColorRGBAf*>(data), n);
        break;
    default:
        // The set index is the distance from the first texture coordinate channel, so the third
        // set gives 2. A null array passes 0 elements, whatever count the script gave.
        mesh.SetUVs(uint32_t(channel - kShaderChannelTexCoord0), static_cast<const float*>(data), uint32_t(dimension), array != nullptr ? n : 0);
        break;
    }
}

// Writes the mesh's channel into memory holding vertex-count elements of the requested kind.
void ReadChannel(const Mesh& mesh, int32_t channel, int32_t type, int32_t dimension, void* out)
{
    // Colours go through the mesh's own getters, which are chosen by element type; the float view
    // below serves the other channels.
    if (channel == kShaderChannelColor)
    {
        if (type != 0)
            mesh.GetColors32(static_cast<ColorRGBA32*>(out));
        else
            mesh.GetColors(static_cast<ColorRGBAf*>(out));
        return;
    }
    const VertexData& source = mesh.GetVertexData();
    // Returns with the output untouched when the mesh lacks the channel. A newly created managed
    // array then stays zeroed, while an array the script passed in keeps its old contents.
    if (!source.HasChannel(channel) || source.GetData() == nullptr)
        return;
    VertexData view;
    // Lays a one-channel vertex layout over the caller's memory, so the copy writes straight into
    // the managed array as floats of the requested dimension. With dimension 2 each vertex takes 8
    // bytes, which must equal the element size ChannelElement gave for the array.
    VertexData::InitSingleChannelView(view, out, mesh.GetVertexCount(), channel, ChannelFormat{kChannelFormatFloat, uint8_t(dimension)});
    // The mask has one bit per channel and names just this one, for example channel 3 gives 8.
    CopyVertexChannels(mesh.GetVertexCount(), 1u << channel, source, view);
}

ScriptingArrayPtr Mesh_GetAllocArrayFromChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t type, int32_t dimension)
{
    Mesh& mesh = MeshReceiver(self);
    ScriptingClassPtr klass;
    int32_t elementSize;
    // Unlike the setter, this passes the dimension on for every channel, so normals or vertices
    // asked for with dimension 1 are refused as well. Null marks a refused request; a mesh without
    // vertices gives an empty array instead.
    if (channel < 0 || channel >= kShaderChannelCount || !ChannelElement(channel, type, dimension, klass, elementSize))
        return nullptr;
    ScriptingArrayPtr array = CreateScriptingArray(klass, elementSize, int32_t(mesh.GetVertexCount()));
    // With no vertices there is no first element whose address could be taken.
    if (mesh.GetVertexCount() != 0)
        ReadChannel(mesh, channel, type, dimension, ArrayData(array, elementSize));
    return array;
}

void Mesh_GetArrayFromChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t type, int32_t dimension, ScriptingArrayPtr array)
{
    Mesh& mesh = MeshReceiver(self);
    // Every vertex is written, so a shorter array would be written past its end.
    const int32_t length = array != nullptr ? GetScriptingArrayLength(array) : 0;
    // Compared in 64 bits so that the signed length and the unsigned vertex count keep their
    // values. A null array counts as length 0 and passes only for a mesh without vertices, which
    // the last test of this function then skips.
    if (int64_t(length) < int64_t(mesh.GetVertexCount()))
        RaiseArgumentException("The array of %d elements is shorter than the mesh's %u vertices", length, mesh.GetVertexCount());
    ScriptingClassPtr klass;
    int32_t elementSize;
    if (channel < 0 || channel >= kShaderChannelCount || !ChannelElement(channel, type, dimension, klass, elementSize))
        return;
    if (mesh.GetVertexCount() != 0)
        ReadChannel(mesh, channel, type, dimension, ArrayData(array, elementSize));
}

ScriptingArrayPtr CreateIntArray(const dynamic_array<uint32_t, 16>& values)
{
    ScriptingArrayPtr array = CreateScriptingArray(GetCommonScriptingClasses().Class(kCommonInt32), 4, int32_t(values.size()));
    // An empty list skips the copy, so no element address is taken from an empty array. The 32-bit
    // indices are copied bit for bit into the managed ints.
    if (!values.empty())
        std::memcpy(ArrayData(array, 4), values.data(), values.size() * sizeof(uint32_t));
    return array;
}

ScriptingArrayPtr Mesh_GetTrianglesImpl(ScriptingObjectPtr self, int32_t subMesh)
{
    Mesh& mesh = MeshReceiver(self);
    dynamic_array<uint32_t, 16> triangles(kMemTempAlloc);
    // A sub-mesh of -1 asks for the triangles of the whole mesh; other values go to the overload
    // that takes one sub-mesh.
    if (subMesh == -1)
        mesh.GetTriangles(triangles);
    else
        mesh.GetTriangles(triangles, uint32_t(subMesh));
    return CreateIntArray(triangles);
}

ScriptingArrayPtr Mesh_GetIndicesImpl(ScriptingObjectPtr self, int32_t subMesh)
{
    Mesh& mesh = MeshReceiver(self);
    dynamic_array<uint32_t, 16> indices(kMemTempAlloc);
    mesh.GetIndices(indices, uint32_t(subMesh));
    return CreateIntArray(indices);
}

void SetIndicesFromScript(ScriptingObjectPtr self, int32_t subMesh, int32_t topology, ScriptingArrayPtr array, int32_t count, bool calculateBounds)
{
    Mesh& mesh = MeshReceiver(self);
    const int32_t length = array != nullptr ? GetScriptingArrayLength(array) : 0;
    // A null array has length 0 here, so it passes only with a count of 0; the channel setter
    // skips the upper limit for null.
    if (count < 0 || count > length)
        RaiseArgumentException("The count %d lies outside the array of %d elements", count, length);
    if (subMesh == -1)
    {
        // For -1 the mesh is cut down to a single sub-mesh, which then receives all the indices.
        // This follows the count check, so a refused call leaves the sub-meshes as they were.
        mesh.SetSubMeshCount(1, true);
        subMesh = 0;
    }
    (void)mesh.SetIndices(static_cast<const uint32_t*>(ArrayData(array, 4)), uint32_t(count), uint32_t(subMesh), topology, calculateBounds);
}

void Mesh_SetTrianglesImpl(ScriptingObjectPtr self, int32_t subMesh, ScriptingArrayPtr array, int32_t count, uint8_t calculateBounds)
{
    // The topology is fixed here; apart from that, both setters share the same checks and the same
    // meaning of -1.
    SetIndicesFromScript(self, subMesh, kMeshTopologyTriangles, array, count, calculateBounds != 0);
}

void Mesh_SetIndicesImpl(ScriptingObjectPtr self, int32_t subMesh, int32_t topology, ScriptingArrayPtr array, int32_t count, uint8_t calculateBounds)
{
    SetIndicesFromScript(self, subMesh, topology, array, count, calculateBounds != 0);
}

int32_t Mesh_get_subMeshCount(ScriptingObjectPtr self) { return int32_t(MeshReceiver(self).GetSubMeshCount()); }

void Mesh_set_subMeshCount(ScriptingObjectPtr self, int32_t count)
{
    Mesh& mesh = MeshReceiver(self);
    // Logged and ignored rather than raised. Without this test the cast would turn -1 into
    // 4294967295 sub-meshes.
    if (count < 0)
    {
        ErrorString("subMeshCount can't be set to negative value");
        return;
    }
    mesh.SetSubMeshCount(uint32_t(count), true);
}

// The sub-mesh table is read by index, so an index outside it is refused.
const SubMesh& CheckedSubMesh(ScriptingObjectPtr self, int32_t subMesh)
{
    Mesh& mesh = MeshReceiver(self);
    const int32_t count = int32_t(mesh.GetSubMeshCount());
    // With three sub-meshes, 0 to 2 pass. The result refers into the mesh's own table, so callers
    // read their field at once and do not keep the reference across a change of the sub-meshes.
    if (subMesh < 0 || subMesh >= count)
        RaiseArgumentException("Invalid submesh index - got %i, should be [0,%i)", subMesh, count);
    return mesh.GetSubMesh(uint32_t(subMesh));
}

// The table stores a byte offset while scripts count in indices of two bytes each: byte 12 is
// index 6.
int32_t Mesh_GetIndexStartImpl(ScriptingObjectPtr self, int32_t subMesh) { return int32_t(CheckedSubMesh(self, subMesh).firstByte / 2); }
int32_t Mesh_GetIndexCountImpl(ScriptingObjectPtr self, int32_t subMesh) { return int32_t(CheckedSubMesh(self, subMesh).indexCount); }

MeshBuffers ListBuffers(Mesh& mesh)
{
    // Built anew on each call from the channels the mesh has at that moment, so a buffer index a
    // script kept may name another stream, or none, after the mesh changes.
    MeshBuffers buffers;
    (void)mesh.GetMeshBuffers(buffers, mesh.GetAvailableChannels(), nullptr, false);
    return buffers;
}

int32_t Mesh_get_vertexBufferCount(ScriptingObjectPtr self) { return ListBuffers(MeshReceiver(self)).streamCount; }

void* Mesh_GetNativeVertexBufferPtr(ScriptingObjectPtr self, int32_t index)
{
    const MeshBuffers buffers = ListBuffers(MeshReceiver(self));
    // Checked against the list just built: with two streams only 0 and 1 are accepted, and nothing
    // past the filled entries is read.
    if (index < 0 || index >= buffers.streamCount)
        RaiseArgumentException("Invalid buffer index - got %i, should be [0,%i)", index, buffers.streamCount);
    return GetGfxDevice().GetNativeVertexBufferPointer(buffers.streams[index].buffer);
}

void* Mesh_GetNativeIndexBufferPtr(ScriptingObjectPtr self)
{
    const MeshBuffers buffers = ListBuffers(MeshReceiver(self));
    return GetGfxDevice().GetNativeIndexBufferPointer(buffers.indexBuffer);
}

void Mesh_PrintErrorCantAccessChannel(ScriptingObjectPtr self, int32_t channel)
{
    Mesh& mesh = MeshReceiver(self);
    // A channel number outside the table falls back to a neutral word, so the error is still
    // logged without reading past the names.
    const char* name = channel >= 0 && channel < kShaderChannelCount ? kScriptChannelNames[channel] : "channel";
    ErrorStringObjectFormat(mesh.GetInstanceID(), "Not allowed to access %s on mesh '%s' (isReadable is false; Read/Write must be enabled in import settings)", name, mesh.GetName());
}

// "new Mesh()": the engine object is made for the managed object the script constructed.
void Mesh_Internal_Create(ScriptingObjectPtr self)
{
    Mesh* mesh = NewObject<Mesh>(kMemBaseObject);
    // The order matters: the mesh gets its default state first, is then tied to the managed
    // object, and is woken last, so that waking finds it complete. With a null managed object the
    // mesh is still made and woken, just without a wrapper.
    mesh->Reset();
    if (self != nullptr)
        CreateScriptingWrapperLocked(self, mesh);
    mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

void Mesh_RecalculateBoundsImpl(ScriptingObjectPtr self) { MeshReceiver(self).RecalculateBounds(); }
void Mesh_RecalculateNormalsImpl(ScriptingObjectPtr self) { MeshReceiver(self).RecalculateNormals(); }
void Mesh_RecalculateTangentsImpl(ScriptingObjectPtr self) { MeshReceiver(self).RecalculateTangents(); }
// Flags cross from script as one byte, where any non-zero value means true.
void Mesh_ClearImpl(ScriptingObjectPtr self, uint8_t keepVertexLayout) { MeshReceiver(self).Clear(keepVertexLayout != 0); }
void Mesh_MarkDynamicImpl(ScriptingObjectPtr self) { MeshReceiver(self).MarkDynamic(); }
void Mesh_UploadMeshDataImpl(ScriptingObjectPtr self, uint8_t markNoLongerReadable) { MeshReceiver(self).UploadMeshData(markNoLongerReadable != 0); }
int32_t Mesh_get_vertexCount(ScriptingObjectPtr self) { return int32_t(MeshReceiver(self).GetVertexCount()); }
uint8_t Mesh_get_canAccess(ScriptingObjectPtr self) { return MeshReceiver(self).IsReadable() ? 1 : 0; }
uint8_t Mesh_get_isReadable(ScriptingObjectPtr self) { return MeshReceiver(self).IsReadable() ? 1 : 0; }
void Mesh_Optimize(ScriptingObjectPtr self) { (void)MeshReceiver(self); }

// Builds both halves of an entry from one word: ClearImpl yields the script name ending in
// "Mesh::ClearImpl" and the function Mesh_ClearImpl, so the two must be renamed together.
#define MESH_CALL(name) {"TovanEngine.Mesh::" #name, reinterpret_cast<const void*>(Mesh_##name)}
// The cast to an untyped pointer drops the signature, so the compiler cannot notice a parameter
// list that differs from the script's declaration. The null pair ends the table and has to stay
// last.
const InternalCallEntry kMeshCalls[] = {
    MESH_CALL(Internal_Create),
    MESH_CALL(SetArrayForChannelImpl),
    MESH_CALL(GetAllocArrayFromChannelImpl),
    MESH_CALL(GetArrayFromChannelImpl),
    MESH_CALL(GetTrianglesImpl),
    MESH_CALL(GetIndicesImpl),
    MESH_CALL(SetTrianglesImpl),
    MESH_CALL(SetIndicesImpl),
    MESH_CALL(get_subMeshCount),
    MESH_CALL(set_subMeshCount),
    MESH_CALL(GetIndexStartImpl),
    MESH_CALL(GetIndexCountImpl),
    MESH_CALL(get_vertexBufferCount),
    MESH_CALL(GetNativeVertexBufferPtr),
    MESH_CALL(GetNativeIndexBufferPtr),
    MESH_CALL(PrintErrorCantAccessChannel),
    MESH_CALL(RecalculateBoundsImpl),
    MESH_CALL(RecalculateNormalsImpl),
    MESH_CALL(RecalculateTangentsImpl),
    MESH_CALL(ClearImpl),
    MESH_CALL(MarkDynamicImpl),
    MESH_CALL(UploadMeshDataImpl),
    MESH_CALL(get_vertexCount),
    MESH_CALL(get_canAccess),
    MESH_CALL(get_isReadable),
    MESH_CALL(Optimize),
    {nullptr, nullptr},
};
#undef MESH_CALL
}

void RegisterMeshBindings()
{
    RegisterInternalCallBlock(kMeshCalls);
}
