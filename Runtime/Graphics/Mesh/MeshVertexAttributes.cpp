/*
 * Writes, reads and re-lays the per-vertex channels of a mesh. Setters other than the one for
 * positions go through SetChannel, which lays the vertex block out again and converts the caller's
 * packed array into it through a single-channel view; reading floats runs the same conversion the
 * other way. Shared data is unshared before it is written, so references into it have to be
 * fetched after that step. Byte colours may be stored with red and blue exchanged for the device,
 * and kMeshColorsInDeviceOrder has to change together with the bytes. CopyTransformed fills a mesh
 * from another one through a matrix.
 */
#include "Runtime/Graphics/Mesh/Mesh.h"
#include <cmath>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Mesh/StridedView.h"
#include "Runtime/Graphics/Mesh/VertexConversion.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// 16-bit indices address vertices 0..65535, so 65536 vertices is the largest mesh; the message
// names 65000 and is kept as it is.
const uint32_t kMaxMeshVertices = 65536;
const char* const kChannelPropertyNames[kShaderChannelCount] = {"vertices", "normals", "colors", "uv", "uv2", "uv3", "uv4", "tangents"};
// Bits follow the channel order of the names above. 0x83 puts vertices, normals and tangents (bits
// 0, 1 and 7) into stream 0; 0x7C puts colours and the four UV sets (bits 2 to 6) into stream 1,
// apart from what skinning changes.
const StreamMasks kSkinningStreamMasks = {0x83, 0x7C, 0, 0};

bool DeviceWantsSwappedColors()
{
    return GetGraphicsCaps().hasSwappedColorByteOrder;
}

// A format table in which only `channel` is set.
void SingleChannelFormats(int channel, ChannelFormat format, ChannelFormats& out)
{
    std::memset(out, 0, sizeof(ChannelFormats));
    out[channel] = format;
}

// Copies a packed array into (or out of) one channel through single-channel views, converting.
void CopyIntoChannel(VertexData& data, int channel, const void* source, ChannelFormat sourceFormat)
{
    // The view wraps the caller's array, which must hold one element per vertex of data. The
    // const_cast is needed because a view takes a writable pointer; here it is the source of the
    // copy.
    VertexData view;
    VertexData::InitSingleChannelView(view, const_cast<void*>(source), data.GetVertexCount(), channel, sourceFormat);
    CopyVertexChannels(data.GetVertexCount(), 1u << channel, view, data);
}

void CopyOutOfChannel(const VertexData& data, int channel, void* dest, ChannelFormat destFormat)
{
    VertexData view;
    VertexData::InitSingleChannelView(view, dest, data.GetVertexCount(), channel, destFormat);
    CopyVertexChannels(data.GetVertexCount(), 1u << channel, data, view);
}
}

// A mesh with bone weights or blend shapes uses the fixed skinning layout. Otherwise streams 1 to
// 3 keep the channels they have and stream 0 takes the rest, present or not, so a channel added
// later has a place: with only colours (0x04) outside stream 0, its mask is kChannelMaskAll
// without 0x04.
void Mesh::GetDefaultStreamMasks(StreamMasks& out) const
{
    if (!m_SharedData->m_Skin.empty() || HasBlendShapes())
    {
        std::memcpy(out, kSkinningStreamMasks, sizeof(StreamMasks));
        return;
    }
    m_SharedData->m_VertexData.GetStreamMasks(out);
    out[0] = kChannelMaskAll & ~(out[1] | out[2] | out[3]);
}

// Stores one channel and returns true when the caller should mark it dirty. A null or empty array
// removes the channel and counts as success; a count other than the vertex count is refused.
// format describes the source: with defaultFormats the values are converted to the mesh's default
// format, otherwise the channel is stored in the source's own.
bool Mesh::SetChannel(int channel, const void* source, uint32_t count, const char* property, ChannelFormat format, bool defaultFormats)
{
    UnshareMeshDataIfNeeded();
    VertexData& data = m_SharedData->m_VertexData;
    StreamMasks masks;
    GetDefaultStreamMasks(masks);
    const uint32_t bit = 1u << channel;
    if (source != nullptr && count > 0)
    {
        if (count != data.GetVertexCount())
        {
            ErrorStringFormat("Mesh.%s is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.", property);
            return false;
        }
        ChannelFormats formats;
        if (defaultFormats)
            std::memcpy(formats, GetDefaultChannelFormats(), sizeof(formats));
        else
            SingleChannelFormats(channel, format, formats);
        data.Resize(data.GetVertexCount(), bit, 0, masks, formats);
        CopyIntoChannel(data, channel, source, format);
    }
    else
        data.Resize(data.GetVertexCount(), 0, bit, masks, GetDefaultChannelFormats());
    return true;
}

