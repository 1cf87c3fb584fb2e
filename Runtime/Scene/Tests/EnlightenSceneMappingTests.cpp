// The realtime-GI scene mapping: merging scenes' tables, cutting one out again, the range helpers
// and the queries.
#include <gtest/gtest.h>
#include "Runtime/Scene/Lightmaps/EnlightenSceneMapping.h"

namespace
{
Hash128 HashOf(uint8_t value)
{
    Hash128 h = {};
    h.bytes[0] = value;
    return h;
}

// A scene's table: `systems` systems of one renderer each (ids from firstRenderer), system i in
// atlas i / 2, hashes numbered from hashBase.
EnlightenSceneMapping SceneTable(int32_t systems, InstanceID firstRenderer, uint8_t hashBase)
{
    EnlightenSceneMapping m;
    for (int32_t i = 0; i < systems; ++i)
    {
        EnlightenRendererInformation r;
        r.renderer = firstRenderer + i;
        r.systemId = i;
        m.GetRenderers().push_back(r);
        EnlightenSystemInformation s;
        s.rendererIndex = uint32_t(i);
        s.rendererSize = 1;
        s.atlasIndex = i / 2;
        s.inputSystemHash = HashOf(uint8_t(hashBase + i));
        m.GetSystems().push_back(s);
        // An atlas is added at each even i, together with the first system that uses it. Three
        // systems give atlas indices 0, 0, 1 and two atlases whose first systems are 0 and 2.
        if (i % 2 == 0)
        {
            EnlightenSystemAtlasInformation a;
            a.firstSystemId = i;
            m.GetSystemAtlases().push_back(a);
        }
    }
    // The renderers went straight into the array, so the lookup by id is built once they are all
    // there.
    m.RebuildRendererIndex();
    return m;
}
}

TEST(EnlightenSceneMapping, AppendOffsetsCrossIndicesAndRemoveShiftsThemBack)
{
    EnlightenSceneMapping current;
    current.AppendSceneMapping(1, SceneTable(3, 100, 10));
    ASSERT_EQ(current.GetSceneRanges().size(), 1u);
    EXPECT_EQ(current.GetSceneRanges()[0].first, 0);
    EXPECT_EQ(current.GetSystems()[2].atlasIndex, 1);  // nothing offset into an empty table

    // The table already holds 3 renderers, 3 systems and 2 atlases. Scene 2's system 1 therefore
    // lands at 4 with renderer index 1 + 3 = 4 and atlas 0 + 2 = 2, and its atlas's first system
    // becomes 0 + 3 = 3.
    current.AppendSceneMapping(2, SceneTable(2, 200, 20));
    ASSERT_EQ(current.GetSystems().size(), 5u);
    EXPECT_EQ(current.GetRenderers()[3].systemId, 3);
    EXPECT_EQ(current.GetSystems()[4].rendererIndex, 4u);
    EXPECT_EQ(current.GetSystems()[4].atlasIndex, 2);
    EXPECT_EQ(current.GetSystemAtlases()[2].firstSystemId, 3);
    EXPECT_EQ(current.GetSceneRanges()[1].first, 3);
    EXPECT_TRUE(current.IsConsistent());

    // The returned remap is in atlas indices: scene 1 had 3 systems but 2 atlases, so atlas
    // indices from 2 up move by -2, while system and renderer indices inside the table move by -3.
    const uint64_t remap = current.RemoveSceneRange(current.FindSceneRange(1));
    EXPECT_EQ(GetRemapThreshold(remap), 2u);
    EXPECT_EQ(GetRemapShift(remap), -2);
    ASSERT_EQ(current.GetSystems().size(), 2u);
    EXPECT_EQ(current.GetSystems()[0].rendererIndex, 0u);
    EXPECT_EQ(current.GetSystems()[1].atlasIndex, 0);
    EXPECT_EQ(current.GetRenderers()[1].systemId, 1);
    EXPECT_EQ(current.GetSystemAtlases()[0].firstSystemId, 0);
    EXPECT_EQ(current.GetSceneRanges()[0].first, 0);
    EXPECT_EQ(current.FindRendererInformation(101), nullptr);
    ASSERT_NE(current.FindRendererInformation(201), nullptr);
    EXPECT_TRUE(current.IsConsistent());

    // Nothing follows the last remaining range, so no index outside the mapping has to change.
    EXPECT_EQ(current.RemoveSceneRange(0), kNoIndexRemap);
    EXPECT_TRUE(current.GetRenderers().empty() && current.GetSystems().empty() && current.GetSystemAtlases().empty());
    EXPECT_TRUE(current.GetSceneRanges().empty());
}

