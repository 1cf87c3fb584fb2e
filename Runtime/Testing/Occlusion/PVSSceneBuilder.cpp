/*
 * Turns a simple description of cells, portals and objects into the binary visibility block the
 * occlusion code reads, and supplies two ready-made scenes. Bake first builds each table as 32-bit
 * words, then joins them behind a header of offsets, counts and a checksum. Visibility is found by
 * walking the portals from each cell. TwoRoomsAndADoor and City only fill in a PVSScene, which
 * goes to Bake as its input.
 */
#include "Runtime/Testing/Occlusion/PVSSceneBuilder.h"
#include <cstring>
#include "Modules/OcclusionCulling/PVS/PVSDatabase.h"
#include "Runtime/Core/Utilities/ByteSwap.h"

namespace pvstest
{
namespace
{
bool Touch(const Box& a, const Box& b)
{
    for (int i = 0; i < 3; ++i)
    {
        // Boxes that merely share a face count as touching, so an object with a side on the plane
        // between two cells belongs to both.
        if (a.min[i] > b.max[i] || a.max[i] < b.min[i])
            return false;
    }
    return true;
}

uint32_t FloatWord(float f)
{
    uint32_t w;
    // Copies the bit pattern without converting the value: 1.0f becomes 0x3F800000.
    std::memcpy(&w, &f, 4);
    return w;
}

void PushBox(std::vector<uint32_t>& out, const Box& box)
{
    for (float v : box.min)
        out.push_back(FloatWord(v));
    for (float v : box.max)
        out.push_back(FloatWord(v));
}

ScenePortal RectX(uint32_t a, uint32_t b, float x, float y0, float y1, float z0, float z1)
{
    // The corners go round the rectangle in order, so neighbours in the list share an edge. The
    // user id starts at 0 for the caller to replace.
    return ScenePortal{{a, b}, {{x, y0, z0}, {x, y1, z0}, {x, y1, z1}, {x, y0, z1}}, 0};
}

ScenePortal RectZ(uint32_t a, uint32_t b, float z, float x0, float x1, float y0, float y1)
{
    return ScenePortal{{a, b}, {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}}, 0};
}
} // namespace

