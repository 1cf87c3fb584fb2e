// Lightmap indices across scene loads: an additive load moves the loaded renderers past the
// current lightmaps, an unload moves later ones back, and the special indices never move.
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/Graphics/Lightmaps/LightmapSceneEvents.h"
#include <string>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/TerrainModuleInterface.h"
#include "Runtime/Core/Modules/RealtimeGIInterface.h"
#include "Runtime/Objects/AwakeQueue.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"
#include "Runtime/Scene/Scene.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

using namespace rendertest;

namespace
{
const int32_t kSceneA = 101;
const int32_t kSceneB = 102;

// What terrains and realtime GI were told, in order.
std::vector<std::string> s_Told;
// A terrain module that records what it is told.
class RecordingTerrain final : public TerrainModuleInterface
{
public:
    // The load passes plain offsets, while an unload passes packed values.
    void ApplyLightmapLoadOffsets(AwakeQueue&, int32_t lightmapOffset, int32_t atlasOffset) override
    {
        s_Told.push_back("terrain offsets " + std::to_string(lightmapOffset) + " " + std::to_string(atlasOffset));
    }
    // Each remap packs a threshold and a shift into 64 bits. For the atlases only the shift is
    // recorded.
    void ApplyLightmapRemap(uint64_t lightmapRemap, uint64_t atlasRemap) override
    {
        s_Told.push_back("terrain remap " + std::to_string(GetRemapThreshold(lightmapRemap)) + " " + std::to_string(GetRemapShift(lightmapRemap)) + " " +
                         std::to_string(GetRemapShift(atlasRemap)));
    }
};
// A realtime GI runtime that records what it is told.
class RecordingRealtimeGI final : public IRealtimeGI
{
public:
    void SceneLoaded(int32_t scene, int32_t kind) override { s_Told.push_back("gi loaded " + std::to_string(scene) + " " + std::to_string(kind)); }
    void SceneSystemsRemoved(int32_t scene) override { s_Told.push_back("gi systems removed " + std::to_string(scene)); }
};

// Starts each test with scene A loaded and owning two lightmaps. `current` is the settings object
// in the manager context, which the scene events change; `loaded` plays the settings that arrive
// with a second scene and reaches the code under test only through the queue.
class LightmapSceneEventsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureRendererEnvironment();
        s_Told.clear();
        current = NewObject<LightmapSettings>();
        loaded = NewObject<LightmapSettings>();
        SetManagerInContext(kLightmapSettingsSlot, current);
        // Scene A's lightmaps carry the value 1 and those of the loaded scene 2, so a test can
        // tell from one element whose lightmaps are left.
        std::vector<LightmapData> a(2, LightmapData{1, 0, 0});
        current->SetLightmaps(a.data(), a.size());
        AwakeQueue none;
        // Runs after the lightmaps are set, so that scene A is on record as the owner of both.
        // Without it the later unload of A would have no range to remove.
        LightmapsOnSceneLoaded(kSceneA, none, kSceneLoadSingle);
    }
    void TearDown() override
    {
        // The recorders are locals of a test body and are already gone here, so the global
        // pointers to them are dropped before anything else is torn down.
        SetTerrainInterface(nullptr);
        SetRealtimeGIInterface(nullptr);
        for (Renderer* renderer : renderers)
            DestroyRendererObject(renderer);
        // The slot is emptied before the object it points to is destroyed.
        SetManagerInContext(kLightmapSettingsSlot, nullptr);
        DestroySingleObject(current);
        DestroySingleObject(loaded);
    }
    // The loaded scene: its settings with `count` lightmaps and renderers at the given indices.
    AwakeQueue& LoadedScene(int32_t count, std::initializer_list<int32_t> indices)
    {
        std::vector<LightmapData> b(size_t(count), LightmapData{2, 0, 0});
        loaded->SetLightmaps(b.data(), b.size());
        // Settings and renderers travel in the same queue, as they would from one scene. The queue
        // is a member, so the returned reference stays valid for the whole test.
        queue.Add(loaded);
        for (int32_t index : indices)
        {
            Renderer* renderer = NewRendererObject<TestStripRenderer>("Loaded");
            renderer->SetLightmapIndex(index, kBakedLightmap);
            // Kept for reading the indices back in order of creation and for destroying the
            // renderers in TearDown.
            renderers.push_back(renderer);
            queue.Add(renderer);
        }
        return queue;
    }
    std::vector<int32_t> Indices(LightmapKind kind) const
    {
        std::vector<int32_t> result;
        for (Renderer* renderer : renderers)
            result.push_back(renderer->GetLightmapIndex(kind));
        return result;
    }

    LightmapSettings* current = nullptr;
    LightmapSettings* loaded = nullptr;
    AwakeQueue queue;
    std::vector<Renderer*> renderers;
};
}

TEST_F(LightmapSceneEventsTest, AdditiveLoadShiftsLoadedRenderersAndUnloadShiftsThemBack)
{
    // Two lightmaps are there already, so 0, 1 and 2 become 2, 3 and 4, while 0xFFFE and -1 stand
    // for no place in the array and stay. The array grows to 2 + 3 = 5, with the first loaded
    // lightmap at element 2.
    LightmapsOnSceneLoaded(kSceneB, LoadedScene(3, {0, 1, 2, 0xFFFE, -1}), kSceneLoadAdditive);
    EXPECT_EQ(Indices(kBakedLightmap), (std::vector<int32_t>{2, 3, 4, 0xFFFE, -1}));
    EXPECT_EQ(current->GetLightmaps().size(), 5u);
    EXPECT_EQ(current->GetLightmaps()[2].m_Lightmap, 2);

    // Taking scene A's two lightmaps from the front moves the rest down by two: 2, 3 and 4 are 0,
    // 1 and 2 again, and element 0 is now one of scene B's.
    LightmapsOnSceneUnloaded(kSceneA);
    EXPECT_EQ(Indices(kBakedLightmap), (std::vector<int32_t>{0, 1, 2, 0xFFFE, -1}));
    ASSERT_EQ(current->GetLightmaps().size(), 3u);
    EXPECT_EQ(current->GetLightmaps()[0].m_Lightmap, 2);

    // The last scene's removal moves nothing.
    LightmapsOnSceneUnloaded(kSceneB);
    // The array is empty now, yet the renderers keep the indices they had.
    EXPECT_EQ(Indices(kBakedLightmap), (std::vector<int32_t>{0, 1, 2, 0xFFFE, -1}));
    EXPECT_TRUE(current->GetLightmaps().empty());
}

