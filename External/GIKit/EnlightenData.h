#pragma once
// The kit's precomputed data objects, their stream form and the buffers made from them.
//
// Stream form of an object: uint32 tag kDataFormatTag, int32 version, the object's fixed header
// in one read, then its data blocks, each a descriptor (uint16 type, uint16 flavour, int32
// length) and length bytes. The visibility data is an int32 length and that many bytes. All
// values little-endian. Readers check every count against what the stream still holds, so a
// hostile file fails with the reader's message instead of sizing an allocation.
//
// Block contents, one record layout per block type (all little-endian, packed):
//   InputWorkspace       0 clusters        {float position[3], float normal[3]} per cluster
//                        1 cluster texels  {uint32 albedo texel index} per cluster (level-1 texture)
//                        2 cluster areas   {float} per cluster
//                        3 debug points    {float position[3], float normal[3]}
//   RadSystemCore        0 texel factors   {uint32 texel, uint32 cluster, float factor}
//                        2 bounce factors  {uint32 cluster, uint32 from cluster, float factor}
//                        (blocks 1 and 3 are kept in the stream only)
//   ClusterAlbedoWorkspaceMaterialData
//                        0 cluster material {uint32 material index} per cluster
//                        1 material guids   {GeoGuid} per material
//   RadProbeSetCore      0 probe records   {GeoGuid system, uint32 probe, uint32 cluster, float weight, float direction[3]}
//                        1 to 4 reserved
//   Visibility data      uint32 byte count of the whole data, uint32 cluster count, float per cluster
#include <cstdint>
#include "External/GIKit/GeoBase.h"
#include "External/GIKit/GeoStream.h"

