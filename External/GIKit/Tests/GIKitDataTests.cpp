// The kit's data objects in their stream form, the memory stream, RGBX textures, the half
// converter against numpy and the output encoders.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>
#include "External/GIKit/EnlightenData.h"
#include "External/GIKit/EnlightenOutput.h"
#include "External/GIKit/GeoTextures.h"

using namespace Enlighten;

namespace
{
// Global because the log handler is a plain function without a context argument. KitLog empties
// it, so only one KitLog should be alive at a time.
std::vector<std::string> g_Messages;
void CollectMessage(uint32_t, const char* text) { g_Messages.push_back(text); }

// Collects the kit's error messages for as long as it lives. Construct it before the call under
// test: messages from an earlier KitLog are dropped, and the destructor unhooks the handler even
// when an assertion leaves the test early.
struct KitLog
{
    KitLog()
    {
        g_Messages.clear();
        Geo::AddLogHandler(&CollectMessage, Geo::kLogError);
    }
    ~KitLog() { Geo::RemoveLogHandler(&CollectMessage); }
    bool Contains(const std::string& text) const
    {
        for (const std::string& m : g_Messages)
            if (m.find(text) != std::string::npos)
                return true;
        return false;
    }
};

// Two clusters on texels 0 and 1, with blocks of 48, 8, 0 and 24 bytes. The size and offset
// arithmetic in the tests below depends on exactly this content. The caller releases it with
// FreeInputWorkspace.
InputWorkspace* MakeWorkspace()
{
    InputWorkspace* workspace = Geo::GeoNew<InputWorkspace>(16);
    workspace->m_SystemId = {0x1122, 0x3344};
    ClusterRecord clusters[2] = {{{1, 2, 3}, {0, 1, 0}}, {{4, 5, 6}, {1, 0, 0}}};
    uint32_t texels[2] = {0, 1};
    FillDataBlock(workspace->m_Blocks[0], kBlockClusters, clusters, sizeof(clusters));
    FillDataBlock(workspace->m_Blocks[1], kBlockClusterTexels, texels, sizeof(texels));
    // Block 2 stays empty: a block of length 0.
    float point[6] = {1, 1, 1, 0, 0, 1};
    FillDataBlock(workspace->m_Blocks[3], kBlockDebugPoints, point, sizeof(point));
    return workspace;
}

// Records the largest block asked of the kit allocator while installed.
class LargestAllocation final : public Geo::IGeoMemoryAllocator
{
public:
    // Installed for the lifetime of the object, so its scope decides which allocations are
    // measured.
    LargestAllocation() { Geo::SetMemoryAllocator(this); }
    ~LargestAllocation() { Geo::SetMemoryAllocator(nullptr); }
    void* Allocate(size_t size, size_t alignment, const char* file, int line, const char* tag) override
    {
        // Noted before the request is forwarded, so a request that fails counts as well.
        largest = size > largest ? size : largest;
        return m_System.Allocate(size, alignment, file, line, tag);
    }
    void Free(void* block, const char* file, int line, const char* tag) override { m_System.Free(block, file, line, tag); }
    size_t largest = 0;

private:
    Geo::AnsiAllocator m_System;
};

// Copies the whole content from the start, wherever the stream's position stands.
std::vector<uint8_t> Bytes(const Geo::GeoMemoryStream& stream) { return {stream.Data(), stream.Data() + stream.Size()}; }

// Overwrites four bytes in the machine's own byte order; offset + 4 must lie within the vector.
void PutInt32(std::vector<uint8_t>& bytes, size_t offset, int32_t value) { memcpy(bytes.data() + offset, &value, 4); }
}  // namespace