// Positions decide the vertex count, so this setter may resize the mesh. The limits are tested
// before anything changes: too many vertices, or fewer than the indices refer to, leave the mesh
// as it was. With indices up to 99, shrinking to 100 vertices is accepted and to 99 refused.
void Mesh::SetVertices(const Vector3f* positions, uint32_t count)
{
    if (count > kMaxMeshVertices)
    {
        ErrorStringObject("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.", GetInstanceID());
        return;
    }
    const uint32_t oldCount = GetVertexCount();
    if (count < oldCount && !AreIndicesBelow(count))
    {
        ErrorStringObject("Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array.", GetInstanceID());
        return;
    }
    UnshareMeshDataIfNeeded();
    VertexData& data = m_SharedData->m_VertexData;
    if (count != oldCount)
    {
        ResizeVertices(count, data.GetChannelMask() | kChannelMaskVertex);
        // Vertices added at the end have no data in the other channels and get defaults there:
        // growing from 100 to 150 fills vertices 100 to 149.
        const uint32_t others = data.GetChannelMask() & ~uint32_t(kChannelMaskVertex);
        if (oldCount != 0 && count > oldCount && others != 0)
            FillVertexChannelDefaults(oldCount, count - oldCount, others, data);
    }
    StreamMasks masks;
    GetDefaultStreamMasks(masks);
    // Needed even when the count is unchanged: the positions may be stored in another format than
    // the default one, and the copy below converts to whatever format is in place.
    data.Resize(data.GetVertexCount(), kChannelMaskVertex, 0, masks, GetDefaultChannelFormats());
    if (count > 0 && positions != nullptr)
        CopyIntoChannel(data, kShaderChannelVertex, positions, ChannelFormat{kChannelFormatFloat, 3});
    SetChannelsDirty(kChannelMaskVertex, false);
    if (count != oldCount)
        RecalculateBounds();
}

void Mesh::SetNormals(const Vector3f* normals, uint32_t count)
{
    if (SetChannel(kShaderChannelNormal, normals, count, kChannelPropertyNames[kShaderChannelNormal], ChannelFormat{kChannelFormatFloat, 3}, true))
        SetChannelsDirty(kChannelMaskNormal, false);
}

void Mesh::SetTangents(const Vector4f* tangents, uint32_t count)
{
    if (SetChannel(kShaderChannelTangent, tangents, count, kChannelPropertyNames[kShaderChannelTangent], ChannelFormat{kChannelFormatFloat, 4}, true))
        SetChannelsDirty(kChannelMaskTangent, false);
}

void Mesh::SetColors(const ColorRGBAf* colors, uint32_t count)
{
    if (!SetChannel(kShaderChannelColor, colors, count, kChannelPropertyNames[kShaderChannelColor], ChannelFormat{kChannelFormatFloat, 4}, false))
        return;
    // The colours are now floats, which have no byte order, so a flag left over from byte colours
    // must go.
    m_MeshFlags &= uint8_t(~kMeshColorsInDeviceOrder);
    SetChannelsDirty(kChannelMaskColor, false);
}

void Mesh::SetColors32(const ColorRGBA32* colors, uint32_t count)
{
    if (!SetChannel(kShaderChannelColor, colors, count, kChannelPropertyNames[kShaderChannelColor], ChannelFormat{kChannelFormatColor, 4}, true))
        return;
    // Cleared before the swap below, because the bytes just written are in red, green, blue, alpha
    // order whatever the old ones were.
    m_MeshFlags &= uint8_t(~kMeshColorsInDeviceOrder);
    // The colours were written as given; the device may want red and blue exchanged.
    if (colors != nullptr && count != 0 && DeviceWantsSwappedColors())
    {
        SwapColorBytes();
        m_MeshFlags |= kMeshColorsInDeviceOrder;
    }
    SetChannelsDirty(kChannelMaskColor, false);
}

