/*
 * Stores and reads a mesh's triangle, strip, quad, line and point indices, kept as 16-bit values
 * in one byte buffer that the sub-meshes divide into ranges. A write goes through
 * SetSubMeshIndices, which checks the input, has SetSubMeshIndexData splice it into the buffer,
 * and only then derives the vertex range and bounds from the result. Reads widen the values to 32
 * bits, and the triangle lists built that way feed the normal and tangent calculations. Public
 * edits first call UnshareMeshDataIfNeeded, since they change the shared data in place;
 * SetSubMeshIndexData and RecalculateSubMeshVertexRange leave that to their caller.
 */
#include "Runtime/Graphics/Mesh/Mesh.h"
#include <cstring>
#include <emmintrin.h>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/TriangleStrips.h"
#include "Runtime/Graphics/Mesh/NormalTangentGeneration.h"

namespace
{
// The limit itself still counts as small: HasSmallSubMeshes accepts 300 vertices and refuses 301.
const uint32_t kSmallSubMeshVertexCount = 300;

// Whether the sub-mesh's indices lie inside the index buffer. A non-readable mesh releases its
// CPU index copy after upload, and a read table may name any range: nothing reads outside.
bool SubMeshInsideBuffer(const SubMesh& subMesh, const SharedMeshData& data)
{
    // The sum is made in 64 bits because a damaged record could wrap it: a first byte of
    // 4294967290 with 10 indices would come to 14 in 32 bits and pass as inside.
    return uint64_t(subMesh.firstByte) + 2ull * subMesh.indexCount <= data.m_IndexBuffer.size();
}

const uint16_t* SubMeshIndices(const SubMesh& subMesh, const SharedMeshData& data)
{
    // The offset is in bytes, so it is added before the cast. No range is checked here; callers
    // test the record first.
    return reinterpret_cast<const uint16_t*>(data.m_IndexBuffer.data() + subMesh.firstByte);
}

// The kernels index vertex arrays by the triangle list: a list naming a vertex past the count
// (a vertex array resized below its indices) is refused rather than read or written through.
bool TrianglesInsideVertices(const dynamic_array<uint32_t, 16>& triangles, uint32_t vertexCount, int32_t instanceID)
{
    // Stops at the first bad index, so one call logs at most one error. An empty list passes.
    for (uint32_t index : triangles)
        if (index >= vertexCount)
        {
            ErrorStringObjectFormat(instanceID, "Recalculating normals or tangents failed: a triangle references vertex %u of %u.", index, vertexCount);
            return false;
        }
    return true;
}

// What one pass over a caller's indices tells: the highest index at full width (for the vertex
// check) and the lowest and highest as the 16-bit buffer stores them (the sub-mesh's vertex range).
struct IndexScan
{
    // The starting values are deliberately inverted, lowest above highest: a scan that met no
    // index stays that way, and SetVertexRange turns it into an empty range.
    uint32_t highestFull = 0;
    uint32_t lowest = 65535;
    uint32_t highest = 0;
};

// Reductions without early exits.
IndexScan ScanIndices(const void* indices, uint32_t count, bool sixteenBit)
{
    IndexScan scan;
    if (sixteenBit)
    {
        const uint16_t* source = static_cast<const uint16_t*>(indices);
        // Eight indices a step. SSE2 compares signed 16-bit lanes only: flipping the top bit maps
        // the unsigned order onto the signed one.
        const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
        // In flipped form 0x7FFF stands for 65535 and 0x8000 for 0. With fewer than eight indices
        // the loop never runs and the lanes flip back to those neutral values, which cannot affect
        // the result.
        __m128i lowestLanes = _mm_set1_epi16(0x7FFF), highestLanes = _mm_set1_epi16(int16_t(0x8000));
        uint32_t i = 0;
        for (; i + 8 <= count; i += 8)
        {
            // Index 40000 flips to 7232 and index 5 to -32763, so the signed comparison still puts
            // 5 below 40000. The load is the unaligned kind, since the caller's array need not
            // start on a 16-byte boundary.
            const __m128i lanes = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i)), flip);
            lowestLanes = _mm_min_epi16(lowestLanes, lanes);
            highestLanes = _mm_max_epi16(highestLanes, lanes);
        }
        alignas(16) uint16_t lows[8], highs[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(lows), _mm_xor_si128(lowestLanes, flip));
        _mm_store_si128(reinterpret_cast<__m128i*>(highs), _mm_xor_si128(highestLanes, flip));
        uint32_t lowest = 65535, highest = 0;
        for (int lane = 0; lane < 8; ++lane)
        {
            lowest = lows[lane] < lowest ? lows[lane] : lowest;
            highest = highs[lane] > highest ? highs[lane] : highest;
        }
        // Takes the up to seven indices left after the last full step: of 21 indices, two steps
        // read 16 and this loop the other 5.
        for (; i < count; ++i)
        {
            lowest = source[i] < lowest ? source[i] : lowest;
            highest = source[i] > highest ? source[i] : highest;
        }
        scan.lowest = lowest;
        scan.highest = scan.highestFull = highest;
        return scan;
    }
    const uint32_t* source = static_cast<const uint32_t*>(indices);
    uint32_t lowest = UINT32_MAX, highest = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        lowest = source[i] < lowest ? source[i] : lowest;
        highest = source[i] > highest ? source[i] : highest;
    }
    scan.highestFull = highest;
    // When the highest value fits in 16 bits, every value is stored unchanged, and the full-width
    // results serve for the stored range too.
    if (highest <= 65535)
    {
        // With no indices the lowest is still UINT32_MAX, so it is replaced by the 16-bit neutral
        // value.
        scan.lowest = count != 0 ? lowest : 65535;
        scan.highest = highest;
        return scan;
    }
    // Indices past 16 bits (a mesh of more vertices than they address) are stored cut to 16 bits.
    uint32_t cutLowest = 65535, cutHighest = 0;
    // A second pass is needed because cutting does not keep the order. Indices 10, 65536 and 70000
    // are stored as 10, 0 and 4464, so the range is 0 to 4464, while highestFull stays 70000 for
    // the vertex check.
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t cut = uint16_t(source[i]);
        cutLowest = cut < cutLowest ? cut : cutLowest;
        cutHighest = cut > cutHighest ? cut : cutHighest;
    }
    scan.lowest = cutLowest;
    scan.highest = cutHighest;
    return scan;
}