TEST(EnlightenSceneMapping, RemovalDropsAndShiftsTerrainChunks)
{
    EnlightenSceneMapping current;
    current.AppendSceneMapping(1, SceneTable(2, 100, 10));
    EnlightenSceneMapping terrainScene = SceneTable(2, 200, 20);
    terrainScene.GetTerrainChunks().push_back(EnlightenTerrainChunksInformation{0, 2, 1});
    current.AppendSceneMapping(2, terrainScene);
    EnlightenSceneMapping first = SceneTable(1, 50, 5);
    first.GetTerrainChunks().push_back(EnlightenTerrainChunksInformation{0, 1, 1});
    EnlightenSceneMapping all;
    all.AppendSceneMapping(0, first);
    // A merged table can itself be appended as one scene. The terrain's first system was 0, became
    // 2 behind scene 1's two systems, and becomes 3 behind the one system of `first`; cutting
    // `first` out brings it back to 2.
    all.AppendSceneMapping(1, current);
    ASSERT_EQ(all.GetTerrainChunks().size(), 2u);
    EXPECT_EQ(all.GetTerrainChunks()[1].firstSystemId, 3);

    all.RemoveSceneRange(0);
    ASSERT_EQ(all.GetTerrainChunks().size(), 1u);
    EXPECT_EQ(all.GetTerrainChunks()[0].firstSystemId, 2);
}

TEST(EnlightenSceneMapping, TerrainChunkScaleOffset)
{
    EnlightenSceneMapping m = SceneTable(8, 300, 40);
    // The terrain is the first renderer of its first system.
    m.GetRenderers()[0].renderer = 77;
    m.GetTerrainChunks().push_back(EnlightenTerrainChunksInformation{0, 4, 2});
    Vector4f so;
    // Hash 45 belongs to system 5. In a grid 4 wide that is column 5 % 4 = 1 and row 5 / 4 = 1, so
    // the scale is 1/4 and 1/2 and the offset 1 * 0.25 and 1 * 0.5.
    ASSERT_TRUE(m.GetTerrainChunkScaleOffset(77, HashOf(45), so));
    EXPECT_FLOAT_EQ(so.x, 0.25f);
    EXPECT_FLOAT_EQ(so.y, 0.5f);
    EXPECT_FLOAT_EQ(so.z, 0.25f);
    EXPECT_FLOAT_EQ(so.w, 0.5f);
    EXPECT_FALSE(m.GetTerrainChunkScaleOffset(78, HashOf(45), so));
    EXPECT_FALSE(m.GetTerrainChunkScaleOffset(77, HashOf(99), so));
    int32_t firstSystem = -1, x = 0, y = 0;
    ASSERT_TRUE(m.FindTerrainChunks(77, firstSystem, &x, &y));
    EXPECT_EQ(x * 10 + y, 42);
}

TEST(EnlightenSceneMapping, RangesAndLookups)
{
    EnlightenSceneMapping empty;
    empty.ResetSceneRanges(3);
    EXPECT_TRUE(empty.GetSceneRanges().empty());

    SceneIndexRangeList ranges;
    AppendRange(1, 0, 2, ranges);
    // Resetting with a count of zero leaves an existing list as it was; it neither clears the
    // entry of scene 1 nor adds one for scene 9.
    ResetRangeList(9, 0, ranges);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].sceneHandle, 1);
    EXPECT_EQ(FindRange(ranges, 9), -1);

    EnlightenSceneMapping m = SceneTable(3, 100, 10);
    for (InstanceID absent : {InstanceID(99), InstanceID(101) + 10, InstanceID(-5)})
        EXPECT_EQ(m.FindRendererInformation(absent), nullptr) << absent;
    EXPECT_EQ(m.GetInputSystemHashOfRenderer(102), HashOf(12));
    EXPECT_EQ(m.FindSystemIndex(HashOf(11)), 1);
    EXPECT_EQ(m.FindSystemIndex(HashOf(1)), -1);

    EnlightenSceneMapping copy;
    copy = m;
    const auto& itself = copy; // through a reference, so that no compiler takes it for a slip
    // An assignment that emptied its target before copying would lose the systems and the lookup
    // here.
    copy = itself;
    EXPECT_EQ(copy.GetRendererLookup().size(), 3u);
    EXPECT_EQ(copy.GetSystems()[2].inputSystemHash, HashOf(12));
}
