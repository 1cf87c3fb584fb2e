// The heightmap's stored form: its fields in order at version 2, and the consistency check after
// a read, which restores sizes the levels imply and makes the pyramid of the first version once
// the arrays fit it. The stored data is written by a record of its own here, so that reads meet
// arrays whose sizes disagree with the levels.
#include <cmath>
#include <vector>
#include "Modules/Terrain/Heightmap/Tests/HeightmapTestSupport.h"
#include "Modules/Terrain/Tests/TerrainTestObjectModel.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Transfer/SerializeMacros.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"

namespace heightmaptest
{
namespace
{
// The stored fields of a heightmap, free to disagree with each other.
struct StoredHeightmap
{
    dynamic_array<int16_t> m_Heights;
    dynamic_array<float> m_PrecomputedError;
    dynamic_array<float> m_MinMaxPatchHeights;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    float m_Thickness = 1.0f;
    int32_t m_Levels = 0;
    Vector3f m_Scale = Vector3f(1.0f, 1.0f, 1.0f);
    int version = 2;
    DECLARE_SERIALIZE_NO_PPTR(Heightmap)
};
template<class TransferFunction>
void StoredHeightmap::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(version);
    TRANSFER(m_Heights);
    TRANSFER(m_PrecomputedError);
    TRANSFER(m_MinMaxPatchHeights);
    TRANSFER(m_Width);
    TRANSFER(m_Height);
    TRANSFER(m_Thickness);
    TRANSFER(m_Levels);
    TRANSFER(m_Scale);
}

struct Stored
{
    TypeTree tree;
    dynamic_array<uint8_t> bytes;
};

template<class Source>
void Store(Source& source, Stored& stored)
{
    GenerateTypeTreeTransfer generate(stored.tree, 0, &source, int32_t(sizeof(source)));
    generate.Transfer(source, "Base");
    ByteArrayCacheWriter target(stored.bytes);
    StreamedBinaryWrite write(0, false);
    write.GetCachedWriter().InitWrite(target);
    write.Transfer(source, "Base");
    ASSERT_TRUE(write.GetCachedWriter().CompleteWriting());
}

bool SafeRead(const Stored& stored, Heightmap& target)
{
    SafeBinaryRead transfer;
    CachedReader& reader = transfer.Init(stored.tree.Root(), 0, stored.bytes.size(), 0, kMemDefault);
    ByteArrayCacheReader source(stored.bytes);
    reader.InitRead(source, 0, stored.bytes.size());
    target.Transfer(transfer);
    const bool ok = !transfer.HasReadError();
    transfer.End();
    return ok;
}

// A 33 × 33 grid of uneven samples, as stored.
StoredHeightmap UnevenGrid(int version)
{
    StoredHeightmap stored;
    stored.version = version;
    stored.m_Levels = 1;
    stored.m_Width = stored.m_Height = 33;
    stored.m_Heights.resize_initialized(33 * 33, 0);
    for (size_t i = 0; i < stored.m_Heights.size(); ++i)
        stored.m_Heights[i] = int16_t((i * 7919) % 3000);
    stored.m_PrecomputedError.resize_initialized(5, 0.0f);
    stored.m_MinMaxPatchHeights.resize_initialized(10, 0.0f);
    stored.m_Scale = Vector3f(2.0f, 30.0f, 2.0f);
    return stored;
}

std::vector<float> Errors(const Heightmap& h) { return std::vector<float>(h.GetPrecomputedErrors().begin(), h.GetPrecomputedErrors().end()); }
} // namespace

class HeightmapStoredForm : public ::testing::Test
{
protected:
    void SetUp() override { terraintest::EnsureObjectModel(); }
    RecordingOwner owner;
};

TEST_F(HeightmapStoredForm, TheFieldsAreStoredInOrderAtVersionTwo)
{
    Heightmap source(&owner);
    source.SetResolution(65);
    source.SetSize(Vector3f(128.0f, 40.0f, 64.0f));
    source.SetThickness(3.0f);
    FillSamples(source, [](int32_t x, int32_t z) { return (x * 31 + z * 17) % 4000; });
    Stored stored;
    Store(source, stored);
    const TypeTreeIterator root = stored.tree.Root();
    EXPECT_STREQ(root.GetType(), "Heightmap");
    EXPECT_EQ(root.GetNode().m_Version, 2);
    std::vector<std::string> names;
    for (TypeTreeIterator field = root.Children(); field; field = field.Next())
        names.push_back(field.GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"m_Heights", "m_PrecomputedError", "m_MinMaxPatchHeights", "m_Width", "m_Height", "m_Thickness", "m_Levels",
                                               "m_Scale"}));

    Heightmap copy(&owner);
    ASSERT_TRUE(SafeRead(stored, copy));
    copy.CheckConsistency();
    EXPECT_EQ(copy.GetLevels(), 2);
    EXPECT_EQ(copy.GetThickness(), 3.0f);
    EXPECT_EQ(copy.GetScale(), source.GetScale());
    EXPECT_EQ(copy.GetSample(17, 40), source.GetSample(17, 40));
    EXPECT_EQ(Errors(copy), Errors(source));
}

