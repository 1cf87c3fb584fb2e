// Reading, writing and freeing the kit's data objects.
#include "External/GIKit/EnlightenData.h"
#include <cstring>
#include "Runtime/Core/Utilities/BoundedByteReader.h"

namespace Enlighten
{
namespace
{
// The stretch of a stream an object may occupy: at most `available` bytes from where it starts.
// The kit's streams are not in memory, so each fixed part of an object (tag and version, header,
// block descriptor) is copied off the stream into a small block and decoded there by the core's
// bounded reader; every length is held against what the stretch still holds before anything is
// allocated for it.
struct StreamStretch
{
    Geo::IGeoInputStream& stream;
    // The stream position when reading began; the bytes used are measured from here, so the object
    // need not start at position 0.
    uint64_t start;
    uint64_t available;
};

uint64_t LeftInStretch(const StreamStretch& stretch)
{
    const uint64_t used = stretch.stream.GetPosition() - stretch.start;
    // A position beyond the stretch gives 0 rather than a wrapped, huge remainder. With start 40,
    // 100 bytes available and position 70, 70 bytes are left.
    return used < stretch.available ? stretch.available - used : 0;
}

bool TakeFromStretch(StreamStretch& stretch, void* destination, uint64_t size)
{
    if (size > LeftInStretch(stretch))
        return false;
    // The whole size is requested as a single item, so a partial read counts as failure. A size of
    // 0 succeeds without touching the stream.
    return size == 0 || stretch.stream.Read(destination, size, 1) == 1;
}

// A block's descriptor: its type, flavour and a length that the stretch still holds.
bool TakeDescriptor(StreamStretch& stretch, uint16_t& type, uint16_t& flavour, int32_t& length)
{
    uint8_t bytes[8];
    if (!TakeFromStretch(stretch, bytes, sizeof(bytes)))
        return false;
    BoundedByteReader<false> descriptor(bytes, bytes + sizeof(bytes));
    descriptor.Read(type);
    descriptor.Read(flavour);
    descriptor.Read(length);
    // The eight descriptor bytes are already consumed here, so the length is compared with what
    // remains for the payload alone. The sign test precedes the cast to unsigned.
    return length >= 0 && static_cast<uint64_t>(length) <= LeftInStretch(stretch);
}

bool TakeBlock(StreamStretch& stretch, DataBlock& block)
{
    int32_t length = 0;
    if (!TakeDescriptor(stretch, block.m_Type, block.m_Flavour, length))
        return false;
    // An empty block is valid: it keeps its type and flavour and gets no memory.
    if (length == 0)
        return true;
    block.m_Data = GEO_ALLOC(static_cast<size_t>(length), 16);
    if (block.m_Data == nullptr)
        return false;
    // Set before the payload is read; if that read fails, the block already owns its memory and
    // ReadObject releases it.
    block.m_Length = length;
    return TakeFromStretch(stretch, block.m_Data, static_cast<uint64_t>(length));
}

bool SkipBlock(StreamStretch& stretch)
{
    uint16_t type, flavour;
    int32_t length = 0;
    if (!TakeDescriptor(stretch, type, flavour, length))
        return false;
    // Seeks past the payload without allocating. The length has been checked, so the seek ends
    // within the stretch.
    return stretch.stream.SetPosition(stretch.stream.GetPosition() + static_cast<uint64_t>(length));
}

// The results are kept apart because ReadObject treats them differently: a wrong version returns
// null without a log line, while the other failures are logged.
enum class HeaderResult
{
    kOk,
    kWrongTag,
    kWrongVersion,
    kShort,
};

HeaderResult ReadTagAndVersion(StreamStretch& stretch, int32_t version)
{
    uint8_t bytes[8];
    if (!TakeFromStretch(stretch, bytes, sizeof(bytes)))
        return HeaderResult::kShort;
    BoundedByteReader<false> words(bytes, bytes + sizeof(bytes));
    uint32_t tag = 0;
    int32_t storedVersion = 0;
    words.Read(tag);
    words.Read(storedVersion);
    // The tag is tested before the version, so foreign data is reported as a wrong format whatever
    // its second word holds.
    if (tag != kDataFormatTag)
        return HeaderResult::kWrongTag;
    return storedVersion == version ? HeaderResult::kOk : HeaderResult::kWrongVersion;
}

void FreeBlocks(DataBlock* blocks, int count)
{
    for (int i = 0; i < count; ++i)
        FreeDataBlock(blocks[i]);
}

// The shape every object reader shares: tag, version, the fixed header over the start of the
// object, the kept blocks (each optionally followed by one skipped block), the ok query.
struct ObjectFormat
{
    const char* name;
    int32_t version;
    // This many bytes are copied straight over the start of the object, so its leading fields must
    // match the stored layout and m_Blocks must lie beyond them.
    uint32_t headerSize;
    // Counts only the blocks that are loaded, not the slots in m_Blocks.
    int keptBlocks;
    // When set, kept blocks go to slots 0, 2 and so on, and the stored block after each one is
    // passed over.
    bool skipAfterEachBlock;
    bool checkOk;
};

// Returns an object the caller owns and must release with the matching Free function, or null. On
// failure the stream is not moved back to where it started.
template<class Object>
Object* ReadObject(Geo::IGeoInputStream& stream, uint64_t available, const ObjectFormat& format, bool (*validHeader)(const Object&))
{
    StreamStretch stretch{stream, stream.GetPosition(), available};
    HeaderResult header = ReadTagAndVersion(stretch, format.version);
    if (header == HeaderResult::kWrongTag)
    {
        Geo::GeoPrintf(Geo::kLogError, "%s failed : invalid data format", format.name);
        return nullptr;
    }
    if (header == HeaderResult::kWrongVersion)
        return nullptr;
    // A short stream and a failed allocation both leave object null and end in the shared failure
    // path below.
    Object* object = header == HeaderResult::kOk ? Geo::GeoNew<Object>(alignof(Object) < 8 ? 8 : alignof(Object)) : nullptr;
    // The header is validated before any block is read, so out-of-range counts are refused before
    // block memory is allocated.
    bool ok = object != nullptr && TakeFromStretch(stretch, object, format.headerSize) && validHeader(*object);
    const int stride = format.skipAfterEachBlock ? 2 : 1;
    for (int i = 0; ok && i < format.keptBlocks; ++i)
    {
        // For the system core the stride is 2, so i = 0 and i = 1 fill slots 0 and 2.
        ok = TakeBlock(stretch, object->m_Blocks[i * stride]);
        if (ok && format.skipAfterEachBlock)
            ok = SkipBlock(stretch);
    }
    if (ok && format.checkOk)
        ok = stream.IsOk();
    if (!ok)
    {
        Geo::GeoPrintf(Geo::kLogError, "%s failed : corrupt data", format.name);
        if (object != nullptr)
        {
            // The whole array is freed, including slots that were never reached, so a newly made
            // object must start with block pointers that can be freed.
            FreeBlocks(object->m_Blocks, static_cast<int>(sizeof(object->m_Blocks) / sizeof(DataBlock)));
            Geo::GeoDelete(object);
        }
        return nullptr;
    }
    return object;
}

template<class Object>
bool AnyHeader(const Object&) { return true; }

// Limits the header's numbers at both ends; zero is accepted. The counts are not compared with the
// block lengths.
bool ValidCoreHeader(const RadSystemCore& core)
{
    return core.m_OutputWidth >= 0 && core.m_OutputWidth <= kMaxOutputDimension && core.m_OutputHeight >= 0 &&
           core.m_OutputHeight <= kMaxOutputDimension && core.m_ClusterCount >= 0 && core.m_ClusterCount <= kMaxClusterCount;
}

bool ValidProbeSetHeader(const RadProbeSetCore& core)
{
    return core.m_ProbeCount >= 0 && core.m_ProbeCount <= kMaxProbeCount;
}

// Readers and writers share these entries, so a change to a version or header size affects both
// directions. This is the only format that does not query the stream's state at the end.
const ObjectFormat kMaterialDataFormat = {"ReadClusterAlbedoWorkspaceMaterialData", kMaterialDataVersion, 16, 2, false, false};
const ObjectFormat kInputWorkspaceFormat = {"ReadInputWorkspace", kInputWorkspaceVersion, 16, 4, false, true};
// After the 8 bytes of tag and version come 48 header bytes, then slot 0, a skipped block, slot 2
// and another skipped block.
const ObjectFormat kSystemCoreFormat = {"ReadRadSystemCore", kRadSystemCoreVersion, 48, 2, true, true};
const ObjectFormat kProbeSetCoreFormat = {"ReadRadProbeSetCore", kRadProbeSetCoreVersion, 192, 5, false, true};

bool WriteAll(Geo::IGeoStream& stream, const void* data, uint64_t size)
{
    return size == 0 || stream.Write(data, size, 1) == 1;
}

bool WriteBlock(Geo::IGeoStream& stream, const DataBlock& block)
{
    // A block without data is written with length 0 whatever m_Length says, so the descriptor
    // never promises bytes that do not follow.
    int32_t length = block.m_Data != nullptr && block.m_Length > 0 ? block.m_Length : 0;
    uint8_t descriptor[8];
    // The fields are copied one by one to offsets 0, 2 and 4, the order in which TakeDescriptor
    // reads them, so the layout does not depend on how DataBlock is arranged.
    memcpy(descriptor, &block.m_Type, 2);
    memcpy(descriptor + 2, &block.m_Flavour, 2);
    memcpy(descriptor + 4, &length, 4);
    return WriteAll(stream, descriptor, sizeof(descriptor)) && WriteAll(stream, block.m_Data, static_cast<uint64_t>(length));
}

bool WriteHeader(Geo::IGeoStream& stream, int32_t version, const void* header, uint32_t headerSize)
{
    uint32_t words[2] = {kDataFormatTag, static_cast<uint32_t>(version)};
    return WriteAll(stream, words, sizeof(words)) && WriteAll(stream, header, headerSize);
}

template<class Object>
bool WriteObject(Geo::IGeoStream& stream, const Object& object, const ObjectFormat& format)
{
    if (!WriteHeader(stream, format.version, &object, format.headerSize))
        return false;
    // Every slot is written, not just the kept ones, so slot 1 of a system core becomes the block
    // its reader skips after slot 0. A failed write leaves the earlier parts in the stream.
    const int count = static_cast<int>(sizeof(object.m_Blocks) / sizeof(DataBlock));
    for (int i = 0; i < count; ++i)
        if (!WriteBlock(stream, object.m_Blocks[i]))
            return false;
    return true;
}

// Starts the visibility memory block and is followed by one float per cluster. byteCount includes
// these 8 bytes, so 5 clusters give 28.
struct VisibilityHeader
{
    uint32_t byteCount;
    uint32_t clusterCount;
};
}  // namespace

ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(Geo::IGeoInputStream& stream, uint64_t available)
{
    return ReadObject<ClusterAlbedoWorkspaceMaterialData>(stream, available, kMaterialDataFormat, &AnyHeader<ClusterAlbedoWorkspaceMaterialData>);
}

InputWorkspace* ReadInputWorkspace(Geo::IGeoInputStream& stream, uint64_t available)
{
    return ReadObject<InputWorkspace>(stream, available, kInputWorkspaceFormat, &AnyHeader<InputWorkspace>);
}

RadSystemCore* ReadRadSystemCore(Geo::IGeoInputStream& stream, uint64_t available)
{
    return ReadObject<RadSystemCore>(stream, available, kSystemCoreFormat, &ValidCoreHeader);
}

RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoInputStream& stream, uint64_t available)
{
    return ReadObject<RadProbeSetCore>(stream, available, kProbeSetCoreFormat, &ValidProbeSetHeader);
}