// The total is 8 + 16 + 32 + 80 = 136 bytes. The size given to the reader is the whole stream, and
// the final position check proves that it consumed every byte, the empty block's descriptor
// included.
TEST(GIKitData, InputWorkspaceRoundTripsWithItsEmptyBlock)
{
    InputWorkspace* written = MakeWorkspace();
    Geo::GeoMemoryStream out;
    ASSERT_TRUE(WriteInputWorkspace(out, *written));
    // tag, version, 16-byte header, then four descriptors with 48 + 8 + 0 + 24 bytes.
    EXPECT_EQ(out.Size(), 8u + 16u + 4u * 8u + 48u + 8u + 24u);
    Geo::GeoMemoryStream in(out.Data(), out.Size());
    InputWorkspace* read = ReadInputWorkspace(in, out.Size());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->m_SystemId, written->m_SystemId);
    EXPECT_EQ(GetClusterCount(read), 2);
    // A block of length 0 comes back as a null pointer, not as an empty allocation.
    EXPECT_EQ(read->m_Blocks[2].m_Data, nullptr);
    EXPECT_EQ(read->m_Blocks[2].m_Length, 0);
    EXPECT_EQ(memcmp(read->m_Blocks[3].m_Data, written->m_Blocks[3].m_Data, 24), 0);
    EXPECT_EQ(in.GetPosition(), out.Size());
    FreeInputWorkspace(read);
    FreeInputWorkspace(written);
}

// All four blocks are filled before writing, yet blocks 1 and 3 must read back as null. The
// position still has to reach the end, so that whatever follows the core in a stream would be read
// from the right place.
TEST(GIKitData, SystemCoreKeepsTheFirstAndThirdStreamBlocks)
{
    RadSystemCore* core = Geo::GeoNew<RadSystemCore>(16);
    core->m_OutputWidth = 4;
    core->m_OutputHeight = 2;
    core->m_ClusterCount = 1;
    TexelFactor factor = {0, 0, 0.5f};
    uint8_t reference[5] = {9, 9, 9, 9, 9};
    BounceFactor bounce = {0, 0, 0.25f};
    FillDataBlock(core->m_Blocks[0], kBlockTexelFactors, &factor, sizeof(factor));
    FillDataBlock(core->m_Blocks[1], kBlockCoreReference, reference, sizeof(reference));
    FillDataBlock(core->m_Blocks[2], kBlockBounceFactors, &bounce, sizeof(bounce));
    FillDataBlock(core->m_Blocks[3], kBlockCoreExtra, reference, 3);
    Geo::GeoMemoryStream out;
    ASSERT_TRUE(WriteRadSystemCore(out, *core));
    Geo::GeoMemoryStream in(out.Data(), out.Size());
    RadSystemCore* read = ReadRadSystemCore(in, out.Size());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->m_Blocks[0].m_Length, static_cast<int32_t>(sizeof(factor)));
    EXPECT_EQ(read->m_Blocks[1].m_Data, nullptr);
    EXPECT_EQ(read->m_Blocks[2].m_Length, static_cast<int32_t>(sizeof(bounce)));
    EXPECT_EQ(read->m_Blocks[3].m_Data, nullptr);
    EXPECT_EQ(in.GetPosition(), out.Size());
    int32_t width = 0, height = 0;
    // Level 1 halves the 4 x 2 output once, to 2 x 1. A null core is refused instead of being
    // read.
    ASSERT_TRUE(GetTextureSize(read, 1, &width, &height));
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 1);
    EXPECT_FALSE(GetTextureSize(nullptr, 1, &width, &height));
    FreeRadSystemCore(read);
    FreeRadSystemCore(core);
}