TEST_F(LightmapSceneEventsTest, DifferentModeWarnsAndKeepsTheCurrentOne)
{
    // Only the incoming settings get another mode; the current ones stay directional, and that is
    // the mode the message must announce.
    loaded->SetLightmapsMode(kNonDirectionalLightmapsMode);
    LogCapture log;
    LightmapsOnSceneLoaded(kSceneB, LoadedScene(1, {0}), kSceneLoadAdditive);
    EXPECT_TRUE(log.Contains("The loaded level has a different lightmaps mode than the current one. Current: Directional. Loaded: Non-Directional. Will use: Directional."));
    EXPECT_EQ(current->GetLightmapsMode(), kDirectionalLightmapsMode);
}

TEST_F(LightmapSceneEventsTest, RefusedAppendLeavesLoadedRenderersWithoutLightmap)
{
    // One short of the limit, so appending two goes over by one: 65532 + 2 = 65534 against the
    // 65533 of the message.
    std::vector<LightmapData> many(kMaxLightmapCount - 1, LightmapData{1, 0, 0});
    current->SetLightmaps(many.data(), many.size());
    LogCapture log;
    LightmapsOnSceneLoaded(kSceneB, LoadedScene(2, {0, 1, 0xFFFE}), kSceneLoadAdditive);
    EXPECT_TRUE(log.Contains("Can't append 2 lightmaps, since that would exceed the 65533 lightmaps limit. "));
    // A refused append resets 0xFFFE as well, which an accepted one leaves alone. Keeping the old
    // indices would point the loaded renderers at another scene's lightmaps.
    EXPECT_EQ(Indices(kBakedLightmap), (std::vector<int32_t>{-1, -1, -1}));
    EXPECT_EQ(current->GetLightmaps().size(), size_t(kMaxLightmapCount - 1));
}

TEST_F(LightmapSceneEventsTest, LoadIntoEmptySettingsKeepsIndices)
{
    // With no lightmaps left the offset is 0, so the indices 0 and 2 stay as they are. Only one
    // scene range is expected afterwards, although scene A was loaded before.
    current->ClearLightmaps();
    LightmapsOnSceneLoaded(kSceneB, LoadedScene(3, {0, 2}), kSceneLoadAdditive);
    EXPECT_EQ(Indices(kBakedLightmap), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(current->GetLightmapSceneRanges().size(), 1u);
}

TEST_F(LightmapSceneEventsTest, TerrainsAndRealtimeGIAreToldOfLoadsAndUnloads)
{
    RecordingTerrain terrain;
    SetTerrainInterface(&terrain);
    RecordingRealtimeGI realtimeGI;
    SetRealtimeGIInterface(&realtimeGI);
    // Scene A owns one realtime-GI system, so that its unload reaches realtime GI.
    EnlightenSceneMapping& mapping = current->GetEnlightenSceneMapping();
    mapping.GetRenderers().push_back(EnlightenRendererInformation{});
    mapping.GetSystems().push_back(EnlightenSystemInformation{.rendererSize = 1});
    mapping.GetSystemAtlases().push_back(EnlightenSystemAtlasInformation{});
    // Called once the renderer, system and atlas lists are filled, so that the range given to
    // scene A covers the entries just added.
    mapping.ResetSceneRanges(kSceneA);

    LightmapsOnSceneLoaded(kSceneB, LoadedScene(3, {0}), kSceneLoadAdditive);
    LightmapsOnSceneUnloaded(kSceneA);
    // The load reports offsets 2 and 1, the lightmaps and system atlases already present. The
    // unload of A tells realtime GI first and terrains second: lightmap indices from 2 on move by
    // -2, and the atlas shift is 0.
    const std::vector<std::string> expected = {"terrain offsets 2 1", "gi loaded 102 1", "gi systems removed 101", "terrain remap 2 -2 0"};
    EXPECT_EQ(s_Told, expected);
}

TEST_F(LightmapSceneEventsTest, CleanUpRemovesTheTwoCallbacksOnceAndThenNothing)
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    // Other code may have callbacks registered too, so the counts are compared with those from
    // before the registration and not with zero.
    const uint32_t unload = callbacks.didUnloadScene.GetCount();
    const uint32_t active = callbacks.didChangeActiveScene.GetCount();
    RegisterLightmapSceneCallbacks();
    EXPECT_EQ(callbacks.didUnloadScene.GetCount(), unload + 1);
    EXPECT_EQ(callbacks.didChangeActiveScene.GetCount(), active + 1);
    // The second run finds nothing of its own to remove and must not take away anyone else's
    // callback.
    for (int run = 0; run < 2; ++run)
    {
        UnregisterLightmapSceneCallbacks();
        EXPECT_EQ(callbacks.didUnloadScene.GetCount(), unload) << run;
        EXPECT_EQ(callbacks.didChangeActiveScene.GetCount(), active) << run;
    }
}
