/*
 * Computes where each array of a tile blob starts and reverses the byte order of a blob in place.
 * The layout function turns the header's counts into offsets, which the array conversion then
 * follows element by element. The array conversion needs a native header, while the header
 * conversion flips either order into the other. Reading a foreign tile therefore converts the
 * header first and the arrays second; producing one takes the opposite sequence.
 */
#include "Modules/AI/NavMesh/NavMeshTileFormat.h"
#include <cstring>
#include "Runtime/Core/Utilities/ByteSwap.h"

namespace Tovan
{
NavMeshTileLayout ComputeNavMeshTileLayout(const NavMeshHeader& header)
{
    NavMeshTileLayout layout;
    layout.verts = sizeof(NavMeshHeader);
    // Four vertices, one polygon with its detail mesh, no extra detail vertices, two detail
    // triangles and no tree put the arrays at 72, 120, 152, 164, 164 and 180, with a total of 180.
    layout.polys = layout.verts + 12ull * uint32_t(header.vertCount);
    layout.detailMeshes = layout.polys + uint64_t(sizeof(NavMeshPoly)) * uint32_t(header.polyCount);
    layout.detailVerts = layout.detailMeshes + uint64_t(sizeof(NavMeshPolyDetail)) * uint32_t(header.detailMeshCount);
    layout.detailTris = layout.detailVerts + 12ull * uint32_t(header.detailVertCount);
    layout.bvTree = layout.detailTris + 8ull * uint32_t(header.detailTriCount);
    layout.total = layout.bvTree + uint64_t(sizeof(NavMeshBVNode)) * uint32_t(header.bvNodeCount);
    return layout;
}

static void SwapWord(unsigned char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    v = ByteSwap32(v);
    std::memcpy(p, &v, 4);
}

static void SwapHalf(unsigned char* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    v = ByteSwap16(v);
    std::memcpy(p, &v, 2);
}

static void SwapWords(unsigned char* p, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i)
        SwapWord(p + 4 * i);
}

static void SwapHalves(unsigned char* p, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i)
        SwapHalf(p + 2 * i);
}

bool NavMeshHeaderSwapEndian(unsigned char* data, size_t size)
{
    if (data == nullptr || size < sizeof(NavMeshHeader))
        return false;
    int32_t magic, version;
    std::memcpy(&magic, data, 4);
    std::memcpy(&version, data + 4, 4);
    const bool native = magic == kNavMeshMagic && version == kNavMeshVersion;
    const bool foreign = magic == int32_t(ByteSwap32(uint32_t(kNavMeshMagic))) && version == int32_t(ByteSwap32(uint32_t(kNavMeshVersion)));
    if (!native && !foreign)
        return false;
    SwapWords(data, sizeof(NavMeshHeader) / 4);
    return true;
}

bool NavMeshDataSwapEndian(unsigned char* data, size_t size)
{
    if (data == nullptr || size < sizeof(NavMeshHeader))
        return false;
    NavMeshHeader header;
    std::memcpy(&header, data, sizeof(header));
    if (header.magic != kNavMeshMagic || header.version != kNavMeshVersion)
        return false;
    const NavMeshTileLayout layout = ComputeNavMeshTileLayout(header);
    // Refuses before the first write; an exact total also keeps the loops below inside the buffer.
    if (layout.total != size)
        return false;
    SwapWords(data + layout.verts, 3ull * uint32_t(header.vertCount));
    for (uint64_t i = 0; i < uint32_t(header.polyCount); ++i)
    {
        unsigned char* poly = data + layout.polys + i * sizeof(NavMeshPoly);
        // The 12 halves are verts and neis, bytes 0 to 23. The single-byte fields after flags have
        // no order to reverse.
        SwapHalves(poly, 12);
        SwapWord(poly + offsetof(NavMeshPoly, flags));
    }
    for (uint64_t i = 0; i < uint32_t(header.detailMeshCount); ++i)
    {
        unsigned char* detail = data + layout.detailMeshes + i * sizeof(NavMeshPolyDetail);
        SwapWords(detail, 2);
        // The two 16-bit counts are swapped one by one; swapping them as one word would also
        // exchange their places.
        SwapHalves(detail + 8, 2);
    }
    SwapWords(data + layout.detailVerts, 3ull * uint32_t(header.detailVertCount));
    SwapHalves(data + layout.detailTris, 4ull * uint32_t(header.detailTriCount));
    for (uint64_t i = 0; i < uint32_t(header.bvNodeCount); ++i)
    {
        unsigned char* node = data + layout.bvTree + i * sizeof(NavMeshBVNode);
        SwapHalves(node, 6);
        SwapWord(node + 12);
    }
    return true;
}
} // namespace Tovan