// Each case damages one thing in a copy of a good stream and expects a null result. The reader
// must also say why, except for a wrong version, which has to fail silently.
TEST(GIKitData, BadStreamsFailWithTheReadersMessages)
{
    InputWorkspace* workspace = MakeWorkspace();
    Geo::GeoMemoryStream out;
    ASSERT_TRUE(WriteInputWorkspace(out, *workspace));
    FreeInputWorkspace(workspace);
    const std::vector<uint8_t> good = Bytes(out);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;  // null: no message
    };
    std::vector<Case> cases;
    std::vector<uint8_t> wrongTag = good;
    // Flipping every bit of the byte makes it differ whatever the tag is.
    wrongTag[0] ^= 0xff;
    cases.push_back({"wrong tag", wrongTag, "ReadInputWorkspace failed : invalid data format"});
    std::vector<uint8_t> wrongVersion = good;
    // The version is the second int32, straight after the four tag bytes.
    PutInt32(wrongVersion, 4, 18);
    cases.push_back({"wrong version", wrongVersion, nullptr});
    // The cuts fall inside the tag (3), the 16-byte header (20), the first block descriptor (30)
    // and just before the last payload byte (135 of 136).
    for (size_t cut : {size_t(3), size_t(20), size_t(30), good.size() - 1})
        cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + cut), "ReadInputWorkspace failed : corrupt data"});
    std::vector<uint8_t> negative = good;
    // The first descriptor starts at 8 + 16 = 24, and its length is the second int32, at 28.
    PutInt32(negative, 24 + 4, -8);
    cases.push_back({"negative length", negative, "ReadInputWorkspace failed : corrupt data"});
    std::vector<uint8_t> huge = good;
    // The largest int32 is a valid positive length, so only a comparison with the bytes left can
    // refuse it. The allocation check below shows whether that happens before memory is asked for.
    PutInt32(huge, 24 + 4, 0x7fffffff);
    cases.push_back({"length beyond the stream", huge, "ReadInputWorkspace failed : corrupt data"});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitLog log;
        // Declared before the stream, so it stays installed until the stream has been destroyed.
        LargestAllocation allocations;
        Geo::GeoMemoryStream in(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(ReadInputWorkspace(in, c.bytes.size()), nullptr);
        // Nothing larger than the object itself or the bytes there are.
        EXPECT_LE(allocations.largest, std::max(sizeof(InputWorkspace), c.bytes.size()));
        if (c.message != nullptr)
            EXPECT_TRUE(log.Contains(c.message));
        else
            EXPECT_TRUE(g_Messages.empty());
    }
}

TEST(GIKitData, MaterialDataAndVisibilityRoundTripAndRefuseBadLengths)
{
    ClusterAlbedoWorkspaceMaterialData* material = Geo::GeoNew<ClusterAlbedoWorkspaceMaterialData>(8);
    uint32_t indices[2] = {0, 0};
    Geo::GeoGuid guid = {7, 8};
    FillDataBlock(material->m_Blocks[0], kBlockClusterMaterials, indices, sizeof(indices));
    FillDataBlock(material->m_Blocks[1], kBlockMaterialGuids, &guid, sizeof(guid));
    Geo::GeoMemoryStream out;
    ASSERT_TRUE(WriteClusterAlbedoWorkspaceMaterialData(out, *material));
    Geo::GeoMemoryStream in(out.Data(), out.Size());
    ClusterAlbedoWorkspaceMaterialData* read = ReadClusterAlbedoWorkspaceMaterialData(in, out.Size());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(CalcMaterialGuidsLookupWorkspaceSize(read), 16u);
    FreeClusterAlbedoWorkspaceMaterialData(read);
    FreeClusterAlbedoWorkspaceMaterialData(material);

    float values[3] = {1.0f, 0.5f, 0.0f};
    void* visibility = CreateVisibilityData(values, 3);
    Geo::GeoMemoryStream visibilityOut;
    ASSERT_TRUE(WriteVisibilityData(visibilityOut, visibility));
    std::vector<uint8_t> bytes = Bytes(visibilityOut);
    Geo::GeoMemoryStream visibilityIn(bytes.data(), bytes.size());
    void* readVisibility = ReadVisibilityData(visibilityIn, bytes.size());
    ASSERT_NE(readVisibility, nullptr);
    EXPECT_EQ(GetVisibilityClusterCount(readVisibility), 3u);
    EXPECT_EQ(GetVisibilityValues(readVisibility)[1], 0.5f);
    FreeVisibilityData(readVisibility);
    FreeVisibilityData(visibility);
    // The visibility data begins with its length. Zero is refused here, unlike in a workspace
    // block, where an empty block is valid; 1 << 30 is positive but far beyond the bytes supplied.
    for (int32_t length : {-1, 0, 1 << 30})
    {
        std::vector<uint8_t> bad = bytes;
        PutInt32(bad, 0, length);
        Geo::GeoMemoryStream badIn(bad.data(), bad.size());
        EXPECT_EQ(ReadVisibilityData(badIn, bad.size()), nullptr) << length;
    }
}