namespace Enlighten
{
using Geo::GeoGuid;

const uint32_t kDataFormatTag = 0xAD105174u;
const int32_t kMaterialDataVersion = 12;
const int32_t kInputWorkspaceVersion = 17;
const int32_t kRadSystemCoreVersion = 37;
const int32_t kRadProbeSetCoreVersion = 40;

enum DataFlavour : uint16_t
{
    kFlavourReference = 0,
    kFlavourSse = 1,
    kFlavourNeo = 5,
};

enum BlockType : uint16_t
{
    kBlockClusters = 1,
    kBlockClusterTexels = 2,
    kBlockClusterAreas = 3,
    kBlockDebugPoints = 4,
    kBlockTexelFactors = 5,
    kBlockCoreReference = 6,
    kBlockBounceFactors = 7,
    kBlockCoreExtra = 8,
    kBlockClusterMaterials = 9,
    kBlockMaterialGuids = 10,
    kBlockProbeRecords = 11,
    kBlockProbeReserved = 12,
};

struct DataBlock
{
    void* m_Data = nullptr;  // null when the length is not above 0
    int32_t m_Length = 0;
    uint16_t m_Type = 0;
    uint16_t m_Flavour = 0;
};
static_assert(sizeof(DataBlock) == 16, "a block record is 16 bytes");

struct ClusterRecord
{
    float position[3];
    float normal[3];
};
struct TexelFactor
{
    uint32_t texel;
    uint32_t cluster;
    float factor;
};
struct BounceFactor
{
    uint32_t cluster;
    uint32_t fromCluster;
    float factor;
};
struct ProbeRecord
{
    GeoGuid system;
    uint32_t probe;
    uint32_t cluster;
    float weight;
    float direction[3];  // unit vector from the probe towards the cluster
};
static_assert(sizeof(ProbeRecord) == 40, "probe records have no padding");

struct ClusterAlbedoWorkspaceMaterialData
{
    GeoGuid m_SystemId = GeoGuid::Invalid;
    DataBlock m_Blocks[2];
};
static_assert(sizeof(ClusterAlbedoWorkspaceMaterialData) == 48, "header and two blocks");

struct InputWorkspace
{
    GeoGuid m_SystemId = GeoGuid::Invalid;
    DataBlock m_Blocks[4];
};
static_assert(sizeof(InputWorkspace) == 80, "header and four blocks");

struct RadSystemCore
{
    GeoGuid m_SystemId = GeoGuid::Invalid;
    int32_t m_OutputWidth = 0;
    int32_t m_OutputHeight = 0;
    int32_t m_ClusterCount = 0;
    // Not 0: after each solve the clusters also gather the light other systems' clusters send
    // towards them (the kit's form factor of two facing clusters).
    int32_t m_GathersOtherSystems = 0;
    int32_t m_Reserved[4] = {};
    DataBlock m_Blocks[4];
};
static_assert(sizeof(RadSystemCore) == 112, "48-byte header and four blocks");

struct alignas(16) RadProbeSetCore
{
    GeoGuid m_ProbeSetId = GeoGuid::Invalid;
    int32_t m_ProbeCount = 0;
    int32_t m_Reserved[43] = {};
    DataBlock m_Blocks[5];
};
static_assert(sizeof(RadProbeSetCore) == 272, "192-byte header and five blocks");

// Readers: the object in kit memory, or null with the reader's message logged at severity 16
// ("<reader> failed : invalid data format" for a wrong tag, "... : corrupt data" for a failed or
// short read or a length beyond the stream). A wrong version answers null without a message.
// available: the bytes the stream holds from its position (a file's size); no length read from
// the stream is believed beyond it, so no allocation exceeds it.
const uint64_t kUnknownStreamSize = ~0ull;
ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(Geo::IGeoInputStream& stream, uint64_t available = kUnknownStreamSize);
InputWorkspace* ReadInputWorkspace(Geo::IGeoInputStream& stream, uint64_t available = kUnknownStreamSize);
RadSystemCore* ReadRadSystemCore(Geo::IGeoInputStream& stream, uint64_t available = kUnknownStreamSize);
RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoInputStream& stream, uint64_t available = kUnknownStreamSize);
// The visibility bytes (alignment 16), or null without a message.
void* ReadVisibilityData(Geo::IGeoInputStream& stream, uint64_t available = kUnknownStreamSize);
// Limits of header values; larger ones are corrupt data.
const int32_t kMaxOutputDimension = 8192;
const int32_t kMaxClusterCount = 1 << 24;
const int32_t kMaxProbeCount = 1 << 20;

// Writers: true when every byte was written.
bool WriteClusterAlbedoWorkspaceMaterialData(Geo::IGeoStream& stream, const ClusterAlbedoWorkspaceMaterialData& object);
bool WriteInputWorkspace(Geo::IGeoStream& stream, const InputWorkspace& object);
bool WriteRadSystemCore(Geo::IGeoStream& stream, const RadSystemCore& object);
bool WriteRadProbeSetCore(Geo::IGeoStream& stream, const RadProbeSetCore& object);
bool WriteVisibilityData(Geo::IGeoStream& stream, const void* data);

// Freeing: the blocks, then the object. Null does nothing.
void FreeClusterAlbedoWorkspaceMaterialData(ClusterAlbedoWorkspaceMaterialData* object);
void FreeInputWorkspace(InputWorkspace* object);
void FreeRadSystemCore(RadSystemCore* object);
void FreeRadProbeSetCore(RadProbeSetCore* object);
void FreeVisibilityData(void* data);
// Frees a block's data and clears its start, length and type.
void FreeDataBlock(DataBlock& block);
// Copies bytes into a new block of kit memory; false when the allocation fails.
bool FillDataBlock(DataBlock& block, uint16_t type, const void* data, int32_t length);

// Record views of blocks: the record count, 0 when the block's length is not a whole number of
// records.
template<class Record>
inline uint32_t BlockRecordCount(const DataBlock& block)
{
    if (block.m_Length <= 0 || block.m_Length % static_cast<int32_t>(sizeof(Record)) != 0)
        return 0;
    return static_cast<uint32_t>(block.m_Length / static_cast<int32_t>(sizeof(Record)));
}
template<class Record>
inline const Record* BlockRecords(const DataBlock& block) { return static_cast<const Record*>(block.m_Data); }