void Mesh::SetUVs(uint32_t set, const float* values, uint32_t dimension, uint32_t count)
{
    if (set > 3 || dimension < 1 || dimension > 4)
        return;
    // The UV channels follow one another, so the set number is added to the first. The given
    // dimension is also the stored one, since default formats are not used.
    const int channel = kShaderChannelTexCoord0 + int(set);
    if (SetChannel(channel, values, count, kChannelPropertyNames[channel], ChannelFormat{kChannelFormatFloat, uint8_t(dimension)}, false))
        SetChannelsDirty(1u << channel, false);
}

void Mesh::SetUVs(uint32_t set, const Vector2f* values, uint32_t count)
{
    SetUVs(set, reinterpret_cast<const float*>(values), 2, count);
}

void Mesh::GetVertices(Vector3f* out) const
{
    CopyOutOfChannel(GetVertexData(), kShaderChannelVertex, out, ChannelFormat{kChannelFormatFloat, 3});
}

void Mesh::GetNormals(Vector3f* out) const
{
    CopyOutOfChannel(GetVertexData(), kShaderChannelNormal, out, ChannelFormat{kChannelFormatFloat, 3});
}

void Mesh::GetTangents(Vector4f* out) const
{
    CopyOutOfChannel(GetVertexData(), kShaderChannelTangent, out, ChannelFormat{kChannelFormatFloat, 4});
}

void Mesh::GetUVs(uint32_t set, float* out, uint32_t dimension) const
{
    if (set > 3 || dimension < 1 || dimension > 4)
        return;
    CopyOutOfChannel(GetVertexData(), kShaderChannelTexCoord0 + int(set), out, ChannelFormat{kChannelFormatFloat, uint8_t(dimension)});
}

void Mesh::GetColors32(ColorRGBA32* out) const
{
    const VertexData& data = GetVertexData();
    const uint8_t* colors = data.GetChannelPointer(kShaderChannelColor);
    if (data.GetChannel(kShaderChannelColor).format != kChannelFormatColor || colors == nullptr)
    {
        CopyOutOfChannel(data, kShaderChannelColor, out, ChannelFormat{kChannelFormatColor, 4});
        return;
    }
    // Red and blue are exchanged while reading and the stored bytes stay as they are: 30 20 10 255
    // with the flag set comes out as 10 20 30 255.
    const bool swapped = (m_MeshFlags & kMeshColorsInDeviceOrder) != 0;
    const uint32_t stride = data.GetChannelStride(kShaderChannelColor);
    for (uint32_t v = 0; v < data.GetVertexCount(); ++v)
    {
        const uint8_t* c = colors + size_t(v) * stride;
        out[v] = swapped ? ColorRGBA32(c[2], c[1], c[0], c[3]) : ColorRGBA32(c[0], c[1], c[2], c[3]);
    }
}

void Mesh::GetColors(ColorRGBAf* out) const
{
    const VertexData& data = GetVertexData();
    const uint8_t* colors = data.GetChannelPointer(kShaderChannelColor);
    if (data.GetChannel(kShaderChannelColor).format != kChannelFormatColor || colors == nullptr)
    {
        CopyOutOfChannel(data, kShaderChannelColor, out, ChannelFormat{kChannelFormatFloat, 4});
        return;
    }
    const bool swapped = (m_MeshFlags & kMeshColorsInDeviceOrder) != 0;
    const uint32_t stride = data.GetChannelStride(kShaderChannelColor);
    for (uint32_t v = 0; v < data.GetVertexCount(); ++v)
    {
        const uint8_t* c = colors + size_t(v) * stride;
        out[v] = ColorRGBAf(c[swapped ? 2 : 0] / 255.0f, c[1] / 255.0f, c[swapped ? 0 : 2] / 255.0f, c[3] / 255.0f);
    }
}

void Mesh::ResizeVertices(uint32_t count, uint32_t channelMask)
{
    StreamMasks masks;
    GetDefaultStreamMasks(masks);
    ResizeVertices(count, channelMask, 0, GetDefaultChannelFormats(), masks);
}