// The good stream is 16 bytes: two int32 sizes and two texels. The bad sizes fail for different
// reasons: a negative width, dimensions above kMaxDimension, and 3 x 1, which needs 12 bytes of
// texels where 8 remain.
TEST(GIKitData, RGBXTextureRefusesSizesItCannotHold)
{
    Geo::GeoRGBXTexture texture;
    ASSERT_TRUE(texture.Resize(2, 1));
    texture.GetPixels()[1] = 0xaabbccdd;
    Geo::GeoMemoryStream out;
    ASSERT_TRUE(texture.Save(out));
    std::vector<uint8_t> bytes = Bytes(out);
    Geo::GeoRGBXTexture read;
    Geo::GeoMemoryStream in(bytes.data(), bytes.size());
    ASSERT_TRUE(read.Load(in));
    EXPECT_EQ(read.GetPixels()[1], 0xaabbccddu);
    struct Case
    {
        int32_t width, height;
    } cases[] = {{-1, 1}, {100000, 100000}, {3, 1}};
    // The same texture is reused on purpose: it still holds the good texels when the first bad
    // load runs, so the null check proves that a failed load drops the old content.
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bad = bytes;
        PutInt32(bad, 0, c.width);
        PutInt32(bad, 4, c.height);
        Geo::GeoMemoryStream badIn(bad.data(), bad.size());
        EXPECT_FALSE(read.Load(badIn)) << c.width << " x " << c.height;
        EXPECT_EQ(read.GetPixels(), nullptr);
    }
}

// A material whose emission a script set is dynamic: its colour replaces the emission the Meta
// pass drew for its clusters, black included, and clusters of other materials keep theirs.
TEST(GIKitData, DynamicEmissionReplacesTheDrawnEmission)
{
    InputWorkspace* workspace = MakeWorkspace();   // cluster 0 on texel 0, cluster 1 on texel 1
    ClusterAlbedoWorkspaceMaterialData* material = Geo::GeoNew<ClusterAlbedoWorkspaceMaterialData>(8);
    uint32_t indices[2] = {0, 1};
    Geo::GeoGuid guids[2] = {{7, 8}, {9, 10}};
    FillDataBlock(material->m_Blocks[0], kBlockClusterMaterials, indices, sizeof(indices));
    FillDataBlock(material->m_Blocks[1], kBlockMaterialGuids, guids, sizeof(guids));
    // The dynamic materials and the emissive buffer live in these vectors, so the vectors must
    // outlast both objects, and only the workspace and the material data are freed at the end.
    std::vector<uint8_t> materialsBlock(CalcDynamicMaterialWorkspaceSize(material));
    DynamicMaterialWorkspace* materials = CreateDynamicMaterialWorkspace(material, materialsBlock.data());
    std::vector<uint8_t> emissiveBlock(CalcEmissiveBufferSize(workspace));
    EmissiveBuffer* emissive = CreateEmissiveBuffer(workspace, emissiveBlock.data());
    ASSERT_NE(materials, nullptr);
    ASSERT_NE(emissive, nullptr);
    // Drawn emission: 1.5 on texel 0, 0.5 on texel 1 (four halves a texel).
    const uint16_t drawn[8] = {Geo::FloatToHalf(1.5f), Geo::FloatToHalf(1.5f), Geo::FloatToHalf(1.5f), 0,
                               Geo::FloatToHalf(0.5f), Geo::FloatToHalf(0.5f), Geo::FloatToHalf(0.5f), 0};

    struct Case
    {
        const char* name;
        bool dynamic;
        float colour;
        float first;
    };
    // The order counts, because all cases share one materials workspace and nothing makes a
    // material static again: the case that is not dynamic has to come first. Black shows that a
    // zero colour is not taken for an unset one, 0.25 that the brighter of the two is not kept,
    // and 4 that they are not summed, which would give 5.5.
    const Case cases[] = {
        {"not dynamic", false, 0.0f, 1.5f},
        {"dynamic black", true, 0.0f, 0.0f},
        {"dynamic dimmer", true, 0.25f, 0.25f},
        {"dynamic brighter", true, 4.0f, 4.0f},
    };
    for (const Case& c : cases)
    {
        if (c.dynamic)
        {
            const float colour[3] = {c.colour, c.colour, c.colour};
            // Runs once per dynamic case, so marking a material that is already dynamic has to
            // succeed as well.
            ASSERT_TRUE(InitialiseMaterialEmissiveAsDynamic(materials, guids[0])) << c.name;
            ASSERT_TRUE(SetMaterialEmissiveColour(materials, guids[0], colour)) << c.name;
        }
        ASSERT_TRUE(UpdateEmissiveBuffer(workspace, materials, drawn, 2, 1, emissive)) << c.name;
        const float* values = ColourValues(emissive);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ(values[k], c.first) << c.name << " channel " << k;
            // Cluster 1 belongs to the second material and must keep the 0.5 drawn on its texel in
            // every case.
            EXPECT_EQ(values[3 + k], 0.5f) << c.name << " channel " << k;
        }
    }
    FreeClusterAlbedoWorkspaceMaterialData(material);
    FreeInputWorkspace(workspace);
}

