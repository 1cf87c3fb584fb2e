#pragma once
// The cell-and-portal visibility runtime's database: one block of baked visibility data, loaded
// into a 16-byte aligned copy whose memory image is the stored bytes in native (little-endian)
// order, placed right after this handle in one system-heap allocation. docs/occlusion-pvs.md describes the layout. Every count and offset is checked against
// the block's size on load, so the accessors below read without further checks.
#include <cstddef>
#include <cstdint>

namespace pvs
{
const uint32_t kFormatMagic = 0xD6000000u;
const uint32_t kFormatMagicMask = 0xFFFF0000u;
const uint32_t kFormatVersion = 18;
const uint32_t kInvalidBlockWord = 0xBAADC0DEu;
const uint32_t kNoUserID = 0xFFFFFFFFu;
const uint32_t kFlagKeepsUserIDs = 1u;

// Word positions of the block's header and body header.
enum HeaderWord : uint32_t
{
    kWordFormat = 0,
    kWordChecksum,
    kWordSize,
    kWordFlags,
    kWordCellCount,
    kWordCellOffset,
    kWordPortalCount,
    kWordPortalOffset,
    kWordObjectCount,
    kWordObjectOffset,
    kWordObjectCellCount,
    kWordObjectCellOffset,
    kWordCellPortalCount,
    kWordCellPortalOffset,
    kWordVisibilityOffset,
    kHeaderWordCount
};

struct Cell
{
    float min[3];
    float max[3];
    uint32_t firstPortalRef;
    uint32_t portalRefCount;
};

// A rectangle between two cells, its corners in order around its edge.
struct Portal
{
    uint32_t cells[2];
    uint32_t userID;
    float corners[4][3];
};

struct StaticObject
{
    float min[3];
    float max[3];
    uint32_t userID;
    uint32_t firstCell;
    uint32_t cellCount;
};

static_assert(sizeof(Cell) == 32 && sizeof(Portal) == 60 && sizeof(StaticObject) == 36, "stored records are whole words");

enum LoadStatus
{
    kLoadOK = 0,
    kLoadRejected,   // no recognisable block: null, no message
    kLoadDeprecated  // a block of another version or one flagged invalid
};

class Database
{
public:
    // The copy, or null with the status saying why.
    static Database* Load(const void* bytes, size_t count, LoadStatus* status);
    static void Unload(Database* database);

    uint32_t GetSize() const { return Word(kWordSize); }
    uint32_t GetCellCount() const { return Word(kWordCellCount); }
    uint32_t GetPortalCount() const { return Word(kWordPortalCount); }
    uint32_t GetStaticObjectCount() const { return Word(kWordObjectCount); }
    bool KeepsUserIDs() const { return (Word(kWordFlags) & kFlagKeepsUserIDs) != 0; }

    const Cell& GetCell(uint32_t i) const { return At<Cell>(kWordCellOffset)[i]; }
    const Portal& GetPortal(uint32_t i) const { return At<Portal>(kWordPortalOffset)[i]; }
    const StaticObject& GetStaticObject(uint32_t i) const { return At<StaticObject>(kWordObjectOffset)[i]; }
    uint32_t GetObjectCell(uint32_t i) const { return At<uint32_t>(kWordObjectCellOffset)[i]; }
    uint32_t GetCellPortal(uint32_t i) const { return At<uint32_t>(kWordCellPortalOffset)[i]; }
    uint32_t GetStaticObjectUserID(uint32_t i) const { return KeepsUserIDs() ? GetStaticObject(i).userID : kNoUserID; }
    uint32_t GetPortalUserID(uint32_t i) const { return GetPortal(i).userID; }
    // Whether cell `to` may be seen from cell `from` at all.
    bool PotentiallyVisible(uint32_t from, uint32_t to) const
    {
        const uint32_t* row = At<uint32_t>(kWordVisibilityOffset) + size_t(from) * VisibilityRowWords();
        return (row[to >> 5] >> (to & 31)) & 1u;
    }
    uint32_t VisibilityRowWords() const { return (GetCellCount() + 31) / 32; }
    // The union of all cell boxes: the baker's cells tile this box.
    const float* GetWorldMin() const { return m_WorldMin; }
    const float* GetWorldMax() const { return m_WorldMax; }

    // The block as stored (GetSize() bytes): writing the database out copies these. Handles
    // given out are this address; FromBytes turns one back into its database.
    const void* GetBytes() const { return m_Block; }
    static const Database* FromBytes(const void* bytes);

private:
    Database() = default;
    uint32_t Word(uint32_t i) const { return m_Block[i]; }
    template<class T> const T* At(HeaderWord offsetWord) const
    {
        return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(m_Block) + Word(offsetWord));
    }
    const uint32_t* m_Block = nullptr;
    float m_WorldMin[3] = {};
    float m_WorldMax[3] = {};
};

// The block's own checksum: CRC-32 over the bytes after the three header words, in
// little-endian word order.
uint32_t ComputeChecksum(const void* block, uint32_t size);
} // namespace pvs