// Works out the channels to add and remove from the wanted mask: with 0x03 present and 0x09
// wanted, add is 0x08 and remove is 0x02. forced names channels to be laid out again in the given
// formats even if they are present. When nothing differs it returns before unsharing.
void Mesh::ResizeVertices(uint32_t count, uint32_t channelMask, uint32_t forced, const ChannelFormats& formats, const StreamMasks& streamMasks)
{
    VertexData& current = m_SharedData->m_VertexData;
    const uint32_t present = current.GetChannelMask();
    const uint32_t add = (channelMask & ~present) | forced;
    const uint32_t remove = present & ~channelMask;
    if (count == current.GetVertexCount() && add == 0 && remove == 0)
        return;
    UnshareMeshDataIfNeeded();
    VertexData& data = m_SharedData->m_VertexData;
    // Byte colours about to be converted first get red and blue back in place. The flag has a
    // meaning for byte colours only, so the exchanged order would otherwise be carried into the
    // new values for good.
    if ((present & kChannelMaskColor) && (add & kChannelMaskColor) && formats[kShaderChannelColor].format != kChannelFormatColor &&
        (m_MeshFlags & kMeshColorsInDeviceOrder))
        RestoreColorOrder(true);
    data.Resize(count, add, remove, streamMasks, formats);
    // Bone weights are kept one entry per vertex, as GetBoneWeightsBuffer sizes its buffer by the
    // vertex count.
    if (!m_SharedData->m_Skin.empty())
        m_SharedData->m_Skin.resize_initialized(count, BoneWeights4{});
    m_MeshFlags |= kMeshVerticesDirty;
}

void Mesh::AddChannel(int channel)
{
    SetChannelFormat(channel, GetDefaultChannelFormats()[channel]);
}

void Mesh::SetChannelFormat(int channel, ChannelFormat format)
{
    UnshareMeshDataIfNeeded();
    StreamMasks masks;
    GetDefaultStreamMasks(masks);
    ChannelFormats formats;
    std::memcpy(formats, GetDefaultChannelFormats(), sizeof(formats));
    formats[channel] = format;
    VertexData& data = m_SharedData->m_VertexData;
    data.Resize(data.GetVertexCount(), 1u << channel, 0, masks, formats);
}

void Mesh::RemoveChannel(int channel)
{
    UnshareMeshDataIfNeeded();
    StreamMasks masks;
    GetDefaultStreamMasks(masks);
    VertexData& data = m_SharedData->m_VertexData;
    data.Resize(data.GetVertexCount(), 0, 1u << channel, masks, GetDefaultChannelFormats());
}

void Mesh::FillChannelDefaults(uint32_t firstVertex, uint32_t count, uint32_t channelMask)
{
    UnshareMeshDataIfNeeded();
    FillVertexChannelDefaults(firstVertex, count, channelMask, m_SharedData->m_VertexData);
}

// A null pointer comes with stride 1 when the channel is absent and stride 0 when it is there but
// not stored as at least three floats. The view is writable and nothing is unshared here, so
// whoever writes through it must have unshared the data first.
Float3Channel Mesh::GetFloat3Channel(int channel)
{
    VertexData& data = m_SharedData->m_VertexData;
    uint8_t* first = data.GetChannelPointer(channel);
    if (first == nullptr)
        return Float3Channel{nullptr, 1};
    const ChannelInfo& info = data.GetChannel(channel);
    if (info.format != kChannelFormatFloat || info.dimension < 3)
        return Float3Channel{nullptr, 0};
    return Float3Channel{first, data.GetChannelStride(channel)};
}

// Copies raw bytes into one stream without conversion, so elementSize has to equal the stream's
// stride. With stride 24 and destVertex 10 the copy starts 240 bytes into the stream.
void Mesh::SetVertexData(const void* source, size_t elementSize, uint32_t count, uint32_t destVertex, uint32_t stream)
{
    if (stream > 3)
    {
        ErrorStringObject("Invalid stream index in SetVertexData", GetInstanceID());
        return;
    }
    const VertexData& current = GetVertexData();
    const uint32_t stride = current.GetStream(int(stream)).stride;
    if (elementSize != stride)
    {
        ErrorStringObjectFormat(GetInstanceID(), "Array in SetVertexData() has wrong element size. Got %zu but expected %d.", elementSize, int(stride));
        return;
    }
    if (destVertex > current.GetVertexCount())
    {
        ErrorStringObject("Invalid destOffset in SetVertexDataRange()", GetInstanceID());
        return;
    }
    // The test above keeps this subtraction from wrapping, whereas destVertex + count could
    // overflow 32 bits. With 100 vertices and destVertex 90, a count of 11 is refused.
    if (count > current.GetVertexCount() - destVertex)
    {
        ErrorStringObject("Invalid count in SetVertexDataRange()", GetInstanceID());
        return;
    }
    UnshareMeshDataIfNeeded();
    VertexData& data = m_SharedData->m_VertexData;
    if (data.GetData() != nullptr && count != 0)
        std::memcpy(data.GetData() + data.GetStream(int(stream)).offset + size_t(destVertex) * stride, source, size_t(count) * stride);
    SetChannelsDirty(data.GetStream(int(stream)).channelMask, false);
}

