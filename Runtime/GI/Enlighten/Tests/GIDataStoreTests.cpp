// The GI data store: derived buffers, synchronising with the required sets, partial loads and
// the clean-up of systems the kit no longer holds.
#include <gtest/gtest.h>
#include <set>
#include <string>
#include "External/GIKit/EnlightenData.h"
#include "Runtime/Core/Encoding/Hash128Text.h"
#include "Runtime/GI/Enlighten/EnlightenServices.h"
#include "Runtime/GI/Enlighten/GIDataStore.h"
#include "Runtime/GI/Enlighten/GIFilePaths.h"
#include "Runtime/GI/Enlighten/Tests/GITestScene.h"
#include "Runtime/Testing/Files/LocalDiskFixture.h"
#include "Runtime/Testing/LogCapture.h"

using gitest::HashOf;

namespace
{
class GIDataStoreTest : public LocalDiskFixture
{
protected:
    void SetUp() override
    {
        LocalDiskFixture::SetUp();
        InstallEnlightenServices();
    }
    core::string Folder() const { return Engine(At("GI")); }
    // The path is relative to the fixture's folder and starts with "GI/", which the store's own
    // messages leave out.
    std::string FileOf(const Hash128& hash, const char* extension) const
    {
        return "GI/" + std::string(GetGIFilePath(hash, core::string(extension)).c_str());
    }
    void TearDown() override
    {
        // The store leaves its entries' kit objects to its owner.
        for (const Hash128& hash : known)
        {
            // Both removals run for every hash, whichever kind it names and even if the test has
            // already dropped it, so removing an absent key has to be harmless. This comes before
            // the services are removed.
            store.RemoveSystemData(hash);
            store.RemoveProbeSetData(hash);
        }
        RemoveEnlightenServices();
        LocalDiskFixture::TearDown();
    }
    GIDataStore store;
    // Each test lists its hashes here before loading them. A failed ASSERT leaves the test body at
    // once, but TearDown still runs and can then release whatever was loaded.
    std::vector<Hash128> known;
};

// Answers from a plain set that the test fills, so a test decides exactly which systems count as
// held by the kit.
class SetRegistry final : public IGISystemRegistry
{
public:
    bool IsSystemRegistered(const Hash128& hash) const override { return registered.count(hash) != 0; }
    std::set<Hash128> registered;
};
}  // namespace

TEST_F(GIDataStoreTest, DerivedBuffersFollowTheCoresHalfSize)
{
    const Hash128 hash = HashOf(1, 1);
    known.push_back(hash);
    ASSERT_TRUE(gitest::WriteSystem(Folder(), hash, 256, 128));
    ASSERT_TRUE(store.LoadSystem(Folder(), hash));
    RadiosityData* data = store.FindSystemData(hash);
    ASSERT_NE(data, nullptr);
    int32_t width = 0, height = 0;
    data->GetTextureSize(&width, &height);
    // The core is written as 256 x 128 and the textures take half of each side, giving 128 x 64.
    EXPECT_EQ(width, 128);
    EXPECT_EQ(height, 64);
    EXPECT_EQ(data->albedoTextureData, nullptr);  // made on first request
    // This one request makes the emissive data as well as the albedo data; nothing asks for the
    // emissive buffer separately before it is checked.
    ASSERT_NE(data->GetAlbedoBuffer(), nullptr);
    ASSERT_NE(data->albedoTextureData, nullptr);
    ASSERT_NE(data->emissiveTextureData, nullptr);
    // 128 x 64 is 8192 texels, at 4 bytes each for albedo and 8 for emissive. The last valid byte
    // offsets are therefore 32767 and 65535, the ones read below.
    EXPECT_EQ(width * height * 4, 32768);
    EXPECT_EQ(width * height * 8, 65536);
    // Zero-filled: the last bytes of both copies are readable and zero.
    EXPECT_EQ(data->albedoTextureData[32767], 0);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(data->emissiveTextureData)[65535], 0);
    EXPECT_NE(data->GetDynamicMaterialWorkspace(), nullptr);
    // Only the derived buffers go. The entry itself stays, which is why data can still be read
    // afterwards.
    store.ReleaseAllDerivedBuffers();
    EXPECT_EQ(data->albedoBuffer, nullptr);
    EXPECT_EQ(data->emissiveTextureData, nullptr);
}

TEST_F(GIDataStoreTest, SyncingWithAnEmptySetDropsLoadedSystemsAndKeepsPartlyLoadedOnes)
{
    const Hash128 loaded = HashOf(2, 1), partial = HashOf(2, 2);
    known = {loaded, partial};
    ASSERT_TRUE(gitest::WriteSystem(Folder(), loaded, 4, 2));
    ASSERT_TRUE(gitest::WriteSystem(Folder(), partial, 4, 2));
    folder.WriteFile(FileOf(partial, "rsc.sse"), "");  // present but empty: the core fails
    LogCapture log;
    EXPECT_TRUE(store.LoadSystem(Folder(), loaded));
    // An unreadable core fails the load but keeps the entry with the parts already read, unlike a
    // missing chart map, which removes the entry.
    EXPECT_FALSE(store.LoadSystem(Folder(), partial));
    RadiosityData* partlyLoaded = store.FindSystemData(partial);
    ASSERT_NE(partlyLoaded, nullptr);
    EXPECT_NE(partlyLoaded->inputWorkspace, nullptr);
    // The buffers take their size from the core, so without one the getter answers null.
    EXPECT_EQ(partlyLoaded->GetAlbedoBuffer(), nullptr);
    // Merging moves the newly loaded systems into the loaded set. The partial one was in neither,
    // so the count is 1.
    store.MergeNewlyLoaded();
    EXPECT_EQ(store.LoadedSystems().Count(), 1u);
    EXPECT_EQ(store.NewlyLoadedSystems().Count(), 0u);
    GISortedVector<Hash128> required;
    // The sync drops members of the loaded set that are not required. The partial system was never
    // a member, so its entry survives even an empty required set and is left for TearDown to
    // remove.
    store.SyncSystems(required);
    EXPECT_EQ(store.FindSystemData(loaded), nullptr);
    EXPECT_NE(store.FindSystemData(partial), nullptr);
    EXPECT_EQ(store.LoadedSystems().Count(), 0u);
}

