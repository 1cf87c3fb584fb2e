/*
 * Turns a stored block of visibility data into a Database that queries read in place. Load
 * recognises the format word in either byte order, copies the block behind a handle in one
 * allocation, brings it to native order, then checks version, checksum and the counts, offsets and
 * indices before it hands the database out. The block's address can stand for the database:
 * FromBytes steps back from it to the handle, and Unload frees both together.
 */
#include "Modules/OcclusionCulling/PVS/PVSDatabase.h"
#include <cstdlib>
#include <cstring>
#include <new>
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Utilities/ByteSwap.h"

namespace pvs
{
namespace
{
// The handle sits in front of the copy; rounding it to 16 bytes keeps the copy aligned.
const size_t kHandleBytes = (sizeof(Database) + 15) & ~size_t(15);

uint32_t SwapWord(uint32_t w) { return ByteSwap32(w); }

uint32_t ReadWord(const uint8_t* bytes, bool swapped)
{
    uint32_t w;
    std::memcpy(&w, bytes, 4);
    return swapped ? SwapWord(w) : w;
}

// A table of `count` records of `stride` bytes at `offset` lies inside the block.
bool TableFits(uint64_t offset, uint64_t count, uint64_t stride, uint64_t size)
{
    // The offset is compared with size before size - offset is formed, so the subtraction cannot
    // wrap. Tables start past the 15 header words, so an offset below 60 fails even for an empty
    // table.
    return offset % 4 == 0 && offset >= kHeaderWordCount * 4ull && offset <= size && count * stride <= size - offset;
}

// Every count and offset of the body against the block's size, and every index a record holds
// against the table it indexes, so queries never read outside the block.
bool BodyIsSound(const uint32_t* w)
{
    const uint64_t size = w[kWordSize];
    // Load lets a block of only 12 bytes come this far, while the words read below need the full
    // 60-byte header.
    if (size < kHeaderWordCount * 4ull)
        return false;
    const uint64_t cells = w[kWordCellCount];
    // One bit per cell, rounded up to whole words: 33 cells take 2 words a row and 66 for the
    // whole table.
    const uint64_t rowWords = (cells + 31) / 32;
    if (!TableFits(w[kWordCellOffset], cells, sizeof(Cell), size) ||
        !TableFits(w[kWordPortalOffset], w[kWordPortalCount], sizeof(Portal), size) ||
        !TableFits(w[kWordObjectOffset], w[kWordObjectCount], sizeof(StaticObject), size) ||
        !TableFits(w[kWordObjectCellOffset], w[kWordObjectCellCount], 4, size) ||
        !TableFits(w[kWordCellPortalOffset], w[kWordCellPortalCount], 4, size) ||
        !TableFits(w[kWordVisibilityOffset], cells * rowWords, 4, size))
        return false;
    const uint8_t* base = reinterpret_cast<const uint8_t*>(w);
    const Cell* cellTable = reinterpret_cast<const Cell*>(base + w[kWordCellOffset]);
    const Portal* portals = reinterpret_cast<const Portal*>(base + w[kWordPortalOffset]);
    const StaticObject* objects = reinterpret_cast<const StaticObject*>(base + w[kWordObjectOffset]);
    const uint32_t* objectCells = reinterpret_cast<const uint32_t*>(base + w[kWordObjectCellOffset]);
    const uint32_t* cellPortals = reinterpret_cast<const uint32_t*>(base + w[kWordCellPortalOffset]);
    for (uint64_t i = 0; i < cells; ++i)
    {
        // Added in 64 bits: a first reference of 0xFFFFFFFF with a count of 2 would wrap to 1 in
        // 32 bits and pass.
        if (uint64_t(cellTable[i].firstPortalRef) + cellTable[i].portalRefCount > w[kWordCellPortalCount])
            return false;
    }
    for (uint64_t i = 0; i < w[kWordCellPortalCount]; ++i)
    {
        if (cellPortals[i] >= w[kWordPortalCount])
            return false;
    }
    for (uint64_t i = 0; i < w[kWordPortalCount]; ++i)
    {
        if (portals[i].cells[0] >= cells || portals[i].cells[1] >= cells)
            return false;
    }
    for (uint64_t i = 0; i < w[kWordObjectCount]; ++i)
    {
        if (uint64_t(objects[i].firstCell) + objects[i].cellCount > w[kWordObjectCellCount])
            return false;
    }
    for (uint64_t i = 0; i < w[kWordObjectCellCount]; ++i)
    {
        if (objectCells[i] >= cells)
            return false;
    }
    return true;
}
} // namespace

uint32_t ComputeChecksum(const void* block, uint32_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(block);
    // A block of 12 bytes or less hashes no bytes at all, which keeps size - 12 from wrapping.
    return size <= 12 ? ComputeCRC32(bytes, 0) : ComputeCRC32(bytes + 12, size - 12);
}

Database* Database::Load(const void* bytes, size_t count, LoadStatus* status)
{
    *status = kLoadRejected;
    if (bytes == nullptr || count < 12)
        return nullptr;
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    uint32_t format = ReadWord(in, false);
    bool swapped = false;
    if ((format & kFormatMagicMask) != kFormatMagic)
    {
        swapped = (SwapWord(format) & kFormatMagicMask) == kFormatMagic;
        if (!swapped)
            return nullptr;
        format = SwapWord(format);
    }
    const uint32_t size = ReadWord(in + 8, swapped);
    // The size is the block's own claim. Input beyond it is ignored, and a claim larger than the
    // input is rejected before the copy reads that far.
    if (size < 12 || size % 4 != 0 || size > count)
        return nullptr;

    void* memory = nullptr;
    if (posix_memalign(&memory, 16, kHandleBytes + size) != 0)
        return nullptr;
    uint32_t* copy = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(memory) + kHandleBytes);
    std::memcpy(copy, in, size);
    if (swapped)
    {
        // Swapping word by word is right only because the records consist of 32-bit fields; a
        // narrower field would end up in the wrong place.
        for (uint32_t i = 0; i < size / 4; ++i)
            copy[i] = SwapWord(copy[i]);
    }
    Database* database = new (memory) Database();
    database->m_Block = copy;

