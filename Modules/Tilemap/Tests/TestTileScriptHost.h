#pragma once
// A table-driven stand-in for tile scripts: each tile asset id answers the four script calls as
// its row says, may call back into the tilemap from them, and every call is written to one event
// log together with the tilemap's messages and the destruction of tile objects, so that a test
// sees the exact order of what happened.
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include "Modules/Grid/Grid.h"
#include "Modules/Tilemap/TileScriptHost.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

class TimeManager;

namespace tilemaptests
{
std::vector<std::string>& Events();
std::string CellText(const Vector3Int& cell);

inline void ExpectCell(const Vector3Int& actual, const Vector3Int& expected)
{
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.z, expected.z);
}

// What one tile asset's script does.
struct TestTile
{
    // Null: the script does not override GetTileData (answers false).
    std::function<bool(const Vector3Int&, Tilemap&, TileAssetData&)> getTileData;
    std::function<bool(const Vector3Int&, Tilemap&, TileAnimationData&)> getAnimation;
    // Null: the base implementation, which refreshes the cell itself.
    std::function<void(const Vector3Int&, Tilemap&)> refreshTile;
    bool logCalls = true;
};

class TestTileScriptHost final : public ITileScriptHost
{
public:
    std::map<InstanceID, TestTile> tiles;
    int getTileDataCalls = 0;
    int startUpCalls = 0;
    InstanceID lastStartUpObject = 0;

    bool RefreshTile(const Vector3Int& cell, InstanceID tileAsset, Tilemap& tilemap) override;
    bool GetTileData(const Vector3Int& cell, InstanceID tileAsset, Tilemap& tilemap, TileAssetData& out) override;
    bool StartUp(const Vector3Int& cell, InstanceID tileAsset, Tilemap& tilemap, GameObject* instantiated) override;
    bool GetTileAnimationData(const Vector3Int& cell, InstanceID tileAsset, Tilemap& tilemap, TileAnimationData& out) override;
};

// Writes the tilemap's messages to the event log: "changed K", "pre (x, y, z) 0xM", "post ...".
class TilemapMessageRecorder : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(TilemapMessageRecorder, Component)
public:
    using Super::Super;
    static void InitializeClass();
    // Runs after "changed K" is written, with K; a test sets it to act inside the announcement.
    static std::function<void(int32_t)> s_OnChanged;
};

// Writes "destroyed <name>" when its game object goes.
class DestroyRecorder : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(DestroyRecorder, Component)
public:
    using Super::Super;
    void MainThreadCleanup() override;
};

// A grid with a tilemap below it, the test host installed, a time manager stepping 1/20 s of game
// time per frame on a fake clock, and plain objects standing for tile assets and sprites.
class TilemapTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    InstanceID NewAsset();
    // A tile whose GetTileData gives the sprite (0: none) and colour.
    InstanceID NewDataTile(InstanceID sprite, const ColorRGBAf& color = ColorRGBAf(1, 1, 1, 1));
    GameObject& NewGameObject(const char* name, const char* firstComponent = nullptr);
    void StepFrame(float timeScale = 1.0f);

    TestTileScriptHost host;
    GameObject* gridObject = nullptr;
    GameObject* mapObject = nullptr;
    Grid* grid = nullptr;
    Tilemap* map = nullptr;
    TimeManager* time = nullptr;
    playertests::ScopedFakeTimeManagerClock* clock = nullptr;
    std::vector<Object*> created;
};
} // namespace tilemaptests