std::vector<uint8_t> Bake(const PVSScene& scene)
{
    const size_t n = scene.cells.size();
    std::vector<std::vector<uint32_t>> cellPortals(n);
    for (size_t i = 0; i < scene.portals.size(); ++i)
    {
        // Cell numbers index the table directly, so each portal must name cells below the cell
        // count. A portal with the same cell on both sides is listed once.
        cellPortals[scene.portals[i].cells[0]].push_back(uint32_t(i));
        if (scene.portals[i].cells[1] != scene.portals[i].cells[0])
            cellPortals[scene.portals[i].cells[1]].push_back(uint32_t(i));
    }
    std::vector<uint32_t> cellWords, portalWords, objectWords, objectCellWords, cellPortalWords, visibilityWords;
    for (size_t c = 0; c < n; ++c)
    {
        PushBox(cellWords, scene.cells[c]);
        // The start index is taken before this cell's portals are appended. With two rooms and one
        // door, the cells get start 0 and start 1, each with a count of 1.
        cellWords.push_back(uint32_t(cellPortalWords.size()));
        cellWords.push_back(uint32_t(cellPortals[c].size()));
        cellPortalWords.insert(cellPortalWords.end(), cellPortals[c].begin(), cellPortals[c].end());
    }
    for (const ScenePortal& portal : scene.portals)
    {
        portalWords.push_back(portal.cells[0]);
        portalWords.push_back(portal.cells[1]);
        portalWords.push_back(portal.userID);
        for (const auto& corner : portal.corners)
        {
            for (float v : corner)
                portalWords.push_back(FloatWord(v));
        }
    }
    for (const SceneObject& object : scene.objects)
    {
        PushBox(objectWords, object.box);
        // An object's cells form one run, given by its start and length. An object that touches no
        // cell gets length 0.
        const uint32_t first = uint32_t(objectCellWords.size());
        for (size_t c = 0; c < n; ++c)
        {
            if (Touch(object.box, scene.cells[c]))
                objectCellWords.push_back(uint32_t(c));
        }
        objectWords.push_back(object.userID);
        objectWords.push_back(first);
        objectWords.push_back(uint32_t(objectCellWords.size()) - first);
    }
    // Reachability through the portal graph bounds what each cell may see.
    const size_t rowWords = (n + 31) / 32;
    visibilityWords.assign(n * rowWords, 0);
    for (size_t start = 0; start < n; ++start)
    {
        std::vector<uint32_t> stack{uint32_t(start)};
        uint32_t* row = visibilityWords.data() + start * rowWords;
        // A cell sees itself, and marking it before the walk keeps it from being pushed again.
        row[start >> 5] |= 1u << (start & 31);
        while (!stack.empty())
        {
            const uint32_t c = stack.back();
            stack.pop_back();
            for (uint32_t p : cellPortals[c])
            {
                const uint32_t other = scene.portals[p].cells[0] == c ? scene.portals[p].cells[1] : scene.portals[p].cells[0];
                // Each cell is pushed at most once per row, which ends the walk even when portals
                // form loops. A portal leading back to its own cell stops here too.
                if ((row[other >> 5] >> (other & 31)) & 1u)
                    continue;
                row[other >> 5] |= 1u << (other & 31);
                stack.push_back(other);
            }
        }
    }

    std::vector<uint32_t> words(pvs::kHeaderWordCount, 0);
    // These two lists are paired by index, so their order must match.
    const std::vector<uint32_t>* tables[] = {&cellWords, &portalWords, &objectWords, &objectCellWords, &cellPortalWords, &visibilityWords};
    const pvs::HeaderWord offsetWords[] = {pvs::kWordCellOffset, pvs::kWordPortalOffset, pvs::kWordObjectOffset,
                                           pvs::kWordObjectCellOffset, pvs::kWordCellPortalOffset, pvs::kWordVisibilityOffset};
    for (int t = 0; t < 6; ++t)
    {
        // The offset is in bytes and is read before the table is appended. The first table
        // therefore starts right after the header.
        words[offsetWords[t]] = uint32_t(words.size() * 4);
        words.insert(words.end(), tables[t]->begin(), tables[t]->end());
    }
    words[pvs::kWordFormat] = pvs::kFormatMagic | scene.version;
    words[pvs::kWordSize] = uint32_t(words.size() * 4);
    words[pvs::kWordFlags] = scene.keepUserIDs ? pvs::kFlagKeepsUserIDs : 0;
    words[pvs::kWordCellCount] = uint32_t(n);
    words[pvs::kWordPortalCount] = uint32_t(scene.portals.size());
    words[pvs::kWordObjectCount] = uint32_t(scene.objects.size());
    words[pvs::kWordObjectCellCount] = uint32_t(objectCellWords.size());
    words[pvs::kWordCellPortalCount] = uint32_t(cellPortalWords.size());
    // Computed once the other header words are set and while the checksum word itself is still
    // zero.
    words[pvs::kWordChecksum] = pvs::ComputeChecksum(words.data(), words[pvs::kWordSize]);
    // Swapping comes last, so the checksum covers the words in native order. Every word is
    // swapped, floats and header included.
    if (scene.otherByteOrder)
    {
        for (uint32_t& w : words)
            w = ByteSwap32(w);
    }
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

PVSScene TwoRoomsAndADoor()
{
    PVSScene scene;
    // The rooms meet at x = 0, where the door stands. The object spans x from 4 to 6, so it
    // touches only the second room.
    scene.cells = {Box{{-10, 0, -5}, {0, 4, 5}}, Box{{0, 0, -5}, {10, 4, 5}}};
    ScenePortal door = RectX(0, 1, 0.0f, 0.0f, 3.0f, -1.0f, 1.0f);
    door.userID = 1;
    scene.portals = {door};
    scene.objects = {SceneObject{Box{{4, 0, -1}, {6, 2, 1}}, 0}};
    return scene;
}

PVSScene City(int side, int boxesPerCell)
{
    const float size = 20.0f;
    PVSScene scene;
    for (int j = 0; j < side; ++j)
    {
        for (int i = 0; i < side; ++i)
            scene.cells.push_back(Box{{i * size, 0, j * size}, {(i + 1) * size, 30, (j + 1) * size}});
    }
    for (int j = 0; j < side; ++j)
    {
        for (int i = 0; i < side; ++i)
        {
            const uint32_t c = uint32_t(j * side + i);
            const float midX = (i + 0.5f) * size, midZ = (j + 0.5f) * size;
            // The last column and the last row have no neighbour on that side, so a grid of side 3
            // gets 12 portals for its 9 cells.
            if (i + 1 < side)
                scene.portals.push_back(RectX(c, c + 1, (i + 1) * size, 0, 6, midZ - 1, midZ + 1));
            if (j + 1 < side)
                scene.portals.push_back(RectZ(c, c + uint32_t(side), (j + 1) * size, midX - 1, midX + 1, 0, 6));
        }
    }
    const int total = side * side * boxesPerCell;
    for (int k = 0; k < total; ++k)
    {
        const int c = k / boxesPerCell;
        const int i = c % side, j = c / side;
        // Multiplying by primes scatters the boxes, yet gives the same scene on every run. For k =
        // 1 in cell 0, u is 62/97 and x comes to about 12.2.
        const float u = float((k * 7919) % 97) / 97.0f, v = float((k * 104729) % 89) / 89.0f;
        // With u and v from 0 to below 1, a centre lies 2 to 18 units into its 20-unit cell. The
        // half width of 0.5 then keeps the box inside that one cell.
        const float x = i * size + 2 + u * (size - 4), z = j * size + 2 + v * (size - 4);
        scene.objects.push_back(SceneObject{Box{{x - 0.5f, 0, z - 0.5f}, {x + 0.5f, 1.0f + float(k % 3), z + 0.5f}}, uint32_t(k)});
    }
    for (size_t p = 0; p < scene.portals.size(); ++p)
        scene.portals[p].userID = uint32_t(total + p);
    return scene;
}
} // namespace pvstest
