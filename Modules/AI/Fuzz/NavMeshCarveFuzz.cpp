// libFuzzer target: the tile carve over tiles and obstacles decoded from the input. Most inputs
// describe a generated tile (1 to 30 squares, heights, optional detail vertices) and 1 to 8 boxes
// and capsules in any pose; some hand the
// input's bytes over as the tile itself. What must hold: the result is 0, 1, 2 or 3; a carved
// block passes the tile validator; nothing is handed out otherwise.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "Modules/AI/Carving/CarveNavMeshTile.h"
#include "Runtime/Testing/AI/CarveTestTiles.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

using namespace Tovan;

namespace
{
// Hands out the input front to back. m_Position never exceeds m_Size, so the size computed in Rest
// cannot wrap.
class ByteReader
{
public:
    ByteReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    // An exhausted input yields zeros, so a short one still decodes to a complete scene, with each
    // later Range at its lo.
    uint8_t Byte() { return m_Position < m_Size ? m_Data[m_Position++] : 0; }
    // A value in [lo, hi] from one byte.
    float Range(float lo, float hi) { return lo + (hi - lo) * float(Byte()) / 255.0f; }
    const uint8_t* Rest(size_t* size) const
    {
        *size = m_Size - m_Position;
        return m_Data + m_Position;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

// Computes v + w * t + u x t with t = 2 (u x v), which is a pure rotation only for a unit q. A
// quarter turn about z, q = (0, 0, 0.707, 0.707), takes (1, 0, 0) to (0, 1, 0).
Vector3f Rotate(const Quaternionf& q, const Vector3f& v)
{
    const Vector3f u(q.x, q.y, q.z);
    const Vector3f t(2.0f * (u.y * v.z - u.z * v.y), 2.0f * (u.z * v.x - u.x * v.z), 2.0f * (u.x * v.y - u.y * v.x));
    return v + t * q.w + Vector3f(u.y * t.z - u.z * t.y, u.z * t.x - u.x * t.z, u.x * t.y - u.y * t.x);
}

Quaternionf ReadRotation(ByteReader& in)
{
    Quaternionf q(in.Range(-1, 1), in.Range(-1, 1), in.Range(-1, 1), in.Range(-1, 1));
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length < 1e-3f)
        return Quaternionf(0, 0, 0, 1);
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

dynamic_array<uint8_t> ReadTile(ByteReader& in, uint8_t mode, uint32_t seed)
{
    CarveTestTile tileLayout;
    tileLayout.quadsX = 1 + in.Byte() % 6;
    tileLayout.quadsZ = 1 + in.Byte() % 5;
    tileLayout.cellsPerQuad = 1 + in.Byte() % 8;
    const uint32_t holes = uint32_t(in.Byte()) | uint32_t(in.Byte()) << 8 | uint32_t(in.Byte()) << 16 | uint32_t(in.Byte()) << 24;
    // A set bit removes a square. With at most 6 by 5 squares the index stays below 30, so each
    // square has its own bit; (0, 0) is kept whatever its bit, so at least one square remains.
    tileLayout.hasQuad = [holes, w = tileLayout.quadsX](int x, int z) { return ((holes >> ((z * w + x) % 32)) & 1) == 0 || (x == 0 && z == 0); };
    static const float kCellSizes[] = {0.1f, 0.2f, 0.25f, 0.5f, 1.0f};
    tileLayout.cellSize = kCellSizes[in.Byte() % 5];
    tileLayout.cellHeight = in.Range(0.01f, 0.5f);
    const uint8_t relief = in.Byte();
    // Noise, or (high bit) a dome whose cut by an obstacle's floor is round: footprint hulls of
    // more edges than a clip can tag.
    tileLayout.height = [seed, relief, cx = tileLayout.quadsX * 0.5f, cz = tileLayout.quadsZ * 0.5f](int x, int z) {
        if (relief & 0x80)
        {
            const float dx = float(x) - cx, dz = float(z) - cz;
            // Clamped at 0 before the conversion, since a negative value of -1 or less has no
            // defined conversion to uint16_t. Relief 0xA0 has height 32, and at a squared distance
            // of 4 from the centre gives 32 * 0.6, stored as 19.
            return uint16_t(std::max(0.0f, float(relief & 0x7F) * (1.0f - 0.1f * (dx * dx + dz * dz))));
        }
        const uint32_t h = (uint32_t(x) * 73856093u) ^ (uint32_t(z) * 19349663u) ^ seed;
        // Hashing the coordinates with the seed gives a vertex the same height at each call, from
        // 0 to relief inclusive.
        return uint16_t(relief == 0 ? 0 : (h >> 7) % (uint32_t(relief) + 1));
    };
    tileLayout.detailCentres = (mode & 0x20) != 0;
    const float bump = in.Range(-2.0f, 2.0f);
    tileLayout.centreBump = [bump](int x, int z) { return bump * float((x + z) % 3); };
    tileLayout.area = uint8_t(in.Byte() % 32);
    tileLayout.bmin = Vector3f(in.Range(-50, 50), in.Range(-10, 10), in.Range(-50, 50));
    return MakeCarveTestTile(tileLayout);
}

// Writes up to 8 shapes, so the caller's array must hold 8. Positions reach past the tile's
// bounds, by 2 sideways and 3 in height, so a shape can also graze the tile or miss it.
void ReadShapes(ByteReader& in, const NavMeshHeader& h, ObstacleShape* shapes, int32_t* count)
{
    *count = 1 + in.Byte() % 8;
    for (int32_t i = 0; i < *count; ++i)
    {
        ObstacleShape& s = shapes[i];
        const uint8_t kind = in.Byte();
        // 250 to 255 give raw shape values, 2 when odd and -1 when even, in place of the two named
        // kinds.
        s.shape = kind < 120 ? kObstacleShapeBox : (kind < 250 ? kObstacleShapeCapsule : (kind & 1 ? 2 : -1));
        s.position = Vector3f(in.Range(h.bmin[0] - 2, h.bmax[0] + 2), in.Range(h.bmin[1] - 3, h.bmax[1] + 3), in.Range(h.bmin[2] - 2, h.bmax[2] + 2));
        s.extents = Vector3f(in.Range(0, 4), in.Range(0, 3), in.Range(0, 4));
        const Quaternionf q = ReadRotation(in);
        s.xAxis = Rotate(q, Vector3f(1, 0, 0));
        s.yAxis = Rotate(q, Vector3f(0, 1, 0));
        s.zAxis = Rotate(q, Vector3f(0, 0, 1));
        // Derived from position, extents and axes, so it has to come after all of them.
        UpdateObstacleShapeBounds(s);
    }
    SortObstacleShapesForCarving(shapes, *count);
}

void CarveAndCheck(const dynamic_array<uint8_t>& tile, const ObstacleShape* shapes, int32_t count, ByteReader& in)
{
    const float agentHeight = in.Range(0, 3), agentRadius = in.Range(0, 1.5f), cellSize = in.Range(0.02f, 1.0f);
    unsigned char* data = nullptr;
    // Starts at -1, so the check for 0 below passes only if the carve wrote the size.
    int32_t size = -1;
    const CarveTileResult result = CarveNavMeshTile(&data, &size, tile.data(), int32_t(tile.size()), shapes, count, agentHeight, agentRadius,
        cellSize / 64.0f, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    FUZZ_CHECK(result == kCarveTileCarved || result == kCarveTileUnchanged || result == kCarveTileInvalid || result == kCarveTileOutOfMemory);
    if (result == kCarveTileCarved)
        FUZZ_CHECK(IsValidCarvedTile(data, size));
    else
        FUZZ_CHECK(data == nullptr && size == 0);
    FreeCarvedTile(data);
}

void WriteSeeds(const char* folder)
{
    const struct
    {
        const char* name;
        uint8_t mode;
    } seeds[] = {{"flat", 0x00}, {"detail", 0x20}, {"raw", 0x01}, {"dome", 0x00}};
    for (const auto& seed : seeds)
        for (uint8_t variant = 0; variant < 6; ++variant)
        {
            uint8_t bytes[96];
            // A fixed formula, so every run writes the same seeds; variant 0 starts 13, 50, 87
            // before some bytes are overridden below.
            for (size_t i = 0; i < sizeof(bytes); ++i)
                bytes[i] = uint8_t((i * 37u + variant * 101u + 13u) & 0xFF);
            bytes[0] = seed.mode;
            // One square of the middle, boxes and capsules of every size.
            bytes[8] = uint8_t(variant * 3);
            // Two letters are needed to tell dome from detail. ReadTile reaches byte 12 after the
            // mode, two seed bytes, three for the layout, four for the holes, the cell size and
            // the cell height.
            if (seed.name[0] == 'd' && seed.name[1] == 'o')
                bytes[12] = uint8_t(0x80 | (variant * 9));  // the relief byte: a dome
            fuzzsupport::WriteSeed(folder, std::string(seed.name) + "-" + char('a' + variant), bytes, sizeof(bytes));
        }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    ByteReader in(data, size);
    const uint8_t mode = in.Byte();
    const uint32_t seed = uint32_t(in.Byte()) | uint32_t(in.Byte()) << 8;
    ObstacleShape shapes[8];
    int32_t count = 0;
    if (mode & 1)
    {
        // The rest of the input is the tile block, copied to aligned storage.
        size_t rest = 0;
        const uint8_t* bytes = in.Rest(&rest);
        dynamic_array<uint8_t> tile(kMemTempAlloc);
        tile.assign(bytes, bytes + rest);
        NavMeshHeader h;
        // An input shorter than a header leaves all bounds at 0.
        std::memset(&h, 0, sizeof(h));
        if (rest >= sizeof(h))
            std::memcpy(&h, bytes, sizeof(h));
        // Only this copy is adjusted, to keep the shape positions finite; the tile handed to the
        // carve keeps its raw bytes.
        for (int a = 0; a < 3; ++a)
            if (!std::isfinite(h.bmin[a]) || !std::isfinite(h.bmax[a]) || std::fabs(h.bmin[a]) > 1e4f || std::fabs(h.bmax[a]) > 1e4f)
                h.bmin[a] = h.bmax[a] = 0.0f;
        // Shapes are read from the start of the input again, overlapping the tile's bytes. The
        // first byte is the mode, odd on this path, so the count is 2, 4, 6 or 8.
        ByteReader shapeBytes(data, size > 64 ? 64 : size);
        ReadShapes(shapeBytes, h, shapes, &count);
        CarveAndCheck(tile, shapes, count, shapeBytes);
        return 0;
    }
    const dynamic_array<uint8_t> tile = ReadTile(in, mode, seed);
    if (tile.empty())
        return 0;
    NavMeshHeader h;
    std::memcpy(&h, tile.data(), sizeof(h));
    ReadShapes(in, h, shapes, &count);
    CarveAndCheck(tile, shapes, count, in);
    return 0;
}