    // Tested before the checksum, so a block of another version reports kLoadDeprecated whatever
    // its contents, and its body is not read by this version's layout.
    if ((format & ~kFormatMagicMask) != kFormatVersion)
    {
        *status = kLoadDeprecated;
        Unload(database);
        return nullptr;
    }
    // The checksum is taken over the native-order copy, so one stored value serves both byte
    // orders.
    if (ComputeChecksum(copy, size) != copy[kWordChecksum] || !BodyIsSound(copy))
    {
        Unload(database);
        return nullptr;
    }
    for (int axis = 0; axis < 3; ++axis)
    {
        database->m_WorldMin[axis] = 0.0f;
        database->m_WorldMax[axis] = 0.0f;
    }
    for (uint32_t i = 0; i < database->GetCellCount(); ++i)
    {
        const Cell& cell = database->GetCell(i);
        for (int axis = 0; axis < 3; ++axis)
        {
            // The first cell seeds the box, so the zeros above do not count: cells over x 5..10
            // and 10..20 give 5..20, not 0..20. Without cells the box stays zero.
            if (i == 0 || cell.min[axis] < database->m_WorldMin[axis])
                database->m_WorldMin[axis] = cell.min[axis];
            if (i == 0 || cell.max[axis] > database->m_WorldMax[axis])
                database->m_WorldMax[axis] = cell.max[axis];
        }
    }
    *status = kLoadOK;
    return database;
}

const Database* Database::FromBytes(const void* bytes)
{
    // Holds only for an address that GetBytes returned, since it relies on the fixed distance
    // between handle and copy.
    return bytes == nullptr ? nullptr : reinterpret_cast<const Database*>(static_cast<const uint8_t*>(bytes) - kHandleBytes);
}

void Database::Unload(Database* database)
{
    if (database == nullptr)
        return;
    // The handle was built by placement new at the start of the allocation, so its destructor is
    // run by hand and free receives the address posix_memalign gave.
    database->~Database();
    std::free(database);
}
} // namespace pvs