void* ReadVisibilityData(Geo::IGeoInputStream& stream, uint64_t available)
{
    StreamStretch stretch{stream, stream.GetPosition(), available};
    uint8_t lengthBytes[4];
    int32_t length = 0;
    if (!TakeFromStretch(stretch, lengthBytes, sizeof(lengthBytes)))
        return nullptr;
    BoundedByteReader<false>(lengthBytes, lengthBytes + sizeof(lengthBytes)).Read(length);
    // The length must cover at least the header, because both header fields are read from the data
    // below.
    if (length < static_cast<int32_t>(sizeof(VisibilityHeader)) || static_cast<uint64_t>(length) > LeftInStretch(stretch))
        return nullptr;
    void* data = GEO_ALLOC(static_cast<size_t>(length), 16);
    if (data == nullptr)
        return nullptr;
    VisibilityHeader header;
    bool ok = TakeFromStretch(stretch, data, static_cast<uint64_t>(length)) && stream.IsOk();
    if (ok)
    {
        BoundedByteReader<false> fields(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
        fields.Read(header.byteCount);
        fields.Read(header.clusterCount);
        // Both header fields must agree with the stored length: for 28 bytes, byteCount is 28 and
        // 5 * 4 + 8 is 28. The sum is done in 64 bits, so a huge cluster count cannot wrap round
        // to a matching size.
        ok = header.byteCount == static_cast<uint32_t>(length) &&
             static_cast<uint64_t>(header.clusterCount) * 4u + sizeof(header) == static_cast<uint64_t>(length);
    }
    if (!ok)
    {
        GEO_FREE(data);
        return nullptr;
    }
    return data;
}

bool WriteClusterAlbedoWorkspaceMaterialData(Geo::IGeoStream& stream, const ClusterAlbedoWorkspaceMaterialData& object)
{
    return WriteObject(stream, object, kMaterialDataFormat);
}

bool WriteInputWorkspace(Geo::IGeoStream& stream, const InputWorkspace& object)
{
    return WriteObject(stream, object, kInputWorkspaceFormat);
}

bool WriteRadSystemCore(Geo::IGeoStream& stream, const RadSystemCore& object)
{
    return WriteObject(stream, object, kSystemCoreFormat);
}

bool WriteRadProbeSetCore(Geo::IGeoStream& stream, const RadProbeSetCore& object)
{
    return WriteObject(stream, object, kProbeSetCoreFormat);
}

bool WriteVisibilityData(Geo::IGeoStream& stream, const void* data)
{
    // The length comes from the data's own header. Null data gives 0 and writes just the length
    // word, which ReadVisibilityData answers with null.
    int32_t length = static_cast<int32_t>(GetVisibilityDataSize(data));
    return WriteAll(stream, &length, sizeof(length)) && WriteAll(stream, data, static_cast<uint64_t>(length));
}

void FreeDataBlock(DataBlock& block)
{
    GEO_FREE(block.m_Data);
    // Clearing the pointer and length leaves an empty block, so freeing it again does not release
    // the same memory twice.
    block.m_Data = nullptr;
    block.m_Length = 0;
    block.m_Type = 0;
}

// Replaces the block's content with a copy of the data. The old memory is released first, so data
// must not point into this same block.
bool FillDataBlock(DataBlock& block, uint16_t type, const void* data, int32_t length)
{
    FreeDataBlock(block);
    block.m_Type = type;
    block.m_Flavour = kFlavourSse;
    // No data still counts as success and leaves an empty block that carries its type and flavour.
    if (length <= 0)
        return true;
    block.m_Data = GEO_ALLOC(static_cast<size_t>(length), 16);
    if (block.m_Data == nullptr)
        return false;
    memcpy(block.m_Data, data, static_cast<size_t>(length));
    // Set only once the copy exists, so a failed allocation leaves length 0 beside the null
    // pointer.
    block.m_Length = length;
    return true;
}

template<class Object>
static void FreeObject(Object* object)
{
    if (object == nullptr)
        return;
    // The blocks go first, since their pointers are stored inside the object.
    FreeBlocks(object->m_Blocks, static_cast<int>(sizeof(object->m_Blocks) / sizeof(DataBlock)));
    Geo::GeoDelete(object);
}

void FreeClusterAlbedoWorkspaceMaterialData(ClusterAlbedoWorkspaceMaterialData* object) { FreeObject(object); }
void FreeInputWorkspace(InputWorkspace* object) { FreeObject(object); }
void FreeRadSystemCore(RadSystemCore* object) { FreeObject(object); }
void FreeRadProbeSetCore(RadProbeSetCore* object) { FreeObject(object); }
void FreeVisibilityData(void* data) { GEO_FREE(data); }

// Builds the same layout that ReadVisibilityData accepts. The caller owns the result and releases
// it with FreeVisibilityData; null means the allocation failed.
void* CreateVisibilityData(const float* visibility, uint32_t clusterCount)
{
    VisibilityHeader header = {static_cast<uint32_t>(sizeof(VisibilityHeader) + clusterCount * 4u), clusterCount};
    uint8_t* data = static_cast<uint8_t*>(GEO_ALLOC(header.byteCount, 16));
    if (data == nullptr)
        return nullptr;
    memcpy(data, &header, sizeof(header));
    // With no clusters the source is not touched, so visibility may then be null.
    if (clusterCount != 0)
        memcpy(data + sizeof(header), visibility, clusterCount * 4u);
    return data;
}

uint32_t GetVisibilityDataSize(const void* data)
{
    VisibilityHeader header = {0, 0};
    // The header is copied out of the untyped memory, and null data keeps the zeros, so callers
    // see a size of 0.
    if (data != nullptr)
        memcpy(&header, data, sizeof(header));
    return header.byteCount;
}

uint32_t GetVisibilityClusterCount(const void* data)
{
    VisibilityHeader header = {0, 0};
    if (data != nullptr)
        memcpy(&header, data, sizeof(header));
    return header.clusterCount;
}

// Points into the data itself, so the values last only until it is freed.
const float* GetVisibilityValues(const void* data)
{
    return data != nullptr ? reinterpret_cast<const float*>(static_cast<const uint8_t*>(data) + sizeof(VisibilityHeader)) : nullptr;
}

bool GetTextureSize(const RadSystemCore* core, int32_t level, int32_t* width, int32_t* height)
{
    // Levels above 30 are refused because shifting a 32-bit value by 32 or more is undefined;
    // width and height are then left unset. Each level halves the size: 256 by 64 at level 3 gives
    // 32 by 8, and a small side can reach 0.
    if (core == nullptr || level < 0 || level > 30)
        return false;
    *width = core->m_OutputWidth >> level;
    *height = core->m_OutputHeight >> level;
    return true;
}

// The count is derived from the records in block 0 rather than from a header field; the colour
// buffers are sized from it.
int32_t GetClusterCount(const InputWorkspace* workspace)
{
    return workspace != nullptr ? static_cast<int32_t>(BlockRecordCount<ClusterRecord>(workspace->m_Blocks[0])) : 0;
}

// The first block's flavour stands for the whole object. Null also gives kFlavourReference, so the
// result alone does not show that an object exists.
int32_t GetInputWorkspaceFlavour(const InputWorkspace* object) { return object != nullptr ? object->m_Blocks[0].m_Flavour : static_cast<int32_t>(kFlavourReference); }
int32_t GetRadSystemCoreFlavour(const RadSystemCore* object) { return object != nullptr ? object->m_Blocks[0].m_Flavour : static_cast<int32_t>(kFlavourReference); }
int32_t GetRadProbeSetCoreFlavour(const RadProbeSetCore* object) { return object != nullptr ? object->m_Blocks[0].m_Flavour : static_cast<int32_t>(kFlavourReference); }
}  // namespace Enlighten
