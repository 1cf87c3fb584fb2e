// Lightmaps across scene loads, with scene files written by the data-folder builder and loaded
// through the scene manager: scene A alone with 2 lightmaps, then scene B additively with 3
// lightmaps and renderers at 0 to 2 (and the two special indices), then A unloaded.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/CurrentDirectory.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Graphics/Lightmaps/LightmapServices.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerLifecycle.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Serialization/GlobalGameManagerLoading.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "tools/data-folder-builder/DataFolderBuilder.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"

namespace
{
// Each renderer is told apart after loading by the x of its lightmap scale-offset.
databuilder::SceneDescription LightmappedScene(const char* path, int32_t lightmaps, int32_t mode, std::vector<int32_t> indices, float firstTag)
{
    // Describes a scene with one root per entry of indices. The callback is stored and runs after
    // this function has returned, so it captures its values by copy.
    databuilder::SceneDescription scene;
    scene.path = path;
    scene.rootCount = int(indices.size());
    scene.extraComponents = {"MeshRenderer"};
    scene.customizeLevel = [lightmaps, mode, indices, firstTag](databuilder::FileUnderConstruction& level) {
        LightmapSettings* settings = static_cast<LightmapSettings*>(level.Find(LightmapSettings::GetTypeStatic()));
        if (settings == nullptr)
            return false;
        // Default entries are enough, because the test looks at how many lightmaps there are and
        // not at their content.
        const std::vector<LightmapData> data(size_t(lightmaps), LightmapData{});
        settings->SetLightmaps(data.data(), data.size());
        settings->SetLightmapsMode(mode);
        std::vector<Object*> renderers = level.FindAll(MeshRenderer::GetTypeStatic());
        // A different count makes the callback fail, which also keeps indices[i] within range
        // below.
        if (renderers.size() != indices.size())
            return false;
        // Index and tag are set on the same renderer in one step, so the order in which FindAll
        // returns them does not matter. In scene B the fourth renderer gets index 0xFFFE and tag
        // 203.
        for (size_t i = 0; i < renderers.size(); ++i)
        {
            Renderer& renderer = *static_cast<Renderer*>(renderers[i]);
            renderer.SetLightmapIndex(indices[i], kBakedLightmap);
            renderer.SetLightmapScaleOffset(Vector4f(firstTag + float(i), 1, 0, 0), kBakedLightmap);
        }
        return true;
    };
    return scene;
}

// The baked lightmap index of every loaded renderer whose tag lies in [firstTag, firstTag + count).
std::vector<int32_t> IndicesOf(float firstTag, int32_t count)
{
    // Sorted by tag, so the result follows the order of the scene's index list whatever order the
    // objects are found in.
    std::map<int32_t, int32_t> byTag;
    dynamic_array<Object*, 16> renderers(kMemTempAlloc);
    Object::FindObjectsOfType(Renderer::GetTypeStatic(), renderers);
    for (Object* object : renderers)
    {
        const Renderer& renderer = *static_cast<Renderer*>(object);
        // Renderers of the other scene fall outside the range: asking for 200, a tag of 100 gives
        // -100, and asking for 100, a tag of 200 gives 100. Tag 203 gives 3.
        const int32_t tag = int32_t(renderer.GetLightmapScaleOffset(kBakedLightmap).x - firstTag);
        if (tag >= 0 && tag < count)
            byTag[tag] = renderer.GetLightmapIndex(kBakedLightmap);
    }
    // A missing renderer makes this list shorter, so comparing it with the expected indices fails.
    std::vector<int32_t> indices;
    for (const auto& entry : byTag)
        indices.push_back(entry.second);
    return indices;
}

TEST(LightmapSceneLoading, AnAdditiveSceneAppendsItsLightmapsAndAnUnloadCutsTheFirstOnesOut)
{
    // The managers and services are process-wide, so the scenario runs in a child process and
    // reports back through its exit code and output.
    ChildResult result = RunInChild([] {
        playertests::EnsurePlayerObjectModel();
        SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
        CreateFileSystem();
        TemporaryFolder folder;
        databuilder::DataFolderDescription description;
        description.graphicsAPIs = {4};
        // Position decides the file names: A is scene 0, and B, added second, is loaded below as
        // level1 with sharedassets1.assets.
        description.scenes.push_back(LightmappedScene("Assets/A.scene", 2, kDirectionalLightmapsMode, {0}, 100.0f));
        description.scenes.push_back(LightmappedScene("Assets/B.scene", 3, kNonDirectionalLightmapsMode, {0, 1, 2, 0xFFFE, -1}, 200.0f));
        CHILD_CHECK(databuilder::WriteDataFolder(folder.Path(), description));
        // The manager and level files are opened by relative names, so this has to come before the
        // first load.
        SetCurrentDirectory(folder.Path().c_str());
        CreateAsyncReadManager();
        CreatePersistentManager();
        (void)LoadGlobalGameManagersAndAssets("globalgamemanagers", "globalgamemanagers.assets",
            (1u << kBuildSettingsSlot) | (1u << kTimeManagerSlot) | (1u << kQualitySettingsSlot));
        CreateSceneManager();
        // In place before the first scene loads, so both loads and the unload run with the
        // services installed.
        InstallLightmapServices();
        SceneManager& manager = GetSceneManager();

        LoadFirstScene(false);
        Scene* a = manager.GetActiveScene();
        CHILD_CHECK(a != nullptr && GetLightmapSettings().GetLightmaps().size() == 2);
        CHILD_CHECK(GetLightmapSettings().GetLightmapSceneRanges().size() == 1);

        // Started after A has loaded, so the message searched for below belongs to the loading of
        // B.
        LogCapture log;
        Scene* b = manager.LoadSceneSync("Assets/B.scene", "level1", "sharedassets1.assets", GUID(), 1, kSceneLoadAdditive);
        CHILD_CHECK(b != nullptr && b->IsLoaded());
        CHILD_CHECK(log.Contains("The loaded level has a different lightmaps mode than the current one. Current: Directional. Loaded: Non-Directional. "
                                 "Will use: Directional."));
        // A's 2 lightmaps come first and B's 3 are appended.
        CHILD_CHECK(GetLightmapSettings().GetLightmaps().size() == 5);
        // B's ordinary indices move up by the 2 lightmaps in front of them, so 0, 1, 2 become 2,
        // 3, 4. The special values 0xFFFE and -1 must not be shifted.
        CHILD_CHECK(IndicesOf(200.0f, 5) == (std::vector<int32_t>{2, 3, 4, 0xFFFE, -1}));
        // A's renderer keeps index 0, since appending leaves the existing entries where they were.
        CHILD_CHECK(IndicesOf(100.0f, 1) == std::vector<int32_t>{0});

        // Cuts the first 2 entries out of the merged list. The pointer a is not used after this
        // point.
        CHILD_CHECK(manager.UnloadSceneSync(*a));
        CHILD_CHECK(manager.GetActiveScene() == b);
        CHILD_CHECK(GetLightmapSettings().GetLightmaps().size() == 3);
        // The shift is undone: 2, 3, 4 drop by 2 to the indices B was written with, and the
        // special values stay as they are.
        CHILD_CHECK(IndicesOf(200.0f, 5) == (std::vector<int32_t>{0, 1, 2, 0xFFFE, -1}));
        // The scene that became active brings its own mode.
        CHILD_CHECK(GetLightmapSettings().GetLightmapsMode() == kNonDirectionalLightmapsMode);
        RemoveLightmapServices();
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
} // namespace
