/*
 * Keeps a sprite's geometry and device buffers in two separately reference-counted records that
 * copies share. Geometry writers first detach from a shared record, then change vertices or
 * indices and raise the dirty flags. Positions come first, UpdateUVs derives texture coordinates
 * from them, and UploadMesh copies the result to the device; since UpdateUVs sets uploadDirty, it
 * has to run before the upload. Buffer sets that are still held elsewhere move to a main-thread
 * retired list, which is swept whenever an emptied set is needed.
 */
#include "Runtime/Sprites/SpriteRenderData.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Mesh/MeshGpuBuffers.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Sprites/SpriteOutline.h"

namespace
{
const uint32_t kSpriteChannels = kChannelMaskVertex | kChannelMaskTexCoord0;

// Every channel in stream 0.
const StreamMasks kSpriteStreamMasks = {kChannelMaskAll, 0, 0, 0};

SubMesh QuadSubMesh(uint32_t indexCount, uint32_t vertexCount)
{
    // The zero box is a placeholder; the functions here fill in only the counts.
    SubMesh subMesh;
    subMesh.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    subMesh.indexCount = indexCount;
    subMesh.vertexCount = vertexCount;
    return subMesh;
}

// The device's buffer kinds and the upload mode of data that stays in the geometry's arrays.
const int32_t kVertexBufferKind = 0;
const int32_t kIndexBufferKind = 1;
const uint32_t kDataFromMeshArrays = 1;

// Buffer sets given up while render nodes still held them, each with the reference this library
// kept; main thread.
dynamic_array<MeshGpuBuffers*>& RetiredMeshBuffers()
{
    static dynamic_array<MeshGpuBuffers*> s_Retired(kMemSprites);
    return s_Retired;
}

// Drops one holder's reference to a buffer set. The last holder deletes the device buffers with
// it; a set that copies or render nodes still hold waits in the retired list, listed once, until
// the sweep finds it let go.
void GiveUpMeshBuffers(MeshGpuBuffers* buffers)
{
    if (buffers == nullptr)
        return;
    if (buffers->refCount.load(std::memory_order_acquire) <= 1)
    {
        // The device buffers are deleted while the record still exists, because the release that
        // follows drops its last reference.
        buffers->ReleaseAll();
        ReleaseMeshGpuBuffers(buffers);
        return;
    }
    dynamic_array<MeshGpuBuffers*>& retired = RetiredMeshBuffers();
    // The list keeps one reference per set. With two sprites and a render node holding a set, the
    // count is 3: the first sprite's reference moves into the list, the second's is released, and
    // the count falls to 2. Once the node lets go it is 1, and the sweep frees the set.
    if (std::find(retired.begin(), retired.end(), buffers) != retired.end())
        ReleaseMeshGpuBuffers(buffers);
    else
        retired.push_back(buffers);
}

// Positions lie in the z = 0 plane. Offsets use the channel's stride, so other channels may be
// interleaved with them.
void WritePosition(VertexData& data, uint32_t index, float x, float y)
{
    const float position[3] = {x, y, 0.0f};
    std::memcpy(data.GetChannelPointer(kShaderChannelVertex) + size_t(index) * data.GetChannelStride(kShaderChannelVertex), position, sizeof(position));
}
}

SpriteRenderData::SpriteRenderData()
    : textureRect(0, 0, 0, 0), textureRectOffset(0, 0), atlasRectOffset(-1, -1), uvTransform(1, 0, 1, 0), downscaleMultiplier(1.0f),
      settingsRaw(0), uvDirty(1), uploadDirty(1)
{
    // Allocated and later freed under the record's own label, the vertex-data label its arrays carry.
    m_SharedData = CreateSharedMeshData(kMemVertexData);
    // Starts without sub-meshes because the generators append theirs, while SetVertexPositions and
    // SetIndices update entry 0.
    m_SharedData->m_SubMeshes.clear();
    m_MeshBuffers = CreateMeshGpuBuffers(kMemSprites);
}

// Copies share geometry and device buffers and take over the dirty flags, so a copy of a ready
// sprite can be drawn without another upload.
SpriteRenderData::SpriteRenderData(const SpriteRenderData& other)
    : texture(other.texture), alphaTexture(other.alphaTexture), textureRect(other.textureRect), textureRectOffset(other.textureRectOffset),
      atlasRectOffset(other.atlasRectOffset), uvTransform(other.uvTransform), downscaleMultiplier(other.downscaleMultiplier),
      settingsRaw(other.settingsRaw), uvDirty(other.uvDirty), uploadDirty(other.uploadDirty), m_SharedData(other.AcquireSharedData()),
      m_MeshBuffers(other.AcquireMeshBuffers())
{
}