void SetVertexRange(SubMesh& subMesh, uint32_t lowest, uint32_t highest)
{
    subMesh.firstVertex = lowest;
    // Both ends are included: lowest 4 and highest 9 give 6 vertices. An inverted pair gives 0
    // instead of wrapping around.
    subMesh.vertexCount = highest >= lowest ? highest - lowest + 1 : 0;
}
}

// Appends behind whatever the list already holds and logs nothing, leaving the message to the
// caller. All checks come before the first write, so any status but success means the list is
// unchanged.
AppendTrianglesStatus AppendSubMeshTriangleList(dynamic_array<uint32_t, 16>& triangles, uint32_t subMeshIndex, const SharedMeshData& data)
{
    if (subMeshIndex >= data.m_SubMeshes.size())
        return kAppendTrianglesBadSubMesh;
    const SubMesh& subMesh = data.m_SubMeshes[subMeshIndex];
    if (subMesh.topology != kMeshTopologyTriangles && subMesh.topology != kMeshTopologyTriangleStrip && subMesh.topology != kMeshTopologyQuads)
        return kAppendTrianglesWrongTopology;
    if (!SubMeshInsideBuffer(subMesh, data))
        return kAppendTrianglesIndicesOutOfBuffer;
    const uint16_t* indices = SubMeshIndices(subMesh, data);
    const uint32_t n = subMesh.indexCount;
    if (subMesh.topology == kMeshTopologyTriangles)
    {
        const size_t first = triangles.size();
        triangles.resize_uninitialized(first + n);
        // A failed allocation leaves the list as it was, as a failed append would.
        if (triangles.size() == first + n)
        {
            uint32_t* out = triangles.data() + first;
            for (uint32_t i = 0; i < n; ++i)
                out[i] = indices[i];
        }
    }
    else if (subMesh.topology == kMeshTopologyTriangleStrip)
    {
        // Writing the test as j + 2 < n keeps it right for strips of zero or one index, where n -
        // 2 would wrap.
        for (uint32_t j = 0; j + 2 < n; ++j)
        {
            uint32_t a = indices[j], b = indices[j + 1];
            const uint32_t c = indices[j + 2];
            // Triangles that repeat an index have no area and are dropped. Since j still advances,
            // the triangles after them keep the winding that their place in the strip gives them.
            if (a == b || b == c || a == c)
                continue;
            // Every second triangle of a strip runs the other way round. The strip 0, 1, 2, 3
            // gives 0, 1, 2 and then, with the swap, 2, 1, 3, so both face the same side.
            if (j & 1)
                std::swap(a, b);
            triangles.push_back(a);
            triangles.push_back(b);
            triangles.push_back(c);
        }
    }
    else
    {
        for (uint32_t q = 0; q + 3 < n; q += 4)
        {
            // Splits the quad along the diagonal from its first to its third corner: 0, 1, 2, 3
            // becomes 0, 1, 2 and 0, 2, 3. Leftover indices that fill no quad are ignored, so 10
            // indices make two quads.
            const uint32_t quad[6] = {indices[q], indices[q + 1], indices[q + 2], indices[q], indices[q + 2], indices[q + 3]};
            for (uint32_t i : quad)
                triangles.push_back(i);
        }
    }
    return kAppendTrianglesSuccess;
}