// Ties are left out because numpy rounds them to even while the converter rounds them up; the next
// test covers them. A missing reference file fails the test instead of skipping it.
TEST(GIKitHalf, FloatToHalfMatchesNumpyAwayFromTies)
{
    const char* path = getenv("TOVAN_GIKIT_HALF_REFERENCE");
    ASSERT_NE(path, nullptr) << "TOVAN_GIKIT_HALF_REFERENCE is not set";
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file.good()) << path;
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A record is 8 bytes: the float's bits in four, the expected half in two, and two that are
    // not looked at. The minimum of 10000 records keeps an empty or cut file from passing.
    ASSERT_EQ(bytes.size() % 8, 0u);
    ASSERT_GE(bytes.size() / 8, 10000u);
    size_t mismatches = 0;
    for (size_t offset = 0; offset < bytes.size(); offset += 8)
    {
        uint32_t floatBits;
        uint16_t expected;
        memcpy(&floatBits, bytes.data() + offset, 4);
        memcpy(&expected, bytes.data() + offset + 4, 2);
        float value;
        memcpy(&value, &floatBits, 4);
        uint16_t half = Geo::FloatToHalf(value);
        // Every mismatch is counted for the final check, but only the first five are printed.
        if (half != expected && mismatches++ < 5)
            ADD_FAILURE() << std::hex << "float 0x" << floatBits << ": 0x" << half << " instead of 0x" << expected;
        // Every half converts back exactly, so the round trip through float is the identity.
        EXPECT_EQ(Geo::FloatToHalf(Geo::HalfToFloat(expected)), expected);
    }
    EXPECT_EQ(mismatches, 0u);
}

// At 1 the halves are 2^-10 apart, so 1 + 2^-11 is a tie: rounding to even would give 0x3c00,
// rounding up gives 0x3c01. The negative twin gives 0xbc01, so up means away from zero. 65520 lies
// midway between 65504, the largest finite half, and 65536, and so becomes infinity. NaN loses its
// payload but keeps its sign.
TEST(GIKitHalf, TiesRoundUpAndNaNBecomesInfinity)
{
    struct Case
    {
        float value;
        uint16_t half;
    } cases[] = {
        {1.0f + ldexpf(1.0f, -11), 0x3c01},    // halfway between 1 and the next half: up, not to even
        {-(1.0f + ldexpf(1.0f, -11)), 0xbc01},
        {ldexpf(1.0f, -25), 0x0001},           // half the smallest subnormal
        {ldexpf(1.0f, -26), 0x0000},           // below it
        {65520.0f, 0x7c00},
        {NAN, 0x7c00},
        {-NAN, 0xfc00},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Geo::FloatToHalf(c.value), c.half) << c.value;
    // The other direction keeps NaN, so a NaN half does not survive a round trip through float: it
    // returns as infinity.
    EXPECT_TRUE(std::isnan(Geo::HalfToFloat(0x7e00)));
    EXPECT_EQ(Geo::HalfToFloat(0x0001), ldexpf(1.0f, -24));
}