SpriteRenderData& SpriteRenderData::operator=(const SpriteRenderData& other)
{
    if (&other == this)
        return *this;
    texture = other.texture;
    alphaTexture = other.alphaTexture;
    textureRect = other.textureRect;
    textureRectOffset = other.textureRectOffset;
    atlasRectOffset = other.atlasRectOffset;
    uvTransform = other.uvTransform;
    downscaleMultiplier = other.downscaleMultiplier;
    settingsRaw = other.settingsRaw;
    uvDirty = other.uvDirty;
    uploadDirty = other.uploadDirty;
    // The new reference first: the two may share the record.
    SharedMeshData* shared = other.AcquireSharedData();
    // Also taken before the old set is given up. If both sides share one set, its count is then at
    // least 3, so GiveUpMeshBuffers cannot empty buffers that are still in use.
    MeshGpuBuffers* buffers = other.AcquireMeshBuffers();
    if (m_SharedData != nullptr)
        ReleaseSharedMeshData(m_SharedData);
    GiveUpMeshBuffers(m_MeshBuffers);
    m_SharedData = shared;
    m_MeshBuffers = buffers;
    return *this;
}

SpriteRenderData::~SpriteRenderData() { ReleaseResources(); }

void SpriteRenderData::ReleaseResources()
{
    GiveUpMeshBuffers(m_MeshBuffers);
    // Clearing both pointers lets the destructor run after an explicit release without dropping a
    // reference twice.
    m_MeshBuffers = nullptr;
    if (m_SharedData != nullptr)
        ReleaseSharedMeshData(m_SharedData);
    m_SharedData = nullptr;
}

MeshGpuBuffers* SpriteRenderData::AcquireMeshBuffers() const
{
    return m_MeshBuffers != nullptr ? AcquireMeshGpuBuffers(*m_MeshBuffers) : nullptr;
}

void SpriteRenderData::TakeEmptyMeshBuffers()
{
    ReleaseRetiredSpriteMeshBuffers();
    // A count above 1 means someone else may be drawing from the set, so its buffers must not be
    // emptied in place.
    if (m_MeshBuffers != nullptr && m_MeshBuffers->refCount.load(std::memory_order_acquire) > 1)
    {
        // Copies or render nodes still draw from it: it waits for the sweep instead of going.
        GiveUpMeshBuffers(m_MeshBuffers);
        m_MeshBuffers = nullptr;
    }
    if (m_MeshBuffers == nullptr)
        m_MeshBuffers = CreateMeshGpuBuffers(kMemVertexData);
    else
        m_MeshBuffers->ReleaseAll();
}

void SpriteRenderData::InvalidateMesh()
{
    // After ReleaseResources there is no set, and none is created here; only the flags are raised.
    if (m_MeshBuffers != nullptr)
        TakeEmptyMeshBuffers();
    uploadDirty = 1;
    uvDirty = 1;
}

void SpriteRenderData::UploadMesh()
{
    if (!uploadDirty || m_SharedData == nullptr)
        return;
    // From here the set belongs to this render data alone, so filling it cannot change what copies
    // or render nodes draw.
    TakeEmptyMeshBuffers();
    // An extra reference keeps the vertex and index arrays alive until the buffers have been
    // created from them.
    SharedMeshData* shared = AcquireSharedData();
    GfxDevice& device = GetGfxDevice();
    MeshGpuBuffers& buffers = *m_MeshBuffers;
    const VertexData& data = shared->m_VertexData;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        const StreamInfo& stream = data.GetStream(s);
        // Streams without vertices, channels or data get no buffer. Sprite geometry sized by
        // ResizeSpriteVertexData puts everything in stream 0.
        if (data.GetVertexCount() == 0 || stream.channelMask == 0 || data.GetData() == nullptr)
        {
            buffers.ReleaseVertexStream(s);
            continue;
        }
        GfxBufferDesc desc;
        desc.size = uint64_t(stream.stride) * data.GetVertexCount();
        desc.kind = kVertexBufferKind;
        desc.stride = stream.stride;
        buffers.vertexBuffers[s] = device.CreateGpuBuffer(desc, data.GetData() + stream.offset, kDataFromMeshArrays);
        if (buffers.vertexBuffers[s] != nullptr)
            device.SetBufferName(buffers.vertexBuffers[s], "Sprite-Mesh-VB");
        buffers.vertexStrides[s] = stream.stride;
    }
    buffers.vertexFormat = GetVertexFormatManager().GetVertexFormat(data.GetChannels());
    // A single byte cannot hold a 16-bit index, so it counts as no indices.
    if (shared->m_IndexBuffer.size() <= 1)
        buffers.ReleaseIndexBuffer();
    else
    {
        GfxBufferDesc desc;
        // Rounds down to whole indices: 13 bytes give a 12-byte buffer.
        desc.size = (shared->m_IndexBuffer.size() / 2) * 2;
        desc.kind = kIndexBufferKind;
        buffers.indexBuffer = device.CreateGpuBuffer(desc, shared->m_IndexBuffer.data(), kDataFromMeshArrays);
        if (buffers.indexBuffer != nullptr)
            device.SetBufferName(buffers.indexBuffer, "Sprite-Mesh-IB");
    }
    ReleaseSharedMeshData(shared);
    uploadDirty = 0;
}