// Visibility data made from per-cluster values (kit memory), and its reading side.
void* CreateVisibilityData(const float* visibility, uint32_t clusterCount);
uint32_t GetVisibilityDataSize(const void* data);
uint32_t GetVisibilityClusterCount(const void* data);
const float* GetVisibilityValues(const void* data);

// The output size of a core shifted right by level; false (nothing written) for a null core.
bool GetTextureSize(const RadSystemCore* core, int32_t level, int32_t* width, int32_t* height);
int32_t GetClusterCount(const InputWorkspace* workspace);
// Flavour of the object's first data block; kFlavourReference for a null object.
int32_t GetInputWorkspaceFlavour(const InputWorkspace* object);
int32_t GetRadSystemCoreFlavour(const RadSystemCore* object);
int32_t GetRadProbeSetCoreFlavour(const RadProbeSetCore* object);

// Per-cluster colour buffers: albedo (reflectance) and emission, three floats per cluster.
struct ColourBuffer
{
    uint32_t clusterCount;
    uint32_t kind;  // kAlbedoBufferKind or kEmissiveBufferKind
    // then three floats per cluster
};
inline float* ColourValues(ColourBuffer* buffer) { return reinterpret_cast<float*>(buffer + 1); }
inline const float* ColourValues(const ColourBuffer* buffer) { return reinterpret_cast<const float*>(buffer + 1); }
typedef ColourBuffer AlbedoBuffer;
typedef ColourBuffer EmissiveBuffer;
const uint32_t kAlbedoBufferKind = 0x41424C44u;
const uint32_t kEmissiveBufferKind = 0x454D5356u;

// Size of the block the matching Create call formats; 0 for a null or empty input.
uint32_t CalcAlbedoBufferSize(const InputWorkspace* workspace);
uint32_t CalcEmissiveBufferSize(const InputWorkspace* workspace);
AlbedoBuffer* CreateAlbedoBuffer(const InputWorkspace* workspace, void* block);
EmissiveBuffer* CreateEmissiveBuffer(const InputWorkspace* workspace, void* block);

// The materials' emission that scripts may change at run time: one colour per material.
struct DynamicMaterialWorkspace
{
    uint32_t clusterCount;
    uint32_t materialCount;
    const ClusterAlbedoWorkspaceMaterialData* materialData;  // not owned
    // then per material: float colour[3], uint32 dynamic flag
};
uint32_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* materialData);
DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* materialData, void* block);
uint32_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* materialData);
// Marks the material dynamic; false when the workspace has no such material.
bool InitialiseMaterialEmissiveAsDynamic(DynamicMaterialWorkspace* workspace, const GeoGuid& material);
bool SetMaterialEmissiveColour(DynamicMaterialWorkspace* workspace, const GeoGuid& material, const float colour[3]);

// Albedo from an 8-bit RGBA texture of the system's level-1 size (each cluster reads its texel;
// colour bytes / 255); emission from a half-float RGBA texture, plus the dynamic materials'
// colours when a workspace is given. False when a size does not match.
bool InitialiseAlbedoBufferFromTexture(const InputWorkspace* workspace, const uint8_t* texels, int32_t width, int32_t height, AlbedoBuffer* buffer);
bool InitialiseEmissiveBufferFromTexture(const InputWorkspace* workspace, const uint16_t* texels, int32_t width, int32_t height, EmissiveBuffer* buffer);
bool UpdateAlbedoBuffer(const InputWorkspace* workspace, const uint8_t* texels, int32_t width, int32_t height, AlbedoBuffer* buffer);
bool UpdateEmissiveBuffer(const InputWorkspace* workspace, const DynamicMaterialWorkspace* materials, const uint16_t* texels, int32_t width, int32_t height, EmissiveBuffer* buffer);
}  // namespace Enlighten
