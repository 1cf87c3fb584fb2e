// libFuzzer target: the GI data readers. The first byte picks the reader, the rest is the file.
// Whatever the bytes, a reader either fails or yields an object whose blocks lie inside what it
// allocated; no allocation exceeds the input's size by more than an object's fixed part.
#include <cstring>
#include <vector>
#include "External/GIKit/EnlightenPrecompute.h"
#include "External/GIKit/GeoTextures.h"
#include "Runtime/GI/Enlighten/GIChartMap.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

namespace
{
// The values are part of the input format: the first byte modulo kReaderCount selects one, so with
// eight readers byte 13 gives 5, kRGBX. Reordering them changes what saved inputs exercise, and
// kReaderCount has to stay last to equal their number.
enum Reader : uint8_t
{
    kInputWorkspace,
    kSystemCore,
    kMaterialData,
    kProbeSetCore,
    kVisibility,
    kRGBX,
    kChartMap,
    kPositions,
    kReaderCount,
};

// Touches every byte of every kept block, so the sanitizer sees a block longer than its memory.
template<class Object>
void CheckBlocks(const Object* object)
{
    // A reader that refused its input returns null, which is a valid outcome with nothing to
    // check.
    if (object == nullptr)
        return;
    uint32_t sum = 0;
    for (const Enlighten::DataBlock& block : object->m_Blocks)
    {
        FUZZ_CHECK(block.m_Length >= 0);
        // An empty block has no pointer and a non-empty one has a pointer, so the loop below never
        // dereferences null.
        FUZZ_CHECK((block.m_Length == 0) == (block.m_Data == nullptr));
        for (int32_t i = 0; i < block.m_Length; ++i)
            sum += static_cast<const uint8_t*>(block.m_Data)[i];
    }
    (void)sum;
}

// Runs one reader over the bytes after the selector. Each case follows the same path: read, check
// the result against the input's size or its own limits, then release it. The kit's free functions
// are also called with the null of a failed read, so that path is exercised too.
void ReadOne(Reader reader, const uint8_t* data, size_t size)
{
    Geo::GeoMemoryStream stream(data, size);
    switch (reader)
    {
        case kInputWorkspace:
        {
            Enlighten::InputWorkspace* object = Enlighten::ReadInputWorkspace(stream, size);
            CheckBlocks(object);
            Enlighten::FreeInputWorkspace(object);
            break;
        }
        case kSystemCore:
        {
            Enlighten::RadSystemCore* object = Enlighten::ReadRadSystemCore(stream, size);
            CheckBlocks(object);
            if (object != nullptr)
                FUZZ_CHECK(object->m_OutputWidth <= Enlighten::kMaxOutputDimension && object->m_OutputHeight <= Enlighten::kMaxOutputDimension);
            Enlighten::FreeRadSystemCore(object);
            break;
        }
        case kMaterialData:
        {
            Enlighten::ClusterAlbedoWorkspaceMaterialData* object = Enlighten::ReadClusterAlbedoWorkspaceMaterialData(stream, size);
            CheckBlocks(object);
            Enlighten::FreeClusterAlbedoWorkspaceMaterialData(object);
            break;
        }
        case kProbeSetCore:
        {
            Enlighten::RadProbeSetCore* object = Enlighten::ReadRadProbeSetCore(stream, size);
            CheckBlocks(object);
            Enlighten::FreeRadProbeSetCore(object);
            break;
        }
        case kVisibility:
        {
            void* visibility = Enlighten::ReadVisibilityData(stream, size);
            // The stored size and 4 further bytes have to fit in the input: 20 bytes allow at most
            // 16 of visibility data.
            if (visibility != nullptr)
                FUZZ_CHECK(Enlighten::GetVisibilityDataSize(visibility) + 4 <= size);
            Enlighten::FreeVisibilityData(visibility);
            break;
        }
        case kRGBX:
        {
            Geo::GeoRGBXTexture texture;
            // Four bytes per texel plus 8 more, so a 2 by 2 texture needs 24. The cast comes first
            // because the product of two 32-bit sides can wrap.
            if (texture.Load(stream, size))
                FUZZ_CHECK(static_cast<uint64_t>(texture.GetWidth()) * texture.GetHeight() * 4 + 8 <= size);
            break;
        }
        case kChartMap:
        {
            // ReadGIChartMap fills an existing map, so it starts from an empty one that owns no
            // values.
            GIChartMap* map = CreateGIChartMap(0, 0);
            // A header with a zero side reads successfully yet gives no values, hence the null
            // test before the size check.
            if (ReadGIChartMap(*map, stream, size) && map->values != nullptr)
                FUZZ_CHECK(static_cast<uint64_t>(map->width) * map->height * 4 + 8 <= size);
            DestroyGIChartMap(map);
            break;
        }
        case kPositions:
        {
            ProbeSetPositions* positions = ProbeSetPositions::Create();
            // Each position takes 16 bytes after a 4-byte count, the layout WriteSeeds builds by
            // hand.
            if (positions->Read(stream, size))
                FUZZ_CHECK(positions->Positions().size() * 16 + 4 <= size);
            positions->Release();
            break;
        }
        // Not reached from LLVMFuzzerTestOneInput, whose modulo keeps the selector below
        // kReaderCount.
        default:
            break;
    }
}

void WriteSeed(const char* folder, const char* name, Reader reader, const Geo::GeoMemoryStream& stream)
{
    // Parentheses make one byte holding the selector; braces would make two elements.
    // LLVMFuzzerTestOneInput strips this byte again.
    std::vector<uint8_t> bytes(1, reader);
    bytes.insert(bytes.end(), stream.Data(), stream.Data() + stream.Size());
    fuzzsupport::WriteSeed(folder, name, bytes.data(), bytes.size());
}

// The files the data tool writes for a small system and probe set.
void WriteSeeds(const char* folder)
{
    Enlighten::ClusterRecord clusters[3] = {{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 0, 1}}};
    // The indices stay inside the description: 0, 1 and 3 are among the four texels of a 2 by 2
    // output, and 0, 1 and 2 among the three clusters.
    Enlighten::TexelFactor factors[3] = {{0, 0, 0.5f}, {1, 1, 0.5f}, {3, 2, 0.25f}};
    Enlighten::BounceFactor bounce[1] = {{0, 2, 0.1f}};
    Geo::GeoGuid material = {1, 2};
    Enlighten::SystemDescription description;
    description.guid = {7, 7};
    description.outputWidth = 2;
    description.outputHeight = 2;
    description.clusters = clusters;
    description.clusterCount = 3;
    description.texelFactors = factors;
    description.texelFactorCount = 3;
    description.bounceFactors = bounce;
    description.bounceFactorCount = 1;
    description.materials = &material;
    description.materialCount = 1;
    Enlighten::PrecomputedSystem system;
    // Ends the process before any seed is written, so a failed build cannot leave a partial set
    // behind.
    if (!Enlighten::BuildPrecomputedSystem(description, system))
        exit(1);
    Geo::GeoMemoryStream iws, rsc, caw, vis, rgb, ecm, rpc, pos;
    Enlighten::WriteInputWorkspace(iws, *system.inputWorkspace);
    Enlighten::WriteRadSystemCore(rsc, *system.systemCore);
    Enlighten::WriteClusterAlbedoWorkspaceMaterialData(caw, *system.materialData);
    Enlighten::WriteVisibilityData(vis, system.visibilityData);
    // Freed only now, because the four writes above read from the system's objects.
    Enlighten::FreePrecomputedSystem(system);
    Geo::GeoRGBXTexture texture;
    texture.Resize(2, 2);
    texture.Save(rgb);
    GIChartMap* map = CreateGIChartMap(1, 1);
    // CreateGIChartMap leaves the values uninitialised, so the single one is set before it is
    // written.
    map->values[0] = 3;
    WriteGIChartMap(*map, ecm);
    DestroyGIChartMap(map);
    // {7, 7} is the GUID given to the system above, so the probe refers to a system that exists in
    // the seeds.
    Enlighten::ProbeRecord record = {{7, 7}, 0, 1, 1.0f, {0, 1, 0}};
    Enlighten::RadProbeSetCore* probes = Enlighten::BuildProbeSetCore({9, 9}, 1, &record, 1);
    Enlighten::WriteRadProbeSetCore(rpc, *probes);
    Enlighten::FreeRadProbeSetCore(probes);
    // Written field by field: a 4-byte count and four floats make 20 bytes, exactly what the
    // kPositions check expects for one entry.
    const uint32_t count = 1;
    const float position[4] = {1, 2, 3, 1};
    pos.Write(&count, 4, 1);
    pos.Write(position, 4, 4);
    WriteSeed(folder, "iws", kInputWorkspace, iws);
    WriteSeed(folder, "rsc", kSystemCore, rsc);
    WriteSeed(folder, "caw", kMaterialData, caw);
    WriteSeed(folder, "rpc", kProbeSetCore, rpc);
    WriteSeed(folder, "vis", kVisibility, vis);
    WriteSeed(folder, "rgb", kRGBX, rgb);
    WriteSeed(folder, "ecm", kChartMap, ecm);
    WriteSeed(folder, "pos", kPositions, pos);
    // Eight bytes of header that claim 10 billion values with none behind them; ReadGIChartMap has
    // to refuse this before it allocates.
    const int32_t hugeChart[2] = {100000, 100000};
    Geo::GeoMemoryStream huge;
    huge.Write(hugeChart, 4, 2);
    WriteSeed(folder, "ecm-huge", kChartMap, huge);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An empty input has no selector byte; a single byte is accepted and gives its reader an empty
    // stream.
    if (size == 0)
        return 0;
    ReadOne(static_cast<Reader>(data[0] % kReaderCount), data + 1, size - 1);
    return 0;
}
