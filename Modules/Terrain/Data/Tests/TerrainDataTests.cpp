// The terrain data asset: its users and their notifications, the patch-bounds multiplier, its
// stored form, the consistency check over its parts, and its destruction at engine clean-up.
#include <algorithm>
#include <cstring>
#include "Modules/Terrain/Data/Tests/TerrainDataTestSupport.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"

namespace terraindatatest
{
// Each user is stored once however often it is added, and notification goes by instance id, not by
// the order of adding.
TEST_F(TerrainDataTest, UsersAreKeptOnceAndToldInAscendingIdOrder)
{
    GameObject* first = NewUser(*data);
    GameObject* second = NewUser(*data);
    // Handing the objects to the fixture's list is what gets them destroyed in TearDown.
    users = {first, second};
    data->AddUser(first);
    EXPECT_EQ(data->GetUsers().size(), 2u);
    EXPECT_TRUE(data->HasUser(first));
    data->RemoveUser(nullptr);  // absent: nothing changes
    EXPECT_EQ(data->GetUsers().size(), 2u);
    // Runtime ids are negative and run down: the later object comes first.
    ASSERT_LT(second->GetInstanceID(), first->GetInstanceID());
    data->NotifyUsers(kTerrainChangedDetailLayers);
    // The pair holds the receiver's id and the flags exactly as passed;
    // kTerrainChangedDetailLayers has the value 16.
    const std::vector<std::pair<int32_t, uint32_t>> expected = {{second->GetInstanceID(), 16u}, {first->GetInstanceID(), 16u}};
    EXPECT_EQ(ReceivedTerrainChanges(), expected);
    // A null user is stored but never told; a removed one no longer.
    data->AddUser(nullptr);
    data->RemoveUser(first);
    // Drops the two records of the first notification, so that the next comparison sees the second
    // one alone.
    ReceivedTerrainChanges().clear();
    data->NotifyUsers(1);
    EXPECT_EQ(ReceivedTerrainChanges(), (std::vector<std::pair<int32_t, uint32_t>>{{second->GetInstanceID(), 1u}}));
}

// Two calls must give two messages, whatever value was set before: the setter may not skip the
// notification when the multiplier is unchanged.
TEST_F(TerrainDataTest, TheSamePatchBoundsMultiplierStillTellsTheUsers)
{
    users = {NewUser(*data)};
    data->SetPatchBoundsMultiplier(Vector3f(1, 1, 1));
    data->SetPatchBoundsMultiplier(Vector3f(2, 1, 1));
    EXPECT_EQ(ReceivedTerrainChanges().size(), 2u);
    EXPECT_EQ(ReceivedTerrainChanges()[0].second, 1u);
    data->GetHeightmap().SetResolution(0);
    // A patch spans 16 sample intervals, so at unit scale its half width is 8. The multiplier's x
    // of 2 makes that 16.
    EXPECT_EQ(data->GetHeightmap().GetPatchBounds(0, 0, 0).m_Extent.x, 2.0f * 8.0f);
}

// Pins the stored layout by byte offset. A field added, dropped, moved or resized shifts
// everything behind it, so a change here means that files already written need a version step to
// stay readable.
TEST_F(TerrainDataTest, AnEmptyAssetWrites128Bytes)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*data, bytes);
    ASSERT_EQ(bytes.size(), 128u);
    // Copying through memcpy reads four bytes at any offset without needing an aligned pointer.
    auto word = [&](size_t offset) {
        int32_t v;
        std::memcpy(&v, bytes.data() + offset, 4);
        return v;
    };
    auto real = [&](size_t offset) {
        float v;
        std::memcpy(&v, bytes.data() + offset, 4);
        return v;
    };
    // Name; splat: two counts, alphamap and base-map resolution, colour space, two flags.
    EXPECT_EQ(word(0), 0);
    EXPECT_EQ(word(4), 0);
    EXPECT_EQ(word(8), 0);
    EXPECT_EQ(word(12), 512);
    EXPECT_EQ(word(16), 512);
    EXPECT_EQ(word(20), -1);
    // The flags take one byte each, at 24 and 25; two bytes of padding follow, and the detail
    // block begins at 28.
    EXPECT_EQ(bytes[24], 1);
    EXPECT_EQ(bytes[25], 1);
    // Detail: counts, patch count 0, samples 8, rotations, tint, three waving values, trees.
    EXPECT_EQ(word(36), 0);
    EXPECT_EQ(word(40), 8);
    // The tint runs from 48 to 63: red is its first float and alpha, at 60, its last.
    EXPECT_EQ(real(48), 0.7f);
    EXPECT_EQ(real(60), 0.0f);
    EXPECT_EQ(real(64), 0.5f);
    // Heightmap: three counts, width, height, thickness 1, levels, scale (1, 1, 1).
    EXPECT_EQ(real(88 + 20), 1.0f);
    EXPECT_EQ(real(88 + 36), 1.0f);
}

