/*
 * Supplies the scene, the scripted tile answers and the event log that tilemap tests run on.
 * Tilemap messages, script calls and component cleanup append text to one static list, in the
 * order they happen. The host finds each call's row by asset id and answers false when there is
 * none. The fixture installs its host and time manager globally before it creates the grid and
 * map, and takes them out only after those objects are destroyed.
 */
#include "Modules/Tilemap/Tests/TestTileScriptHost.h"

#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"

#include <cstdio>
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

namespace tilemaptests
{
IMPLEMENT_OBJECT_CLASS(TilemapMessageRecorder, {.persistentTypeID = kFirstTestPersistentTypeID + 4111, .callbacks = {.initialize = TilemapMessageRecorder::InitializeClass}})
IMPLEMENT_OBJECT_CLASS(DestroyRecorder, {.persistentTypeID = kFirstTestPersistentTypeID + 4112})

std::vector<std::string>& Events()
{
    // The list outlives each test, so the fixture clears it both in SetUp and in TearDown.
    static std::vector<std::string> s_Events;
    return s_Events;
}

std::string CellText(const Vector3Int& cell)
{
    // Three 32-bit values of at most 11 characters each plus 6 of punctuation make 39, so 64 is
    // enough.
    char text[64];
    snprintf(text, sizeof(text), "(%d, %d, %d)", cell.x, cell.y, cell.z);
    return text;
}

namespace
{
std::string TileChangeText(const char* what, MessageData& data)
{
    // The message must carry a pointer to a TilemapTileChange. Cell (1, 2, 0) with mask 5 reads
    // "pre (1, 2, 0) 0x5" when what is "pre".
    const TilemapTileChange& change = *data.GetPointer<TilemapTileChange>();
    char mask[16];
    snprintf(mask, sizeof(mask), "0x%X", change.mask);
    return std::string(what) + " " + CellText(change.cell) + " " + mask;
}

// The receiving object is ignored, so the log does not tell two recorders apart.
void OnChanged(Object*, int32_t, MessageData& data)
{
    char text[32];
    snprintf(text, sizeof(text), "changed %d", data.intValue);
    Events().push_back(text);
    if (TilemapMessageRecorder::s_OnChanged)
        TilemapMessageRecorder::s_OnChanged(data.intValue);
}
void OnPreChange(Object*, int32_t, MessageData& data) { Events().push_back(TileChangeText("pre", data)); }
void OnChange(Object*, int32_t, MessageData& data) { Events().push_back(TileChangeText("post", data)); }

std::string CallText(const char* call, const Vector3Int& cell, InstanceID asset)
{
    return std::string(call) + " " + CellText(cell) + " " + std::to_string(asset);
}
} // namespace

std::function<void(int32_t)> TilemapMessageRecorder::s_OnChanged;

void TilemapMessageRecorder::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(GetTypeStatic(), kOnTilemapChanged, &OnChanged, kOnTilemapChanged.parameterType);
    handler.RegisterMessageCallback(GetTypeStatic(), kOnTilemapTilePreChange, &OnPreChange, kOnTilemapTilePreChange.parameterType);
    handler.RegisterMessageCallback(GetTypeStatic(), kOnTilemapTileChanged, &OnChange, kOnTilemapTileChanged.parameterType);
}

void DestroyRecorder::MainThreadCleanup()
{
    // Written ahead of the base cleanup, so the entry precedes whatever that cleanup may log.
    Events().push_back("destroyed");
    Super::MainThreadCleanup();
}

bool TestTileScriptHost::RefreshTile(const Vector3Int& cell, InstanceID tileAsset, Tilemap& tilemap)
{
    auto it = tiles.find(tileAsset);
    if (it == tiles.end())
        return false;
    // The row may be replaced by the call; it is copied first.
    const TestTile tile = it->second;
    // Logged before the tile's function runs, so calls and messages it sets off come later in the
    // log.
    if (tile.logCalls)
        Events().push_back(CallText("RefreshTile", cell, tileAsset));
    if (tile.refreshTile)
        tile.refreshTile(cell, tilemap);
    else
        tilemap.RefreshTile(cell);
    return true;
}

bool TestTileScriptHost::GetTileData(const Vector3Int& cell, InstanceID tileAsset, Tilemap& tilemap, TileAssetData& out)
{
    auto it = tiles.find(tileAsset);
    // A missing row and a row without the function both answer false, leaving out untouched and
    // the call neither counted nor logged.
    if (it == tiles.end() || !it->second.getTileData)
        return false;
    // The function may change tiles, which could destroy the very function that is running, so a
    // copy of the row is used.
    const TestTile tile = it->second;
    ++getTileDataCalls;
    if (tile.logCalls)
        Events().push_back(CallText("GetTileData", cell, tileAsset));
    return tile.getTileData(cell, tilemap, out);
}