// Each input check runs before the buffer is touched, so a refused call leaves the indices and
// sub-mesh records with their former contents.
bool Mesh::SetSubMeshIndices(const void* indices, uint32_t count, uint32_t subMesh, int32_t topology, uint32_t options)
{
    UnshareMeshDataIfNeeded();
    const bool reserveOnly = (options & kIndicesReserveOnly) != 0;
    if (count != 0 && indices == nullptr && !reserveOnly)
    {
        ErrorStringObject("failed setting triangles. triangles is NULL", GetInstanceID());
        return false;
    }
    if (subMesh >= GetSubMeshCount())
    {
        ErrorStringObject("Failed setting triangles. Submesh index is out of bounds.", GetInstanceID());
        return false;
    }
    if (topology == kMeshTopologyTriangles && count % 3 != 0)
    {
        ErrorStringObject("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.", GetInstanceID());
        return false;
    }
    // The indices are read once for the check and the vertex range, and once more as they are
    // copied; reserved indices have no values yet, so their range is read from the buffer.
    IndexScan scan;
    if (!reserveOnly)
    {
        scan = ScanIndices(indices, count, (options & kIndicesAre16Bit) != 0);
        // Compares the uncut value, as index 70000 would otherwise pass as 4464. An empty list is
        // let through explicitly, because its highest of 0 would fail on a mesh without vertices.
        if (count != 0 && scan.highestFull >= GetVertexCount())
        {
            ErrorStringObjectFormat(GetInstanceID(), "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: %d, VertexCount: %d", int(count), int(GetVertexCount()));
            return false;
        }
    }
    if (!SetSubMeshIndexData(subMesh, count, indices, topology, options))
    {
        ErrorStringObject("Failed setting triangles. The index buffer could not take the indices (out of memory, or the mesh keeps no CPU copy of its indices).", GetInstanceID());
        return false;
    }
    SubMesh& entry = m_SharedData->m_SubMeshes[subMesh];
    if (options & kIndicesNoSubMeshComputation)
    {
        // Without the computation the sub-mesh is recorded as using all the vertices and takes the
        // bounds of the whole mesh.
        entry.firstVertex = 0;
        entry.vertexCount = GetVertexCount();
        entry.localAABB = m_LocalAABB;
    }
    else
    {
        // Reserving may leave earlier indices in the range or fill it with zeros, so the scan,
        // which was never run, cannot describe it. With a count of 0 the recalculation gives an
        // empty range.
        if (reserveOnly || count == 0)
            RecalculateSubMeshVertexRange(subMesh);
        else
            SetVertexRange(entry, scan.lowest, scan.highest);
        // Runs after the vertex range has been set, so that both describe the new indices.
        if ((options & kIndicesNoSubMeshBounds) == 0)
            RecalculateSubMeshBounds(subMesh);
    }
    if (options & kIndicesRefreshCollision)
        MarkCollisionDataChanged();
    SetChannelsDirty(0, true);
    return true;
}