TEST_F(GIDataStoreTest, AMissingChartMapRemovesTheEntryAndTheLoaderReportsTheHash)
{
    const Hash128 hash = HashOf(0x0123456789abcdefull, 0xfedcba9876543210ull);
    known.push_back(hash);
    ASSERT_TRUE(gitest::WriteSystem(Folder(), hash, 4, 2));
    // remove answers 0 only if the file was there, so a misspelt name would stop the test here and
    // not pass for a missing chart map.
    ASSERT_EQ(remove(At(FileOf(hash, "ecm")).c_str()), 0);
    LogCapture log;
    EXPECT_FALSE(store.LoadSystem(Folder(), hash));
    std::string expected = "Failed loading Enlighten system data for hash: 0x" + std::string(Hash128ToString(hash).c_str());
    EXPECT_TRUE(log.Contains(expected.c_str())) << log.All();
    // 16 bytes at two digits each make 32, so the hash is printed in full with its leading zeros
    // kept.
    EXPECT_EQ(expected.size(), std::string("Failed loading Enlighten system data for hash: 0x").size() + 32);
    // The input workspace and visibility went with the entry; the material data made a new one.
    RadiosityData* data = store.FindSystemData(hash);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->inputWorkspace, nullptr);
    EXPECT_EQ(data->visibilityData, nullptr);
    EXPECT_NE(data->materialData, nullptr);
}

TEST_F(GIDataStoreTest, ProbePositionsThatEndEarlyRemoveTheProbeSet)
{
    const Hash128 hash = HashOf(3, 3);
    known.push_back(hash);
    ASSERT_TRUE(gitest::WriteProbeSet(Folder(), hash, 3));
    std::string positions = folder.ReadFile(FileOf(hash, "pos"));
    // The file is a 4-byte count followed by 16 bytes for each position: 4 + 3 x 16 = 52.
    ASSERT_EQ(positions.size(), 4u + 3u * 16u);
    // The count still says 3 while only 36 bytes remain, so the reader runs out during the third
    // record.
    folder.WriteFile(FileOf(hash, "pos"), positions.substr(0, 4 + 2 * 16));  // 2 of 3 records
    LogCapture log;
    EXPECT_FALSE(store.LoadProbeSetData(Folder(), hash));
    EXPECT_EQ(store.FindProbeSetData(hash), nullptr);
    EXPECT_EQ(store.NewlyLoadedProbeSets().Count(), 0u);
    // substr(3) cuts off "GI/", since the loader names the file relative to the GI folder.
    EXPECT_TRUE(log.Contains(("Failed reading from: '" + FileOf(hash, "pos").substr(3) + "'.").c_str())) << log.All();
    // A count far beyond the file is refused before the array grows.
    uint32_t huge = 0x10000000u;
    // 0x10000000 records of 16 bytes come to exactly 2^32, which wraps to 0 in 32-bit arithmetic.
    // A length check done in 32 bits would let this count through.
    positions.replace(0, 4, reinterpret_cast<const char*>(&huge), 4);
    folder.WriteFile(FileOf(hash, "pos"), positions);
    EXPECT_FALSE(store.LoadProbeSetData(Folder(), hash));
}

TEST_F(GIDataStoreTest, ReleasingUnregisteredSystemsKeepsOnlyThoseTheKitHolds)
{
    const Hash128 kept = HashOf(4, 1), dropped = HashOf(4, 2), probeSet = HashOf(4, 3);
    known = {kept, dropped, probeSet};
    for (const Hash128& hash : {kept, dropped})
        ASSERT_TRUE(gitest::WriteSystem(Folder(), hash, 4, 2));
    ASSERT_TRUE(gitest::WriteProbeSet(Folder(), probeSet, 2));
    ASSERT_TRUE(store.LoadSystem(Folder(), kept));
    ASSERT_TRUE(store.LoadSystem(Folder(), dropped));
    ASSERT_TRUE(store.LoadProbeSetData(Folder(), probeSet));
    store.MergeNewlyLoaded();
    SetRegistry registry;
    registry.registered.insert(kept);
    // The probe set is not in the registry either, yet it stays: this release looks at systems
    // only.
    store.ReleaseUnregisteredSystemData(registry);
    EXPECT_NE(store.FindSystemData(kept), nullptr);
    EXPECT_EQ(store.FindSystemData(dropped), nullptr);
    EXPECT_EQ(store.LoadedSystems().Count(), 1u);
    EXPECT_NE(store.FindProbeSetData(probeSet), nullptr);
}