bool TestTileScriptHost::StartUp(const Vector3Int& cell, InstanceID tileAsset, Tilemap&, GameObject* instantiated)
{
    auto it = tiles.find(tileAsset);
    if (it == tiles.end())
        return false;
    ++startUpCalls;
    // 0 stands for no object and is also the starting value, so startUpCalls is what shows that a
    // call took place.
    lastStartUpObject = instantiated != nullptr ? instantiated->GetInstanceID() : 0;
    // The row is read in place because no test function runs here that could replace it.
    if (it->second.logCalls)
        Events().push_back(CallText("StartUp", cell, tileAsset));
    return true;
}

bool TestTileScriptHost::GetTileAnimationData(const Vector3Int& cell, InstanceID tileAsset, Tilemap& tilemap, TileAnimationData& out)
{
    auto it = tiles.find(tileAsset);
    if (it == tiles.end() || !it->second.getAnimation)
        return false;
    // Copied for the same reason as in GetTileData. This call is never logged, whatever logCalls
    // says.
    const TestTile tile = it->second;
    return tile.getAnimation(cell, tilemap, out);
}

void TilemapTest::SetUp()
{
    // The renderer classes of the module register with the renderer scene's managers.
    rendertest::EnsureRendererEnvironment();
    playertests::EnsurePlayerObjectModel();
    SetIsWorldPlaying(true);
    clock = new playertests::ScopedFakeTimeManagerClock(1.0);
    time = NewObject<TimeManager>();
    time->Reset();
    // 20 frames a second is 0.05 s a frame, the same step by which StepFrame advances the fake
    // clock.
    time->SetCaptureFramerate(20);
    SetManagerInContext(kTimeManagerSlot, time);
    // The global host now points into this fixture, so TearDown must unset it before the fixture
    // goes.
    SetTileScriptHost(&host);
    gridObject = CreateGameObject("Grid", "Transform", "Grid", nullptr);
    mapObject = CreateGameObject("Map", "Transform", "Tilemap", "TilemapMessageRecorder", nullptr);
    // TearDown destroys only gridObject by name, so the map relies on being its child to go with
    // it.
    mapObject->QueryComponent<Transform>()->SetParent(gridObject->QueryComponent<Transform>());
    grid = gridObject->QueryComponent<Grid>();
    map = mapObject->QueryComponent<Tilemap>();
    // Drops whatever building the scene has logged, so that a test starts from an empty list.
    Events().clear();
}

void TilemapTest::TearDown()
{
    // A test's change receiver may hold references into the finished test body, and destroying the
    // grid announces a change to its tilemaps: it goes first.
    TilemapMessageRecorder::s_OnChanged = nullptr;
    // Newest first, and before the grid, so later objects go before the ones they may have been
    // built on.
    for (auto it = created.rbegin(); it != created.rend(); ++it)
        DestroyObjectChecked(*it);
    DestroyObjectChecked(gridObject);
    SetTileScriptHost(nullptr);
    // The slot is emptied before the manager is destroyed, so the context never points to a dead
    // one. The fake clock is deleted after both.
    SetManagerInContext(kTimeManagerSlot, nullptr);
    DestroySingleObject(time);
    delete clock;
    Events().clear();
}

InstanceID TilemapTest::NewAsset()
{
    // The new id has no row in host.tiles, so the host answers false for it until a test adds one.
    Object* asset = NewObject<testclasses::TestTexture2D>();
    created.push_back(asset);
    return asset->GetInstanceID();
}

InstanceID TilemapTest::NewDataTile(InstanceID sprite, const ColorRGBAf& color)
{
    const InstanceID asset = NewAsset();
    // Indexing creates the row with its defaults: calls are logged, refresh is the base one and
    // there is no animation. The captures are copies because the function outlives this call.
    host.tiles[asset].getTileData = [sprite, color](const Vector3Int&, Tilemap&, TileAssetData& data) {
        data.sprite = sprite;
        data.color = color;
        return true;
    };
    return asset;
}

GameObject& TilemapTest::NewGameObject(const char* name, const char* firstComponent)
{
    // The component list ends at the first null, so a null firstComponent leaves only the
    // Transform.
    GameObject* go = CreateGameObject(name, "Transform", firstComponent, nullptr);
    created.push_back(go);
    return *go;
}

void TilemapTest::StepFrame(float timeScale)
{
    // Set on every step, so a scale given to one step does not carry over: the next call without
    // an argument goes back to 1.
    time->SetTimeScale(timeScale);
    clock->clock.Advance(0.05);
    time->Update();
}
} // namespace tilemaptests