bool Mesh::SetIndices16(const uint16_t* indices, uint32_t count, uint32_t subMesh, int32_t topology, bool calculateBounds)
{
    return SetSubMeshIndices(indices, count, subMesh, topology, kIndicesAre16Bit | kIndicesRefreshCollision | (calculateBounds ? 0u : kIndicesNoSubMeshBounds));
}

bool Mesh::SetIndices(const uint32_t* indices, uint32_t count, uint32_t subMesh, int32_t topology, bool calculateBounds)
{
    return SetSubMeshIndices(indices, count, subMesh, topology, kIndicesRefreshCollision | (calculateBounds ? 0u : kIndicesNoSubMeshBounds));
}

// Replaces one sub-mesh's range and shifts what lies behind it. Take sub-meshes of 6, 3 and 6
// indices, 30 bytes starting at 0, 12 and 18. Giving the middle one 6 indices makes the buffer 36
// bytes, moves the last 12 bytes from 18 to 24 and sets the third start to 24. The caller must
// have unshared the data and checked the sub-mesh index.
bool Mesh::SetSubMeshIndexData(uint32_t subMeshIndex, uint32_t count, const void* indices, int32_t topology, uint32_t options)
{
    dynamic_array<uint8_t, 1>& buffer = m_SharedData->m_IndexBuffer;
    dynamic_array<SubMesh, 4>& subMeshes = m_SharedData->m_SubMeshes;
    SubMesh& subMesh = subMeshes[subMeshIndex];
    const size_t oldSize = buffer.size();
    const size_t rangeEnd = size_t(subMesh.firstByte) + 2 * size_t(subMesh.indexCount);
    const size_t newSize = oldSize - 2 * size_t(subMesh.indexCount) + 2 * size_t(count);
    // The bytes of the sub-meshes behind this one; zero for the last, and also when the buffer
    // ends before the range does.
    const size_t tail = oldSize > rangeEnd ? oldSize - rangeEnd : 0;
    const bool writes = (options & kIndicesReserveOnly) == 0 && count != 0;
    // A buffer without the CPU copy of this sub-mesh's old indices has no room for the new ones
    // either; refused before any record changes, so the sub-meshes still describe what is held.
    if (writes && rangeEnd > oldSize)
        return false;
    if (newSize > oldSize)
    {
        // Reserving is the step that can fail, so it comes before any byte or record is changed.
        if (!buffer.reserve(newSize > 2 * buffer.capacity() ? newSize : 2 * buffer.capacity()))
            return false;
        // Indices written over the range cover every new byte (the tail moves up behind them);
        // reserved space, or a range the buffer did not hold, is cleared.
        if (writes)
            buffer.resize_uninitialized(newSize);
        else
            buffer.resize_initialized(newSize, 0);
    }
    const size_t newRangeEnd = size_t(subMesh.firstByte) + 2 * size_t(count);
    // The old and new places can overlap, hence memmove. It has to run after growing, when the new
    // place exists, and before shrinking, which would cut off the end of the tail.
    if (tail != 0)
        std::memmove(buffer.data() + newRangeEnd, buffer.data() + rangeEnd, tail);
    if (newSize < oldSize)
        buffer.resize_uninitialized(newSize);
    subMesh.indexCount = count;
    subMesh.topology = topology;
    // Each start follows from the entry before it, so the new count must already be stored and the
    // loop must go upwards. Sub-meshes in front keep their starts.
    for (size_t i = subMeshIndex + 1; i < subMeshes.size(); ++i)
        subMeshes[i].firstByte = subMeshes[i - 1].firstByte + 2 * subMeshes[i - 1].indexCount;
    if (!writes)
        return true;
    // The address is taken only now because growing the buffer may have moved its memory.
    uint16_t* target = reinterpret_cast<uint16_t*>(buffer.data() + subMesh.firstByte);
    if (options & kIndicesAre16Bit)
        std::memcpy(target, indices, 2 * size_t(count));
    else
    {
        const uint32_t* source = static_cast<const uint32_t*>(indices);
        // Keeps the low 16 bits, the same cut that ScanIndices applied when it worked out the
        // vertex range.
        for (uint32_t i = 0; i < count; ++i)
            target[i] = uint16_t(source[i]);
    }
    return true;
}