// Puts something recognisable into each of the heightmap, the trees and the details, stores the
// asset, reads it into a second one and compares the same spots.
TEST_F(TerrainDataTest, AFilledAssetRoundTrips)
{
    data->GetHeightmap().SetResolution(33);
    const float h = 0.25f;
    ASSERT_TRUE(data->GetHeightmap().SetHeights(3, 4, 1, 1, &h, 1, false));
    dynamic_array<TreePrototype> prototypes(2, kMemTempAlloc);
    prototypes[1].bendFactor = 0.5f;
    data->GetTreeDatabase().SetTreePrototypes(prototypes);
    for (int i = 0; i < 3; ++i)
    {
        TreeInstance tree;
        tree.position = Vector3f(0.1f * float(i + 1), 0.0f, 0.5f);
        // Gives the indices 0, 1, 0, each valid for the two prototypes set above; AddTree would
        // refuse others.
        tree.index = i % 2;
        tree.color = ColorRGBA32(10, 20, 30, 40);
        ASSERT_TRUE(data->GetTreeDatabase().AddTree(tree));
    }
    ASSERT_TRUE(data->GetDetailDatabase().SetDetailResolution(2, 8));
    dynamic_array<DetailPrototype> details(1, kMemTempAlloc);
    data->GetDetailDatabase().SetDetailPrototypes(details);
    // Four different densities, so that swapped rows or columns would show. The 2 by 2 block at 7,
    // 7 covers cells 7 and 8 each way and so crosses the edge between patches of 8 samples.
    const int32_t densities[4] = {1, 2, 3, 4};
    ASSERT_TRUE(data->GetDetailDatabase().SetLayer(7, 7, 2, 2, 0, densities, 4));

    storedlayout::StoredObject stored;
    storedlayout::Store(*data, stored);
    TerrainData* copy = NewObject<TerrainData>();
    ASSERT_TRUE(storedlayout::SafeRead(stored, *copy));
    // Run on the copy before the comparisons: a check that changed or dropped valid data would
    // fail them.
    copy->CheckConsistency();
    EXPECT_EQ(copy->GetHeightmap().GetSample(3, 4), data->GetHeightmap().GetSample(3, 4));
    ASSERT_EQ(copy->GetTreeDatabase().GetInstances().size(), 3u);
    EXPECT_EQ(copy->GetTreeDatabase().GetInstances()[2].position.x, data->GetTreeDatabase().GetInstances()[2].position.x);
    EXPECT_EQ(copy->GetTreeDatabase().GetInstances()[1].color.b, 30);
    EXPECT_EQ(copy->GetTreeDatabase().GetPrototypes()[1].bendFactor, 0.5f);
    int32_t back[4] = {};
    ASSERT_TRUE(copy->GetDetailDatabase().GetLayer(7, 7, 2, 2, 0, back, 4));
    EXPECT_EQ(std::vector<int32_t>(back, back + 4), std::vector<int32_t>(densities, densities + 4));
    // The asset was stored with the current versions, so the reader must not mark its trees as
    // ignoring prefab scales.
    EXPECT_FALSE(copy->GetTreeDatabase().HasLegacyScale());
    DestroySingleObject(copy);
}