// Unlike SetVertexData this takes no range: count must equal the vertex count, and dest receives
// the whole stream as stored.
void Mesh::GetVertexData(void* dest, size_t count, size_t elementSize, uint32_t stream) const
{
    if (stream > 3)
    {
        ErrorStringObject("Invalid stream index in GetVertexData", GetInstanceID());
        return;
    }
    const VertexData& data = GetVertexData();
    const uint32_t stride = data.GetStream(int(stream)).stride;
    if (elementSize != stride)
    {
        ErrorStringObjectFormat(GetInstanceID(), "Array in GetVertexData() has wrong element size. Got %zu but expected %d.", elementSize, int(stride));
        return;
    }
    if (count != data.GetVertexCount())
    {
        ErrorStringObjectFormat(GetInstanceID(), "Array in GetVertexData() has wrong size. Got %zu but expected %zu.", count, size_t(data.GetVertexCount()));
        return;
    }
    if (data.GetData() != nullptr && count != 0)
        std::memcpy(dest, data.GetData() + data.GetStream(int(stream)).offset, count * stride);
}

// Exchanging bytes 0 and 2 undoes itself, so the same loop leads to the device order and back. It
// neither unshares the data nor touches the flag; both are up to the caller.
void Mesh::SwapColorBytes()
{
    VertexData& data = m_SharedData->m_VertexData;
    uint8_t* colors = data.GetChannelPointer(kShaderChannelColor);
    const ChannelInfo& info = data.GetChannel(kShaderChannelColor);
    if (colors == nullptr || info.format != kChannelFormatColor || info.dimension < 4)
        return;
    const uint32_t stride = data.GetChannelStride(kShaderChannelColor);
    for (uint32_t v = 0; v < data.GetVertexCount(); ++v)
    {
        uint8_t* c = colors + size_t(v) * stride;
        const uint8_t red = c[0];
        c[0] = c[2];
        c[2] = red;
    }
}

// Does nothing when the flag already agrees with the device, as a second swap would undo the
// first. Without convert only the flag changes, for bytes that are already in the order it will
// claim.
void Mesh::SetColorOrder(bool convert)
{
    const bool device = DeviceWantsSwappedColors();
    if (((m_MeshFlags & kMeshColorsInDeviceOrder) != 0) == device)
        return;
    if (convert)
    {
        UnshareMeshDataIfNeeded();
        SwapColorBytes();
    }
    m_MeshFlags = uint8_t(device ? (m_MeshFlags | kMeshColorsInDeviceOrder) : (m_MeshFlags & ~kMeshColorsInDeviceOrder));
}

void Mesh::UpdateColorOrder(bool convert)
{
    if (GetVertexData().GetChannel(kShaderChannelColor).format == kChannelFormatColor && (GetAvailableChannels() & kChannelMaskColor))
        SetColorOrder(convert);
    else
        m_MeshFlags &= uint8_t(~kMeshColorsInDeviceOrder);
}

// Swaps without looking at the flag, so with convert it may be called only while the flag is set;
// RestoreColorOrderIfSwapped makes that test itself.
void Mesh::RestoreColorOrder(bool convert)
{
    if (convert)
    {
        UnshareMeshDataIfNeeded();
        SwapColorBytes();
    }
    m_MeshFlags &= uint8_t(~kMeshColorsInDeviceOrder);
}

void Mesh::RestoreColorOrderIfSwapped(bool convert)
{
    if (m_MeshFlags & kMeshColorsInDeviceOrder)
        RestoreColorOrder(convert);
}

namespace
{
// Normalised, or zero when not longer than 1e-5.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    // Dividing by a tiny length would turn rounding noise into a direction. A NaN length fails the
    // comparison too and gives zero.
    const float length = std::sqrt(SqrMagnitude(v));
    return length > 1e-5f ? v / length : Vector3f();
}