void ReleaseRetiredSpriteMeshBuffers()
{
    dynamic_array<MeshGpuBuffers*>& retired = RetiredMeshBuffers();
    size_t kept = 0;
    for (MeshGpuBuffers* buffers : retired)
    {
        // The list's own reference accounts for 1, so anything above that is another holder and
        // the set stays for a later sweep.
        if (buffers->refCount.load(std::memory_order_acquire) > 1)
        {
            // Kept entries are packed towards the front. The write position never passes the read
            // position, so no unread entry is overwritten.
            retired[kept++] = buffers;
            continue;
        }
        buffers->ReleaseAll();
        ReleaseMeshGpuBuffers(buffers);
    }
    retired.resize_uninitialized(kept);
}

SharedMeshData* SpriteRenderData::AcquireSharedData() const
{
    return m_SharedData != nullptr ? AcquireSharedMeshData(*m_SharedData) : nullptr;
}

SharedMeshData* SpriteRenderData::AcquireWritableSharedData()
{
    // Detaching has to come before the new reference is taken; the other way round the count would
    // be at least 2 and the record would be copied every time.
    MakeSharedDataPrivate();
    return AcquireSharedData();
}

void SpriteRenderData::MakeSharedDataPrivate()
{
    if (m_SharedData == nullptr || m_SharedData->refCount.load(std::memory_order_acquire) == 1)
        return;
    // The copy is made while our reference still keeps the source alive. Other holders go on
    // reading the old record unchanged.
    SharedMeshData* copy = CopySharedMeshData(*m_SharedData);
    ReleaseSharedMeshData(m_SharedData);
    m_SharedData = copy;
}

void ResizeSpriteVertexData(VertexData& data, uint32_t vertexCount)
{
    const uint32_t present = data.GetChannelMask();
    // Passes the missing channels to add and the surplus ones to remove. Data with positions and
    // one foreign channel gains texture coordinates and loses the foreign channel.
    data.Resize(vertexCount, kSpriteChannels & ~present, present & ~kSpriteChannels, kSpriteStreamMasks, GetDefaultChannelFormats());
}

void SpriteRenderData::ResizeVertices(uint32_t vertexCount)
{
    if (m_SharedData != nullptr)
        ResizeSpriteVertexData(m_SharedData->m_VertexData, vertexCount);
}

void ResizeSpriteIndices(SharedMeshData& shared, uint32_t indexCount)
{
    dynamic_array<uint8_t, 1>& bytes = shared.m_IndexBuffer;
    const size_t size = size_t(indexCount) * 2;
    // Storage the array does not own is replaced even when it is large enough. If the reservation
    // fails, the size stays as it was, which callers detect by comparing it.
    if (size > bytes.capacity() || !bytes.owns_data())
        if (!bytes.reserve(size))
            return;
    bytes.resize_uninitialized(size);
}

void SpriteRenderData::ResizeIndices(uint32_t indexCount)
{
    if (m_SharedData != nullptr)
        ResizeSpriteIndices(*m_SharedData, indexCount);
}