void Mesh::RecalculateSubMeshVertexRange(uint32_t subMeshIndex)
{
    SubMesh& subMesh = m_SharedData->m_SubMeshes[subMeshIndex];
    // A sub-mesh with no indices, or one whose indices the buffer does not hold, gets an empty
    // range rather than a read outside the buffer.
    if (subMesh.indexCount == 0 || !SubMeshInsideBuffer(subMesh, *m_SharedData))
    {
        subMesh.firstVertex = 0;
        subMesh.vertexCount = 0;
        return;
    }
    uint32_t lowest = 65535, highest = 0;
    const uint16_t* indices = SubMeshIndices(subMesh, *m_SharedData);
    for (uint32_t i = 0; i < subMesh.indexCount; ++i)
    {
        lowest = indices[i] < lowest ? indices[i] : lowest;
        highest = indices[i] > highest ? indices[i] : highest;
    }
    subMesh.firstVertex = lowest;
    subMesh.vertexCount = highest >= lowest ? highest - lowest + 1 : 0;
}

void Mesh::SetSubMeshCount(uint32_t count, bool recalculateBounds)
{
    UnshareMeshDataIfNeeded();
    dynamic_array<uint8_t, 1>& buffer = m_SharedData->m_IndexBuffer;
    dynamic_array<SubMesh, 4>& subMeshes = m_SharedData->m_SubMeshes;
    if (count == 0)
    {
        // Fresh arrays under the same memory labels take the place of the old ones, instead of the
        // old ones being resized to nothing.
        dynamic_array<uint8_t, 1> noIndices(buffer.get_memory_label());
        buffer = std::move(noIndices);
        dynamic_array<SubMesh, 4> noSubMeshes(subMeshes.get_memory_label());
        subMeshes = std::move(noSubMeshes);
        return;
    }
    if (count < subMeshes.size())
    {
        // Ranges lie in sub-mesh order, so everything from the start of the first dropped sub-mesh
        // onwards belongs to dropped ones. The start is read before the records are cut. The size
        // test covers a buffer already shorter than that, as after ReleaseIndexCopy.
        const size_t cut = subMeshes[count].firstByte;
        if (cut < buffer.size())
            buffer.resize_uninitialized(cut);
        subMeshes.resize_uninitialized(count);
        return;
    }
    if (count > subMeshes.size())
    {
        // All new entries are copies of this one and start at the present end of the buffer.
        // Giving indices to one of them later moves the starts of those behind it.
        SubMesh appended;
        appended.firstByte = uint32_t(buffer.size());
        subMeshes.resize_initialized(count, appended);
        if (recalculateBounds)
            RecalculateBounds();
    }
}