TEST_F(HeightmapStoredForm, TheFirstVersionsPyramidIsMadeOnceTheArraysFit)
{
    Heightmap expected(nullptr);
    StoredHeightmap grid = UnevenGrid(1);
    expected.SetResolution(33);
    expected.SetSize(Vector3f(64.0f, 30.0f, 64.0f));
    FillSamples(expected, [&](int32_t x, int32_t z) { return grid.m_Heights[size_t(x) * 33 + size_t(z)]; });
    ASSERT_GT(expected.GetPatchError(0, 0, 1), 0.0f);

    // Arrays that fit, and arrays too short for the patches the levels give: neither is read
    // past its end, and the check makes the pyramid from the samples.
    for (size_t errorCount : {size_t(5), size_t(2), size_t(0)})
    {
        StoredHeightmap stored = UnevenGrid(1);
        stored.m_PrecomputedError.resize_initialized(errorCount, 0.0f);
        stored.m_MinMaxPatchHeights.resize_initialized(errorCount * 2, 0.0f);
        Stored bytes;
        Store(stored, bytes);
        Heightmap read(&owner);
        ASSERT_TRUE(SafeRead(bytes, read));
        EXPECT_EQ(read.GetPrecomputedErrors().size(), errorCount) << "the read itself leaves the pyramid alone";
        read.CheckConsistency();
        EXPECT_EQ(Errors(read), Errors(expected)) << errorCount;
        EXPECT_EQ(read.GetPatchBounds(0, 0, 1).m_Extent.y, expected.GetPatchBounds(0, 0, 1).m_Extent.y);
    }
}

TEST_F(HeightmapStoredForm, ConsistencyRestoresSamplesAndPyramidSizesTheLevelsGive)
{
    // The pyramid's sizes fit but the samples do not: they become zeros, the pyramid stays.
    StoredHeightmap stored = UnevenGrid(2);
    stored.m_Heights.resize_initialized(100, 5);
    stored.m_PrecomputedError[4] = 0.25f;
    Stored bytes;
    Store(stored, bytes);
    Heightmap read(&owner);
    ASSERT_TRUE(SafeRead(bytes, read));
    read.CheckConsistency();
    EXPECT_EQ(read.GetSamples().size(), 33u * 33u);
    EXPECT_EQ(read.GetSample(3, 3), 0);
    EXPECT_EQ(read.GetPrecomputedErrors()[4], 0.25f);

    // Stored widths count for nothing against the levels.
    stored = UnevenGrid(2);
    stored.m_Width = 4097;
    Store(stored, bytes = Stored());
    ASSERT_TRUE(SafeRead(bytes, read));
    read.CheckConsistency();
    EXPECT_EQ(read.GetWidth(), 33);
    EXPECT_EQ(read.GetSample(1, 0), stored.m_Heights[33]);

    // Levels outside 0 .. 8 give a new asset's grid with an error instead of sizing an
    // allocation from them.
    for (int32_t levels : {40, -3})
    {
        stored = UnevenGrid(2);
        stored.m_Levels = levels;
        Stored outside;
        Store(stored, outside);
        LogCapture log;
        ASSERT_TRUE(SafeRead(outside, read));
        read.CheckConsistency();
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
        EXPECT_EQ(read.GetLevels(), kDefaultHeightmapLevels);
        EXPECT_EQ(int64_t(read.GetPrecomputedErrors().size()), HeightmapPatchCount(read.GetLevels()));
        EXPECT_EQ(read.GetSample(0, 0), 0);
    }
}
// A stored thickness that is no finite number is refused by the check after the read, with one
// error: the heightmap gets a new one's thickness rather than a field the kit refuses.
TEST_F(HeightmapStoredForm, AStoredThicknessThatIsNoFiniteNumberBecomesOne)
{
    for (float thickness : {NAN, INFINITY})
    {
        StoredHeightmap stored = UnevenGrid(2);
        stored.m_Thickness = thickness;
        Stored bytes;
        Store(stored, bytes);
        Heightmap read(&owner);
        ASSERT_TRUE(SafeRead(bytes, read));
        LogCapture log;
        read.CheckConsistency();
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << thickness << log.All();
        EXPECT_EQ(read.GetThickness(), 1.0f) << thickness;
    }
}
} // namespace heightmaptest