void SpriteRenderData::GenerateQuadMesh(const Rectf& rect, const Vector2f& pivotOffset, float pixelsToUnits)
{
    // The offsets are the pivot's texture pixel. A 64 by 32 rectangle at (10, 20) with no pivot
    // offset and 100 pixels per unit gives (100, 42, 100, 36).
    uvTransform = Vector4f(pixelsToUnits, rect.x + rect.width * 0.5f + pivotOffset.x, pixelsToUnits, rect.y + rect.height * 0.5f + pivotOffset.y);
    MakeSharedDataPrivate();
    if (m_SharedData == nullptr)
        return;
    ResizeVertices(4);
    ResizeIndices(6);
    VertexData& data = m_SharedData->m_VertexData;
    // A failed resize is caught here, before the fixed-size writes below could run past the
    // arrays.
    if (data.GetVertexCount() != 4 || m_SharedData->m_IndexBuffer.size() != 12)
        return;
    const float hw = rect.width / 2.0f, hh = rect.height / 2.0f;
    // In the same example left is -0.32 and right 0.32. The transform takes left back to pixel
    // -0.32 * 100 + 42 = 10, the rectangle's edge.
    const float left = (-hw - pivotOffset.x) / pixelsToUnits, right = (hw - pivotOffset.x) / pixelsToUnits;
    const float top = (hh - pivotOffset.y) / pixelsToUnits, bottom = (-hh - pivotOffset.y) / pixelsToUnits;
    WritePosition(data, 0, left, top);
    WritePosition(data, 1, right, top);
    WritePosition(data, 2, left, bottom);
    WritePosition(data, 3, right, bottom);
    uint8_t* uv = data.GetChannelPointer(kShaderChannelTexCoord0);
    // Texture coordinates are only zeroed here; the uvDirty flag set below makes UpdateUVs compute
    // the real ones.
    for (uint32_t i = 0; i < 4; ++i)
        std::memset(uv + size_t(i) * data.GetChannelStride(kShaderChannelTexCoord0), 0, sizeof(float) * 2);
    // Vertices run top left, top right, bottom left, bottom right. Both triangles share the
    // diagonal from 1 to 2 and wind clockwise with y up.
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(m_SharedData->m_IndexBuffer.data(), indices, sizeof(indices));
    m_SharedData->m_SubMeshes.push_back(QuadSubMesh(6, 4));
    uploadDirty = 1;
    uvDirty = 1;
}

void SpriteRenderData::GenerateTightMesh(const Rectf& rect, const Vector2f& pivotOffset, int32_t extrude, Rectf& outTextureRect, bool isPolygon,
    float pixelsToUnits, float detail, const dynamic_array<dynamic_array<Vector2f>>* outlines)
{
    SharedMeshData* shared = AcquireWritableSharedData();
    if (shared == nullptr)
        return;
    SpriteOutlineRequest request;
    request.texture = texture.GetInstanceID();
    request.rect = rect;
    request.pivotOffset = pivotOffset;
    // With a tolerance of 0, any pixel that is not fully transparent counts as solid.
    request.alphaTolerance = 0;
    request.holeDetection = true;
    request.extrude = extrude;
    request.pixelsToUnits = pixelsToUnits;
    request.detail = detail;
    request.simplificationMode = 1;
    request.isPolygon = isPolygon;
    // Given outlines are only read.
    SpriteOutlines given(kMemTempAlloc);
    // The request may write traced outlines into this list, so it works on a copy. A null or empty
    // argument leaves the list empty, which selects tracing.
    if (outlines != nullptr)
        given = *outlines;
    GenerateSpriteOutline(request, &given, shared, &outTextureRect, &uvTransform);
    const bool noTriangles = shared->m_IndexBuffer.size() < 2;
    // The outline step can append a sub-mesh with zero counts; removing it makes the quad's
    // sub-mesh entry 0.
    if (noTriangles)
        shared->m_SubMeshes.clear_dealloc();
    // Our reference goes first, so that the quad writes into the record without copying it.
    ReleaseSharedMeshData(shared);
    if (noTriangles)
        GenerateQuadMesh(rect, pivotOffset, pixelsToUnits);
    // Set here as well because the tight path, unlike GenerateQuadMesh, raises no flags itself.
    uploadDirty = 1;
    uvDirty = 1;
}

void SpriteRenderData::SetVertexPositions(const Vector2f* points, size_t count, const Rectf& spriteRect, const Vector2f& pivot, float pixelsToUnits)
{
    MakeSharedDataPrivate();
    if (m_SharedData == nullptr)
        return;
    ResizeVertices(uint32_t(count));
    VertexData& data = m_SharedData->m_VertexData;
    // Also stops a count that does not fit in 32 bits, since the resized total would differ from
    // it.
    if (data.GetVertexCount() != count)
        return;
    const float k = 1.0f / pixelsToUnits;
    // Point x = 0 in a sprite 64 wide with pivot 0.5 and 100 pixels per unit lands at (0 - 32) /
    // 100 = -0.32.
    for (size_t i = 0; i < count; ++i)
        WritePosition(data, uint32_t(i), (points[i].x - spriteRect.width * pivot.x) * k, (points[i].y - spriteRect.height * pivot.y) * k);
    // Only the vertex count changes; the existing indices stay, so a caller that lowers the count
    // must also supply indices that fit it.
    if (!m_SharedData->m_SubMeshes.empty())
        m_SharedData->m_SubMeshes[0].vertexCount = uint32_t(count);
    uploadDirty = 1;
    uvDirty = 1;
}

