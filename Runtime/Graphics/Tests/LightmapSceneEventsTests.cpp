// Lightmap indices across scene loads: an additive load moves the loaded renderers past the
// current lightmaps, an unload moves later ones back, and the special indices never move.
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/Graphics/Lightmaps/LightmapSceneEvents.h"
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

class LightmapSceneEventsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureRendererEnvironment();
        current = NewObject<LightmapSettings>();
        loaded = NewObject<LightmapSettings>();
        SetManagerInContext(kLightmapSettingsSlot, current);
        std::vector<LightmapData> a(2, LightmapData{1, 0, 0});
        current->SetLightmaps(a.data(), a.size());
        AwakeQueue none;
        LightmapsOnSceneLoaded(kSceneA, none, kSceneLoadSingle);
    }
    void TearDown() override
    {
        for (Renderer* renderer : renderers)
            DestroyRendererObject(renderer);
        SetManagerInContext(kLightmapSettingsSlot, nullptr);
        DestroySingleObject(current);
        DestroySingleObject(loaded);
    }
    // The loaded scene: its settings with `count` lightmaps and renderers at the given indices.
    AwakeQueue& LoadedScene(int32_t count, std::initializer_list<int32_t> indices)
    {
        std::vector<LightmapData> b(size_t(count), LightmapData{2, 0, 0});
        loaded->SetLightmaps(b.data(), b.size());
        queue.Add(loaded);
        for (int32_t index : indices)
        {
            Renderer* renderer = NewRendererObject<TestStripRenderer>("Loaded");
            renderer->SetLightmapIndex(index, kBakedLightmap);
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
    LightmapsOnSceneLoaded(kSceneB, LoadedScene(3, {0, 1, 2, 0xFFFE, -1}), kSceneLoadAdditive);
    EXPECT_EQ(Indices(kBakedLightmap), (std::vector<int32_t>{2, 3, 4, 0xFFFE, -1}));
    EXPECT_EQ(current->GetLightmaps().size(), 5u);
    EXPECT_EQ(current->GetLightmaps()[2].m_Lightmap, 2);

    LightmapsOnSceneUnloaded(kSceneA);
    EXPECT_EQ(Indices(kBakedLightmap), (std::vector<int32_t>{0, 1, 2, 0xFFFE, -1}));
    ASSERT_EQ(current->GetLightmaps().size(), 3u);
    EXPECT_EQ(current->GetLightmaps()[0].m_Lightmap, 2);

    // The last scene's removal moves nothing.
    LightmapsOnSceneUnloaded(kSceneB);
    EXPECT_EQ(Indices(kBakedLightmap), (std::vector<int32_t>{0, 1, 2, 0xFFFE, -1}));
    EXPECT_TRUE(current->GetLightmaps().empty());
}

TEST_F(LightmapSceneEventsTest, DifferentModeWarnsAndKeepsTheCurrentOne)
{
    loaded->SetLightmapsMode(kNonDirectionalLightmapsMode);
    LogCapture log;
    LightmapsOnSceneLoaded(kSceneB, LoadedScene(1, {0}), kSceneLoadAdditive);
    EXPECT_TRUE(log.Contains("The loaded level has a different lightmaps mode than the current one. Current: Directional. Loaded: Non-Directional. Will use: Directional."));
    EXPECT_EQ(current->GetLightmapsMode(), kDirectionalLightmapsMode);
}

TEST_F(LightmapSceneEventsTest, RefusedAppendLeavesLoadedRenderersWithoutLightmap)
{
    std::vector<LightmapData> many(kMaxLightmapCount - 1, LightmapData{1, 0, 0});
    current->SetLightmaps(many.data(), many.size());
    LogCapture log;
    LightmapsOnSceneLoaded(kSceneB, LoadedScene(2, {0, 1, 0xFFFE}), kSceneLoadAdditive);
    EXPECT_TRUE(log.Contains("Can't append 2 lightmaps, since that would exceed the 65533 lightmaps limit. "));
    EXPECT_EQ(Indices(kBakedLightmap), (std::vector<int32_t>{-1, -1, -1}));
    EXPECT_EQ(current->GetLightmaps().size(), size_t(kMaxLightmapCount - 1));
}

TEST_F(LightmapSceneEventsTest, LoadIntoEmptySettingsKeepsIndices)
{
    current->ClearLightmaps();
    LightmapsOnSceneLoaded(kSceneB, LoadedScene(3, {0, 2}), kSceneLoadAdditive);
    EXPECT_EQ(Indices(kBakedLightmap), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(current->GetLightmapSceneRanges().size(), 1u);
}
