// The GI data the data tool writes for a scene of two systems and a probe set, and its corrupt
// variants, loaded through the data store.
#include <gtest/gtest.h>
#include <dirent.h>
#include <algorithm>
#include <string>
#include <vector>
#include "External/GIKit/EnlightenData.h"
#include "Runtime/Core/Encoding/Hash128Text.h"
#include "Runtime/GI/Enlighten/EnlightenServices.h"
#include "Runtime/GI/Enlighten/GIDataStore.h"
#include "Runtime/Testing/Files/LocalDiskFixture.h"
#include "Runtime/Testing/LogCapture.h"

#ifdef TOVAN_GI_FIXTURES
namespace
{
// The hashes of the files of one kind, found by listing the GI folder.
std::vector<Hash128> HashesWithExtension(const std::string& folder, const std::string& extension)
{
    // Expects files two levels down, as in folder/ab/<32 hex digits>.<extension>. A folder that
    // can't be opened gives an empty list, which the tests catch through their size assertions.
    std::vector<Hash128> hashes;
    DIR* top = opendir(folder.c_str());
    if (top == nullptr)
        return hashes;
    while (dirent* sub = readdir(top))
    {
        // Skips ".", ".." and hidden entries, and anything whose name isn't two characters long.
        if (sub->d_name[0] == '.' || std::string(sub->d_name).size() != 2)
            continue;
        DIR* inner = opendir((folder + "/" + sub->d_name).c_str());
        // The inner loop reuses sub for its own entries. That works because the subfolder's name
        // was already used in opendir above, and the outer loop assigns sub afresh before reading
        // it again.
        while (inner != nullptr && (sub = readdir(inner)) != nullptr)
        {
            std::string name = sub->d_name;
            // For "rsc.sse" a name must have 32 + 1 + 7 = 40 characters, with the extension
            // starting at position 33, after the digits and the separator.
            if (name.size() == 32 + 1 + extension.size() && name.compare(33, extension.size(), extension) == 0)
                hashes.push_back(HexToHash128(name.c_str(), 32));
        }
        if (inner != nullptr)
            closedir(inner);
    }
    closedir(top);
    // readdir promises no order; sorting makes systems[0] the same file on each run.
    std::sort(hashes.begin(), hashes.end());
    return hashes;
}

class GIBakedSceneTest : public LocalDiskFixture
{
protected:
    void SetUp() override
    {
        LocalDiskFixture::SetUp();
        InstallEnlightenServices();
    }
    // Removes the data by the hashes of the "pair" folder, whether or not the test loaded them,
    // and does so before the GI services go away. The store is a member and outlives this method,
    // so leaving the removal to its destructor would be too late.
    void TearDown() override
    {
        for (const Hash128& hash : HashesWithExtension(Folder("pair"), "rsc.sse"))
            store.RemoveSystemData(hash);
        for (const Hash128& hash : HashesWithExtension(Folder("pair"), "rpc.sse"))
            store.RemoveProbeSetData(hash);
        RemoveEnlightenServices();
        LocalDiskFixture::TearDown();
    }
    static std::string Folder(const char* variant) { return std::string(TOVAN_GI_FIXTURES) + "/" + variant; }
    GIDataStore store;
};
}  // namespace

TEST_F(GIBakedSceneTest, TheTwoSystemSceneLoadsThroughEveryReader)
{
    const std::vector<Hash128> systems = HashesWithExtension(Folder("pair"), "rsc.sse");
    const std::vector<Hash128> probeSets = HashesWithExtension(Folder("pair"), "rpc.sse");
    ASSERT_EQ(systems.size(), 2u);
    ASSERT_EQ(probeSets.size(), 1u);
    LogCapture log;
    const core::string folder(Folder("pair").c_str());
    for (const Hash128& hash : systems)
    {
        EXPECT_TRUE(store.LoadSystem(folder, hash));
        RadiosityData* data = store.FindSystemData(hash);
        ASSERT_NE(data, nullptr);
        EXPECT_NE(data->inputWorkspace, nullptr);
        EXPECT_NE(data->visibilityData, nullptr);
        EXPECT_NE(data->materialData, nullptr);
        ASSERT_NE(data->systemCore, nullptr);
        // The cluster count is stored in two separately loaded parts, the input workspace and the
        // system core; they have to agree for the system to be usable.
        EXPECT_EQ(Enlighten::GetClusterCount(data->inputWorkspace), data->systemCore->m_ClusterCount);
        EXPECT_NE(data->GetAlbedoBuffer(), nullptr);
    }
    EXPECT_TRUE(store.LoadProbeSetData(folder, probeSets[0]));
    EXPECT_EQ(store.FindProbeSetData(probeSets[0])->positions->Positions().size(), 8u);
    // A reader may complain without failing the load, so silence in the log is checked as well.
    EXPECT_TRUE(log.Entries().empty()) << log.All();
}

TEST_F(GIBakedSceneTest, CorruptVariantsFailWithTheirMessages)
{
    // The hashes come from the intact "pair" folder and are then looked up in the variant folders,
    // which hold their damaged files under the same names.
    const std::vector<Hash128> systems = HashesWithExtension(Folder("pair"), "rsc.sse");
    const std::vector<Hash128> probeSets = HashesWithExtension(Folder("pair"), "rpc.sse");
    ASSERT_EQ(systems.size(), 2u);
    struct Case
    {
        const char* variant;
        const char* message;
    } cases[] = {
        {"wrong-tag", "ReadInputWorkspace failed : invalid data format"},
        {"truncated", "ReadInputWorkspace failed : corrupt data"},
        {"negative-block", "ReadInputWorkspace failed : corrupt data"},
        {"huge-chart", ".ecm'."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.variant);
        // A new store for each variant keeps the data of one case from being found in the next.
        GIDataStore variantStore;
        LogCapture log;
        EXPECT_FALSE(variantStore.LoadSystem(core::string(Folder(c.variant).c_str()), systems[0]));
        EXPECT_TRUE(log.Contains(c.message)) << log.All();
        EXPECT_TRUE(log.Contains("Failed reading from: '")) << log.All();
        variantStore.RemoveSystemData(systems[0]);
    }
    LogCapture log;
    EXPECT_FALSE(store.LoadProbeSetData(core::string(Folder("short-positions").c_str()), probeSets[0]));
    // A probe set that fails to load leaves no entry behind, so a later lookup can't return a
    // half-filled one.
    EXPECT_EQ(store.FindProbeSetData(probeSets[0]), nullptr);
    EXPECT_TRUE(log.Contains(".pos'.")) << log.All();
}
#endif