// The transform gets each vertex's bytes: a stored layout may place floats at any byte, so it
// copies values in and out.
template<class Transform>
void TransformChannel(const VertexData& source, VertexData& target, int channel, Transform transform)
{
    // Only the source's format is tested, so the target must already have the same formats and at
    // least as many vertices; CopyTransformed sees to that with its Resize.
    const uint8_t* from = source.GetChannelPointer(channel);
    uint8_t* to = target.GetChannelPointer(channel);
    const ChannelInfo& info = source.GetChannel(channel);
    if (from == nullptr || to == nullptr || info.format != kChannelFormatFloat || info.dimension < 3)
        return;
    const uint32_t fromStride = source.GetChannelStride(channel), toStride = target.GetChannelStride(channel);
    for (uint32_t v = 0; v < source.GetVertexCount(); ++v)
        transform(from + size_t(v) * fromStride, to + size_t(v) * toStride, info.dimension);
}
}

// Matches the source's vertex layout first, then transforms positions, normals and tangents and
// takes over indices, submeshes, bone weights, colours and UVs unchanged. source may be this mesh
// itself: the references are fetched after the unsharing, and a vertex is read before it is
// written.
void Mesh::CopyTransformed(const Mesh& source, const Matrix4x4f& matrix)
{
    UnshareMeshDataIfNeeded();
    const VertexData& from = source.GetVertexData();
    VertexData& to = m_SharedData->m_VertexData;
    StreamMasks masks;
    from.GetStreamMasks(masks);
    ChannelFormats formats;
    ExtractChannelFormats(from, formats);
    to.Resize(from.GetVertexCount(), from.GetChannelMask(), to.GetChannelMask() & ~from.GetChannelMask(), masks, formats);
    // Normals need the inverse transpose to stay perpendicular under uneven scaling: with x scaled
    // by 2, (1, 1, 0) becomes (0.5, 1, 0) before normalising. Tangents lie in the surface and take
    // the matrix itself.
    Matrix3x3f normalMatrix(matrix);
    normalMatrix.InvertTranspose();
    const Matrix3x3f tangentMatrix(matrix);
    TransformChannel(from, to, kShaderChannelVertex, [&](const uint8_t* in, uint8_t* out, int) {
        StoreFloatVector(out, matrix.MultiplyPoint3(LoadFloatVector<Vector3f>(in)));
    });
    TransformChannel(from, to, kShaderChannelNormal, [&](const uint8_t* in, uint8_t* out, int) {
        StoreFloatVector(out, NormalizeOrZero(normalMatrix.MultiplyVector3(LoadFloatVector<Vector3f>(in))));
    });
    TransformChannel(from, to, kShaderChannelTangent, [&](const uint8_t* in, uint8_t* out, int dimension) {
        StoreFloatVector(out, NormalizeOrZero(tangentMatrix.MultiplyVector3(LoadFloatVector<Vector3f>(in))));
        // The fourth tangent component is carried over untransformed. It takes memmove because in
        // and out are the same place when source is this mesh.
        if (dimension >= 4)
            std::memmove(out + sizeof(Vector3f), in + sizeof(Vector3f), sizeof(float));
    });
    // After the unsharing above the blocks are the same only when source is this mesh, and its
    // lists must not be assigned from themselves.
    if (&source.GetSharedMeshData() != m_SharedData)
    {
        const SharedMeshData& data = source.GetSharedMeshData();
        m_SharedData->m_IndexBuffer.assign(data.m_IndexBuffer.begin(), data.m_IndexBuffer.end());
        m_SharedData->m_SubMeshes.assign(data.m_SubMeshes.begin(), data.m_SubMeshes.end());
        m_SharedData->m_Skin.assign(data.m_Skin.begin(), data.m_Skin.end());
    }
    // 0x78 is bits 3 to 6, the four UV sets.
    const uint32_t unchanged = from.GetChannelMask() & (kChannelMaskColor | 0x78u);
    CopyVertexChannels(from.GetVertexCount(), unchanged, from, to);
    // The colour bytes were copied in the order source holds them, so its flag has to come along.
    m_MeshFlags = uint8_t((m_MeshFlags & ~kMeshColorsInDeviceOrder) | (source.m_MeshFlags & kMeshColorsInDeviceOrder));
    m_LocalAABB = source.m_LocalAABB;
    MarkCollisionDataChanged();
    SetChannelsDirty(from.GetChannelMask(), true);
    ClearSkinCaches();
}
