/*
 * Checks how a scene's settings object hands its navigation data to the manager. The fixture
 * replaces the manager, registers the settings in their context slot and prepares data with one
 * tile. The scene test plays engine events by invoking the global callbacks and follows the
 * manager's scene registry and its count of data instances. Other tests cover the module's start
 * and shutdown and the stored form of the data reference.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Modules/AI/Carving/NavMeshCarving.h"
#include "Modules/AI/NavMeshManager.h"
#include "Modules/AI/NavMeshSettings.h"
#include "Modules/AI/Tests/NavMeshTestMeshes.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Objects/AwakeQueue.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Scene/Scene.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

using namespace Tovan;

namespace
{
class NavMeshSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testclasses::EnsureObjectModel();
        // Drops a manager that may already exist, so each test begins with a new one.
        DestroyNavMeshManager();
        CreateNavMeshManager();
        settings = NewObject<NavMeshSettings>();
        // GetNavMeshSettings returns the object in this slot, and a scene load that passes no
        // queue takes its settings from here.
        SetManagerInContext(kNavMeshSettingsSlot, settings);
        data = NewObject<NavMeshData>();
        data->m_NavMeshBuildSettings = SettingsForTileWidth(4);
        NavMeshTileData tile;
        QuadGridTile grid;
        const dynamic_array<uint8_t> blob = MakeQuadGridTileData(grid);
        // The tile gets its own copy of the bytes, as blob ends with this function.
        tile.m_MeshData.assign(blob.begin(), blob.end());
        data->m_NavMeshTiles.push_back(std::move(tile));
    }
    void TearDown() override
    {
        DestroySingleObject(settings);
        DestroySingleObject(data);
        DestroyNavMeshManager();
    }

    NavMeshSettings* settings = nullptr;
    NavMeshData* data = nullptr;
};
}

TEST_F(NavMeshSettingsTest, ClassSetUpMadeTheManager)
{
    EXPECT_NE(GetNavMeshManager(), nullptr);
    EXPECT_EQ(GetNavMeshSettings(), settings);
}

// The navigation stages are the module's start's, not the manager's: making the manager fills
// neither, and both do nothing without one.
TEST_F(NavMeshSettingsTest, TheModuleStartFillsTheNavigationStagesWithOrWithoutAManager)
{
    EXPECT_EQ(GetPlayerLoopCallbacks().slots[58], nullptr);
    EXPECT_EQ(GetPlayerLoopCallbacks().slots[65], nullptr);
    StartAIModule();
    EXPECT_EQ(GetPlayerLoopCallbacks().slots[58], &PlayerLoopNavMeshAgentsUpdate);
    EXPECT_EQ(GetPlayerLoopCallbacks().slots[65], &NavMeshCarvingUpdate);
    DestroyNavMeshManager();
    // The module is still started here, so the slots point at functions that have to cope with the
    // manager being gone.
    PlayerLoopNavMeshAgentsUpdate();
    NavMeshCarvingUpdate();
    ShutdownAIModule();
    EXPECT_EQ(GetPlayerLoopCallbacks().slots[58], nullptr);
    EXPECT_EQ(GetPlayerLoopCallbacks().slots[65], nullptr);
    // Puts back the manager destroyed above, so TearDown meets the same state as after the other
    // tests.
    CreateNavMeshManager();
}

TEST_F(NavMeshSettingsTest, TheDataReferenceIsStoredAsAReference)
{
    EXPECT_FALSE(settings->HasValidNavMeshData());
    settings->m_NavMeshData = data;
    EXPECT_TRUE(settings->HasValidNavMeshData());
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*settings, bytes);
    // 4 bytes of instance id and 8 of path id make up the whole stream, which holds nothing but
    // this reference.
    ASSERT_EQ(bytes.size(), 12u) << "the instance id in the file id's place, then a zero path id";
    int32_t id;
    std::memcpy(&id, bytes.data(), 4);
    EXPECT_EQ(id, data->GetInstanceID());
    NavMeshSettings* read = NewObject<NavMeshSettings>();
    ASSERT_TRUE(ReadObjectFromByteArray(*read, bytes));
    EXPECT_EQ(read->m_NavMeshData.GetInstanceID(), data->GetInstanceID());
    DestroySingleObject(read);
}

TEST_F(NavMeshSettingsTest, ScenesBringTheirDataThroughTheGlobalCallbacks)
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    NavMeshManager* manager = GetNavMeshManager();
    // Without data the scene's load leaves the manager alone.
    callbacks.beforeLoadedSceneAwake.Invoke(4, nullptr, kSceneLoadSingle);
    EXPECT_TRUE(manager->GetSceneRegistry().empty());
    EXPECT_EQ(manager->GetNavMesh(), nullptr);

    settings->m_NavMeshData = data;
    callbacks.beforeLoadedSceneAwake.Invoke(4, nullptr, kSceneLoadSingle);
    ASSERT_EQ(manager->GetSceneRegistry().size(), 1u);
    EXPECT_EQ(manager->GetDataInstanceCount(), 1);

    // An additive scene's own settings come from its loaded objects.
    NavMeshSettings* additive = NewObject<NavMeshSettings>();
    additive->m_NavMeshData = data;
    AwakeQueue loaded;
    loaded.Add(additive);
    callbacks.beforeLoadedSceneAwake.Invoke(6, &loaded, kSceneLoadAdditive);
    // The scenes get an entry each but share one instance, because both settings name the same
    // data.
    ASSERT_EQ(manager->GetSceneRegistry().size(), 2u);
    EXPECT_EQ(manager->GetDataInstanceCount(), 1) << "one surface for both scenes";

    // The entry of scene 6 stays in place and takes handle 8, so its data is later released by
    // unloading 8, not 6.
    callbacks.didMergeScenes.Invoke(6, 8);
    EXPECT_EQ(manager->GetSceneRegistry()[1].sceneHandle, 8);
    // Scene 8 still uses the shared instance, so it survives this unload. Unloading 8 ends the
    // last use, and both the instance and the mesh go.
    callbacks.didUnloadScene.Invoke(4);
    EXPECT_EQ(manager->GetDataInstanceCount(), 1);
    callbacks.didUnloadScene.Invoke(8);
    EXPECT_EQ(manager->GetDataInstanceCount(), 0);
    EXPECT_EQ(manager->GetNavMesh(), nullptr);
    DestroySingleObject(additive);
}