void SpriteRenderData::SetIndices(const uint16_t* indices, size_t count)
{
    MakeSharedDataPrivate();
    if (m_SharedData == nullptr)
        return;
    ResizeIndices(uint32_t(count));
    if (m_SharedData->m_IndexBuffer.size() != count * 2)
        return;
    if (count > 0)
        std::memcpy(m_SharedData->m_IndexBuffer.data(), indices, count * 2);
    if (!m_SharedData->m_SubMeshes.empty())
        m_SharedData->m_SubMeshes[0].indexCount = uint32_t(count);
    // Texture coordinates depend on positions alone, so uvDirty is left as it is.
    uploadDirty = 1;
}

bool MakeSpriteTexCoordMapping(const SpriteRenderData& rd, const Texture2D& texture, const Vector2f& pivot, const Rectf& spriteRect,
    SpriteTexCoordMapping& out)
{
    const uint32_t rotation = (rd.settingsRaw & kSpritePackingRotationMask) >> kSpritePackingRotationShift;
    // The field is four bits wide and can hold 0 to 15; refusing the rest before the first write
    // leaves out untouched.
    if (rotation > 3)
        return false;
    out.width = float(texture.GetDataWidth());
    out.height = float(texture.GetDataHeight());
    // Goes from the pivot's pixel to the sprite's left edge, then to the texture rectangle's right
    // edge. With a u offset of 42, width 64, pivot 0.5, rectangle width 40 and offset 4, right is
    // 42 - 32 + 40 + 4 = 54. In a texture 128 wide that gives uMax = 0.421875 and uMin = 14 / 128
    // = 0.109375.
    const float right = rd.uvTransform.y - spriteRect.width * pivot.x + rd.textureRect.width + rd.textureRectOffset.x;
    const float top = rd.uvTransform.w - spriteRect.height * pivot.y + rd.textureRect.height + rd.textureRectOffset.y;
    out.uMax = right / out.width;
    out.uMin = (right - rd.textureRect.width) / out.width;
    out.vMax = top / out.height;
    out.vMin = (top - rd.textureRect.height) / out.height;
    out.uvTransform = rd.uvTransform;
    out.downscaleMultiplier = rd.downscaleMultiplier;
    out.rotation = rotation;
    return true;
}

Vector2f SpriteTexCoordMapping::At(float x, float y) const
{
    float u = (x * uvTransform.x + uvTransform.y) / width, v = (y * uvTransform.z + uvTransform.w) / height;
    // Mirrors u within the texture rectangle: continuing that example, 0.109375 becomes 0.421875.
    // Bit 1 does the same for v, so rotation 3 flips both, a half turn.
    if (rotation & 1)
        u = uMax - u + uMin;
    if (rotation & 2)
        v = vMax - v + vMin;
    return Vector2f(u * downscaleMultiplier, v * downscaleMultiplier);
}

void SpriteRenderData::UpdateUVs(bool force, const Vector2f& pivot, const Rectf& spriteRect)
{
    if (!uvDirty && !force)
        return;
    Texture2D* resolved = texture.Get();
    // When the texture does not resolve, uvDirty stays set and a later call tries again.
    if (resolved == nullptr || m_SharedData == nullptr)
        return;
    // Detaching can replace m_SharedData, so the vertex data reference below must be taken
    // afterwards.
    MakeSharedDataPrivate();
    VertexData& data = m_SharedData->m_VertexData;
    SpriteTexCoordMapping mapping;
    // Without both channels or a defined rotation the stored coordinates stay as they are, yet the
    // flags below still change, so the work is not repeated on every call.
    if (data.HasChannel(kShaderChannelVertex) && data.HasChannel(kShaderChannelTexCoord0) && MakeSpriteTexCoordMapping(*this, *resolved, pivot, spriteRect, mapping))
    {
        const uint8_t* positions = data.GetChannelPointer(kShaderChannelVertex);
        uint8_t* uvs = data.GetChannelPointer(kShaderChannelTexCoord0);
        const uint32_t positionStride = data.GetChannelStride(kShaderChannelVertex), uvStride = data.GetChannelStride(kShaderChannelTexCoord0);
        for (uint32_t i = 0; i < data.GetVertexCount(); ++i)
        {
            float p[2];
            std::memcpy(p, positions + size_t(i) * positionStride, sizeof(p));
            const Vector2f uv = mapping.At(p[0], p[1]);
            const float out[2] = {uv.x, uv.y};
            std::memcpy(uvs + size_t(i) * uvStride, out, sizeof(out));
        }
    }
    uploadDirty = 1;
    uvDirty = 0;
}