TEST_F(TerrainDataTest, TheConsistencyCheckRepairsEveryPart)
{
    dynamic_array<TreePrototype> prototypes(3, kMemTempAlloc);
    data->GetTreeDatabase().SetTreePrototypes(prototypes);
    // Works on the list itself, because AddTree would refuse the bad indices and set the height.
    // The check edits this same list in place, so the reference still shows the result.
    dynamic_array<TreeInstance>& trees = data->GetTreeDatabase().GetInstances();
    TreeInstance stored;
    stored.position = Vector3f(-0.5f, 1.2f, 0.3f);
    trees.push_back(stored);
    // Index 7 comes twice to show that a bad index is reported once, not once per tree: three
    // trees go, two errors come, in ascending order.
    for (int32_t index : {7, 7, 9})
    {
        TreeInstance bad;
        bad.index = index;
        trees.push_back(bad);
    }
    // Starts only now, because SetTreePrototypes logs an error for each prototype without a
    // prefab, and those would be counted too.
    LogCapture log;
    data->CheckConsistency();
    ASSERT_EQ(trees.size(), 1u);
    // Positions are fractions of the terrain, so -0.5 is raised to 0 and 1.2 lowered to 1, while
    // 0.3 stays.
    EXPECT_EQ(trees[0].position, Vector3f(0.0f, 1.0f, 0.3f));
    ASSERT_EQ(log.CountOfType(kLogTypeError), 2u) << log.All();
    EXPECT_EQ(log.Entries()[0].message, "Tree removed: invalid prototype 7");
    EXPECT_EQ(log.Entries()[1].message, "Tree removed: invalid prototype 9");
    EXPECT_EQ(log.Entries()[0].instanceId, data->GetInstanceID());
    // The heightmap takes the size its levels give.
    EXPECT_EQ(data->GetHeightmap().GetWidth(), 17);
}

TEST_F(TerrainDataTest, EngineCleanUpDestroysEveryTerrainData)
{
    TerrainData* second = NewObject<TerrainData>();
    // Taken before the destruction, since the objects cannot be asked for their ids afterwards.
    const int32_t ids[2] = {data->GetInstanceID(), second->GetInstanceID()};
    users = {NewUser(*data)};
    // Proves that engine clean-up would call the function; the next step calls it directly.
    EXPECT_TRUE(GetGlobalCallbacks().didDestroyObjectsAtCleanup.Contains(&DestroyAllTerrainData));
    DestroyAllTerrainData();
    // The object is gone, and TearDown would destroy it a second time if the pointer were kept.
    data = nullptr;
    for (int32_t id : ids)
        EXPECT_EQ(DereferenceInstanceID(id), nullptr);
    // Its users heard that it goes.
    ASSERT_FALSE(ReceivedTerrainChanges().empty());
    EXPECT_EQ(ReceivedTerrainChanges().back().second, 256u);
}
} // namespace terraindatatest

namespace terraindatatest
{
// Prototypes of the first detail layout had no mesh flag: a prototype object that exists meant
// its mesh; the tree lists of that block's first version ignored prefab scales.
TEST_F(TerrainDataTest, FirstVersionDetailPrototypesTakeTheirMeshFlagFromTheirObject)
{
    // One prototype refers to an object that exists, the other to an id that belongs to none, so
    // the two must come back with different flags.
    GameObject* prototypeObject = NewObject<GameObject>();
    dynamic_array<DetailPrototype> prototypes(2, kMemTempAlloc);
    prototypes[0].prototype = PPtr<GameObject>(prototypeObject);
    prototypes[1].prototype = PPtr<GameObject>::FromInstanceID(-999999);
    data->GetDetailDatabase().SetDetailPrototypes(prototypes);
    storedlayout::StoredObject stored;
    storedlayout::Store(*data, stored);
    // The asset is stored in today's layout, and only the version numbers in its stored tree are
    // then set back to 1. The reader chooses its old rules by these numbers. The element's version
    // governs the mesh flag, the block's version the legacy tree scale.
    const TypeTreeIterator block = stored.tree.Root().FindChild("m_DetailDatabase");
    const TypeTreeIterator element = block.FindChild("m_DetailPrototypes").ArrayElement();
    ASSERT_TRUE(element);
    stored.tree.GetNode(element).m_Version = 1;
    stored.tree.GetNode(block).m_Version = 1;
    TerrainData* read = NewObject<TerrainData>();
    ASSERT_TRUE(storedlayout::SafeRead(stored, *read));
    const dynamic_array<DetailPrototype>& back = read->GetDetailDatabase().GetDetailPrototypes();
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].usePrototypeMesh, 1);
    EXPECT_EQ(back[1].usePrototypeMesh, 0);
    EXPECT_TRUE(read->GetTreeDatabase().HasLegacyScale());
    DestroySingleObject(read);
    // Destroyed only after the read, which has to find the object alive to set the flag.
    DestroySingleObject(prototypeObject);
}
} // namespace terraindatatest