// A null pointer means the mesh's own indices, and the count passed with it is then ignored. The
// limit is exclusive, so index 7 passes for 8 but not for 7; an empty list passes for any limit.
bool Mesh::AreIndicesBelow(uint32_t limit, const uint16_t* indices, uint32_t count) const
{
    if (indices == nullptr)
    {
        indices = m_SharedData->GetIndices();
        count = m_SharedData->GetIndexCount();
    }
    // A reduction without an early exit, so that the loop vectorises.
    uint32_t highest = 0;
    for (uint32_t i = 0; i < count; ++i)
        highest = indices[i] > highest ? indices[i] : highest;
    return count == 0 || highest < limit;
}

void Mesh::SwapIndexByteOrder()
{
    UnshareMeshDataIfNeeded();
    uint8_t* bytes = m_SharedData->m_IndexBuffer.data();
    // Swaps the two bytes of each index, so 0x1234 becomes 0x3412 and a second call restores it.
    // An odd last byte would be left alone.
    for (size_t i = 0; i + 1 < m_SharedData->m_IndexBuffer.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
}

// The sub-mesh index must be valid. Null means that the buffer is empty or ends before the
// sub-mesh starts; only the start is tested, not the full index count.
const uint16_t* Mesh::GetSubMeshIndexData(uint32_t subMesh) const
{
    const SharedMeshData& data = *m_SharedData;
    if (data.m_IndexBuffer.empty() || data.m_SubMeshes[subMesh].firstByte >= data.m_IndexBuffer.size())
        return nullptr;
    return SubMeshIndices(data.m_SubMeshes[subMesh], data);
}

uint32_t Mesh::GetPrimitiveCount() const
{
    uint32_t total = 0;
    for (const SubMesh& subMesh : m_SharedData->m_SubMeshes)
        total += ::GetPrimitiveCount(subMesh.topology, subMesh.indexCount);
    return total;
}

// Lists need only their count, while strips are passed on with their index values and so must lie
// inside the buffer. Quads add nothing here, although AppendTriangles does turn them into
// triangles.
uint32_t Mesh::GetTriangleCount() const
{
    uint32_t total = 0;
    for (const SubMesh& subMesh : m_SharedData->m_SubMeshes)
    {
        if (subMesh.topology == kMeshTopologyTriangles)
            total += subMesh.indexCount / 3;
        else if (subMesh.topology == kMeshTopologyTriangleStrip && SubMeshInsideBuffer(subMesh, *m_SharedData))
            total += CountStripTriangles(SubMeshIndices(subMesh, *m_SharedData), subMesh.indexCount);
    }
    return total;
}

uint32_t Mesh::GetTopologyMask() const
{
    uint32_t mask = 0;
    // Sets one bit per topology number in use. The range test keeps the shift within 32 bits,
    // whatever number a record carries.
    for (const SubMesh& subMesh : m_SharedData->m_SubMeshes)
        if (subMesh.topology >= 0 && subMesh.topology < 32)
            mask |= 1u << subMesh.topology;
    return mask;
}

// One sub-mesh over the limit is enough for false; a mesh without sub-meshes gives true.
bool Mesh::HasSmallSubMeshes() const
{
    for (const SubMesh& subMesh : m_SharedData->m_SubMeshes)
        if (subMesh.vertexCount > kSmallSubMeshVertexCount)
            return false;
    return true;
}

int Mesh::GetHighestTexCoordChannel(int highestChannel) const
{
    // The search runs downwards from the given channel, but no higher than the fourth texture
    // coordinate. The result is a shader channel number, not a count from zero, and -1 if none is
    // present.
    const int top = highestChannel < kShaderChannelTexCoord3 ? highestChannel : kShaderChannelTexCoord3;
    for (int c = top; c >= kShaderChannelTexCoord0; --c)
        if (GetVertexData().GetChannel(c).dimension != 0)
            return c;
    return -1;
}

// Drops only the CPU indices. The sub-mesh records keep their starts and counts, so later reads of
// a sub-mesh that had indices find it outside the buffer and report it.
void Mesh::ReleaseIndexCopy()
{
    UnshareMeshDataIfNeeded();
    dynamic_array<uint8_t, 1> noIndices(m_SharedData->m_IndexBuffer.get_memory_label());
    m_SharedData->m_IndexBuffer = std::move(noIndices);
}

// Turns the status into an error message on this mesh; on failure the caller's list stays as it
// was.
void Mesh::AppendTriangles(dynamic_array<uint32_t, 16>& triangles, uint32_t subMesh) const
{
    switch (AppendSubMeshTriangleList(triangles, subMesh, *m_SharedData))
    {
    case kAppendTrianglesBadSubMesh:
        ErrorStringObject("Failed getting triangles. Submesh index is out of bounds.", GetInstanceID());
        break;
    case kAppendTrianglesWrongTopology:
        ErrorStringObject("Failed getting triangles. Submesh topology is lines or points.", GetInstanceID());
        break;
    case kAppendTrianglesIndicesOutOfBuffer:
        ErrorStringObject("Failed getting triangles. The submesh's indices are not available (the mesh is not readable or its index data is damaged).", GetInstanceID());
        break;
    case kAppendTrianglesSuccess:
        break;
    }
}

void Mesh::GetTriangles(dynamic_array<uint32_t, 16>& triangles, uint32_t subMesh) const
{
    triangles.clear();
    AppendTriangles(triangles, subMesh);
}

void Mesh::GetTriangles(dynamic_array<uint32_t, 16>& triangles) const
{
    triangles.clear();
    // A sub-mesh of lines or points logs an error and adds nothing, and the loop goes on with the
    // rest.
    for (uint32_t s = 0; s < GetSubMeshCount(); ++s)
        AppendTriangles(triangles, s);
}

// Gives the indices as stored, whatever the topology, so strips and quads are not split into
// triangles. The list is emptied first and stays empty on either error.
void Mesh::GetIndices(dynamic_array<uint32_t, 16>& indices, uint32_t subMeshIndex) const
{
    indices.clear();
    if (subMeshIndex >= GetSubMeshCount())
    {
        ErrorStringObject("Failed getting indices. Submesh index is out of bounds.", GetInstanceID());
        return;
    }
    const SubMesh& subMesh = m_SharedData->m_SubMeshes[subMeshIndex];
    if (!SubMeshInsideBuffer(subMesh, *m_SharedData))
    {
        ErrorStringObject("Failed getting indices. The submesh's indices are not available (the mesh is not readable or its index data is damaged).", GetInstanceID());
        return;
    }
    const uint16_t* source = SubMeshIndices(subMesh, *m_SharedData);
    indices.resize_uninitialized(subMesh.indexCount);
    for (uint32_t i = 0; i < subMesh.indexCount; ++i)
        indices[i] = source[i];
}

// Triangles are numbered across all sub-meshes after strips and quads have been split and empty
// strip triangles dropped. The whole list is built on every call, so GetTriangles suits a loop
// better. Sub-meshes that give no triangles are passed over without a message.
bool Mesh::GetTriangle(uint32_t triangle, uint32_t out[3]) const
{
    dynamic_array<uint32_t, 16> triangles(kMemTempAlloc);
    for (uint32_t s = 0; s < GetSubMeshCount(); ++s)
        (void)AppendSubMeshTriangleList(triangles, s, *m_SharedData);
    // Triangle 2 takes entries 6 to 8 and so needs a list of at least 9. The sum is in 64 bits, so
    // a huge triangle number cannot wrap into range.
    if (3ull * triangle + 3 > triangles.size())
        return false;
    for (int k = 0; k < 3; ++k)
        out[k] = triangles[3 * size_t(triangle) + k];
    return true;
}

void Mesh::RecalculateNormals()
{
    UnshareMeshDataIfNeeded();
    const uint32_t n = GetVertexCount();
    if (n > 0)
    {
        StreamMasks masks;
        GetDefaultStreamMasks(masks);
        VertexData& data = m_SharedData->m_VertexData;
        // The resize makes sure that positions and normals both have a channel. It may move the
        // vertex data, so the channel pointers are fetched only afterwards.
        data.Resize(n, kChannelMaskVertex | kChannelMaskNormal, 0, masks, GetDefaultChannelFormats());
        dynamic_array<uint32_t, 16> triangles(kMemTempAlloc);
        GetTriangles(triangles);
        const Float3Channel positions = GetFloat3Channel(kShaderChannelVertex);
        const Float3Channel normals = GetFloat3Channel(kShaderChannelNormal);
        // Channels stored in other formats have no float data for the kernel to use.
        if (positions.first != nullptr && normals.first != nullptr && TrianglesInsideVertices(triangles, n, GetInstanceID()))
            ComputeVertexNormals({positions.first, positions.stride}, triangles.data(), n, uint32_t(triangles.size() / 3), {normals.first, normals.stride});
    }
    SetChannelsDirty(kChannelMaskNormal, false);
}

void Mesh::RecalculateTangents()
{
    UnshareMeshDataIfNeeded();
    VertexData& data = m_SharedData->m_VertexData;
    // Only a missing tangent channel is added. Normals and texture coordinates are not created
    // here; without them the fixed tangent below is used.
    if (!data.HasChannel(kShaderChannelTangent))
    {
        StreamMasks masks;
        GetDefaultStreamMasks(masks);
        data.Resize(data.GetVertexCount(), kChannelMaskTangent, 0, masks, GetDefaultChannelFormats());
    }
    const uint32_t n = GetVertexCount();
    uint8_t* tangents = data.GetChannelPointer(kShaderChannelTangent);
    const ChannelInfo& tangentInfo = data.GetChannel(kShaderChannelTangent);
    // Both paths below write four floats per vertex, so any other format or a smaller dimension
    // ends the work here.
    if (n == 0 || tangents == nullptr || tangentInfo.format != kChannelFormatFloat || tangentInfo.dimension < 4)
    {
        SetChannelsDirty(kChannelMaskTangent, false);
        return;
    }
    dynamic_array<uint32_t, 16> triangles(kMemTempAlloc);
    GetTriangles(triangles);
    const Float3Channel positions = GetFloat3Channel(kShaderChannelVertex);
    const Float3Channel normals = GetFloat3Channel(kShaderChannelNormal);
    const ChannelInfo& uvInfo = data.GetChannel(kShaderChannelTexCoord0);
    const uint8_t* uvs = data.GetChannelPointer(kShaderChannelTexCoord0);
    const bool floatUVs = uvs != nullptr && uvInfo.format == kChannelFormatFloat && uvInfo.dimension >= 2;
    const uint32_t stride = data.GetChannelStride(kShaderChannelTangent);
    // Emptying the list sends a mesh with bad indices to the fixed tangent instead of leaving its
    // tangents unwritten.
    if (!TrianglesInsideVertices(triangles, n, GetInstanceID()))
        triangles.clear();
    // This call passes the number of indices, where the one for normals passes the number of
    // triangles: a list of 12 goes in as 12 here and as 4 there.
    if (positions.first != nullptr && normals.first != nullptr && floatUVs && !triangles.empty())
        ComputeVertexTangents({positions.first, positions.stride}, {normals.first, normals.stride}, {uvs, data.GetChannelStride(kShaderChannelTexCoord0)},
                              triangles.data(), uint32_t(triangles.size()), n, {tangents, stride});
    else
    {
        // Every vertex gets the x axis as tangent, with 1 in the fourth component. The copies step
        // by the channel's stride, since other channels may lie between two tangents.
        const float unit[4] = {1.0f, 0.0f, 0.0f, 1.0f};
        for (uint32_t v = 0; v < n; ++v)
            std::memcpy(tangents + size_t(v) * stride, unit, sizeof(unit));
    }
    SetChannelsDirty(kChannelMaskTangent, false);
}