TEST(GIKitOutput, EncodersRoundTripWithinTheirSteps)
{
    const float values[][3] = {{0.5f, 0.25f, 0.125f}, {100.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {3.0f, 7.5f, 0.01f}};
    for (const auto& v : values)
    {
        float rgb[3];
        DecodeRGB9E5(EncodeRGB9E5(v[0], v[1], v[2]), rgb);
        float largest = fmaxf(v[0], fmaxf(v[1], v[2]));
        // RGB9E5 shares one exponent among channels of 9 bits, so the largest channel sets the
        // error of all three. For 100 the step is 2^(6 + 1 - 9) = 0.25, for 7.5 it is 2^-6, which
        // is more than the 0.01 beside it. Black is handled apart because log2 of 0 is minus
        // infinity, and it must decode exactly.
        float step = largest > 0.0f ? ldexpf(1.0f, static_cast<int>(floorf(log2f(largest))) + 1 - 9) : 0.0f;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(rgb[k], v[k], step);
        DecodeRGBM(EncodeRGBM(v[0], v[1], v[2]), rgb);
        // RGBM cannot go beyond kRGBMRange, so brighter channels are expected to come back clipped
        // to it. The tolerance is one 255th of that range.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(rgb[k], fminf(v[k], kRGBMRange), kRGBMRange / 255.0f);
    }
}

namespace
{
// Delivers every byte but reports a failed read afterwards, as a stream whose file read failed
// late would.
class FailedAfterReading final : public Geo::IGeoInputStream
{
public:
    FailedAfterReading(const void* data, uint64_t size) : m_Stream(data, size) {}
    uint64_t Read(void* destination, uint64_t elementSize, uint64_t elementCount) override { return m_Stream.Read(destination, elementSize, elementCount); }
    uint64_t GetPosition() const override { return m_Stream.GetPosition(); }
    bool SetPosition(uint64_t position) override { return m_Stream.SetPosition(position); }
    bool IsEof() const override { return m_Stream.IsEof(); }
    // False from the first call on, although every read succeeds; only a reader that asks for the
    // stream's state can notice.
    bool IsOk() const override { return false; }

private:
    Geo::GeoMemoryStream m_Stream;
};
}  // namespace

// Pins down a difference between the two readers. The workspace reader turns a bad stream state
// into the same message as truncated data, while the material reader still returns its object.
// Callers of the latter cannot take a non-null result as proof that the stream was healthy.
TEST(GIKitData, AFailedStreamFailsTheInputWorkspaceButNotTheMaterialData)
{
    InputWorkspace* workspace = MakeWorkspace();
    Geo::GeoMemoryStream workspaceOut;
    ASSERT_TRUE(WriteInputWorkspace(workspaceOut, *workspace));
    FreeInputWorkspace(workspace);
    // No block is filled in, so the stream carries only empty blocks and the result depends on the
    // stream's state alone.
    ClusterAlbedoWorkspaceMaterialData material;
    Geo::GeoMemoryStream materialOut;
    ASSERT_TRUE(WriteClusterAlbedoWorkspaceMaterialData(materialOut, material));
    KitLog log;
    FailedAfterReading workspaceIn(workspaceOut.Data(), workspaceOut.Size());
    EXPECT_EQ(ReadInputWorkspace(workspaceIn, workspaceOut.Size()), nullptr);
    EXPECT_TRUE(log.Contains("ReadInputWorkspace failed : corrupt data"));
    FailedAfterReading materialIn(materialOut.Data(), materialOut.Size());
    ClusterAlbedoWorkspaceMaterialData* read = ReadClusterAlbedoWorkspaceMaterialData(materialIn, materialOut.Size());
    EXPECT_NE(read, nullptr);
    FreeClusterAlbedoWorkspaceMaterialData(read);
}
