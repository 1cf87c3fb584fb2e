// The tilemap module over the scripting runtime, in child processes: the class cache across a
// domain reload, and tile scripts answering the tilemap's calls through the runtime's host.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Modules/Tilemap/Scripting/TileScriptHostMono.h"
#include "Modules/Tilemap/Scripting/TilemapScriptingClasses.h"
#include "Modules/Tilemap/TileScriptHost.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"

namespace
{
// Returns false when the manager does not start or the user assembly has no image, so each caller
// checks the result before it touches a script class.
bool StartTileScriptDomain()
{
    const char* const engineAssemblies[] = {"TovanEngine.dll", "TovanEngine.CoreModule.dll", "TovanEngine.TilemapModule.dll"};
    const char* const userAssemblies[] = {"TestTiles.dll"};
    // The literal counts 3 and 1 must match the two arrays above; adding an assembly means
    // changing its count too.
    MonoManager* manager = StartTestMonoManagerWithUserAssemblies(engineAssemblies, 3, userAssemblies, 1);
    if (manager == nullptr)
        return false;
    // The order matters: the message handler is initialized before the classes, its callbacks are
    // resolved only after both class passes, and the assemblies are loaded last, once the native
    // types are set up.
    GetMessageHandler().Initialize(TypeManager::Get(), Object::GetTypeStatic());
    TypeManager::Get()->InitializeAllClasses();
    TypeManager::Get()->PostInitializeAllClasses();
    GetMessageHandler().ResolveCallbacks();
    manager->ReloadAssembly();
    // The size is tested before the index, so a short image list gives false instead of a read
    // past its end.
    return manager->GetAssemblyImages().size() > size_t(kFirstUserAssemblyIndex) && manager->GetAssemblyImages()[kFirstUserAssemblyIndex] != nullptr;
}

// Looked up on every call and not cached, because a domain reload replaces the class and a kept
// pointer would belong to the old domain.
ScriptingClassPtr FactoryClass()
{
    return FindScriptingClassInImage(GetMonoManager().GetAssemblyImages()[kFirstUserAssemblyIndex], "TilemapTests", "TileFactory");
}

// Passes the class name to the managed factory as a string and keeps only the resulting instance
// ID, so no managed pointer is held between calls.
InstanceID MakeTile(const char* className)
{
    void* arguments[] = {CreateScriptingString(className)};
    return GetInstanceIDFromScriptingObject(InvokeStaticMethod(FactoryClass(), "Make", arguments));
}

int32_t NeighbourDataCalls()
{
    // The call returns a boxed integer. Unboxing gives a pointer into that managed object, so the
    // value is copied out at once.
    return *static_cast<int32_t*>(UnboxScriptingObject(InvokeStaticMethod(FactoryClass(), "DataCalls", nullptr)));
}
} // namespace

TEST(TilemapScripts, NeighbourTilesAreAskedOnceEachAfterTheWholeBatch)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    // The work runs in a child because Mono cannot be started again in a process that has shut it
    // down, and because the script's static counters then start fresh for the exact counts below.
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartTileScriptDomain());
        SetTileScriptHost(&GetMonoTileScriptHost());
        GameObject* go = CreateGameObject("Map", "Transform", "Tilemap", nullptr);
        Tilemap& map = *go->QueryComponent<Tilemap>();
        const InstanceID neighbour = MakeTile("NeighbourTile");
        CHILD_CHECK(neighbour != 0);
        const Vector3Int cells[3] = {Vector3Int(0, 0, 0), Vector3Int(1, 0, 0), Vector3Int(2, 0, 0)};
        const InstanceID assets[3] = {neighbour, neighbour, neighbour};
        LogCapture log;
        map.SetTileAssets(cells, 3, assets, 3);
        // Cell (1,0,0) touches both other cells, so asking after each placement could count it
        // more than once. Exactly 3 means one request per cell for the batch.
        CHILD_CHECK(NeighbourDataCalls() == 3);
        for (const Vector3Int& cell : cells)
            CHILD_CHECK(map.GetTileColor(cell).r == 1.0f && map.GetTileColor(cell).g == 0.0f);

        // A tile that overrides only GetTileData gets data and nothing else.
        const InstanceID onlyData = MakeTile("OnlyDataTile");
        map.SetTileAsset(Vector3Int(5, 0, 0), onlyData);
        CHILD_CHECK(map.GetTileColor(Vector3Int(5, 0, 0)).b == 1.0f);
        CHILD_CHECK(map.FindTileAnimation(Vector3Int(5, 0, 0)) == nullptr);
        // The capture began before the first batch, so this covers both the three neighbour tiles
        // and the data-only tile.
        CHILD_CHECK(log.Entries().empty());
        return 0;
    });
    // The child's output is added to the failure message, since its checks ran in another process.
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(TilemapScripts, ADomainReloadRebuildsTheClassesAndMakesANewITilemap)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartTileScriptDomain());
        SetTileScriptHost(&GetMonoTileScriptHost());
        TilemapScriptingClasses* first = &GetTilemapScriptingClasses();
        // Compares addresses: a second request must return the same cached object, not an equal
        // copy.
        CHILD_CHECK(&GetTilemapScriptingClasses() == first);
        CHILD_CHECK(first->complete);

        GameObject* go = CreateGameObject("Map", "Transform", "Tilemap", nullptr);
        Tilemap& map = *go->QueryComponent<Tilemap>();
        map.SetTileAsset(Vector3Int(0, 0, 0), MakeTile("NeighbourTile"));
        CHILD_CHECK(NeighbourDataCalls() == 1);
        CHILD_CHECK(GetTilemapScriptingClasses().iTilemapHandle.GetTarget() != nullptr);

        GetMonoManager().ReloadAssembly();
        TilemapScriptingClasses& rebuilt = GetTilemapScriptingClasses();
        // Compared with a fresh lookup, so a class pointer left over from the old domain would
        // fail here.
        CHILD_CHECK(rebuilt.iTilemap == FindScriptingClass(kTilemapModuleAssembly, "TovanEngine.Tilemaps", "ITilemap"));
        // The old domain's ITilemap went with it; the next call makes one in the new domain.
        CHILD_CHECK(rebuilt.iTilemapHandle.GetTarget() == nullptr);
        map.SetTileAsset(Vector3Int(1, 0, 0), MakeTile("NeighbourTile"));
        // A lower bound, not an exact count, because the map still holds the earlier tile at
        // (0,0,0), which may be asked as well.
        CHILD_CHECK(NeighbourDataCalls() >= 1);  // counted by the new domain's statics
        // Read through the reference taken before the call, so the handle must be filled in the
        // same cache object.
        CHILD_CHECK(rebuilt.iTilemapHandle.GetTarget() != nullptr);
        CHILD_CHECK(map.GetTileColor(Vector3Int(1, 0, 0)).r == 1.0f);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(TilemapScripts, AnAnimatedTileShowsItsSecondFrameFromHalfASecond)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartTileScriptDomain());
        SetTileScriptHost(&GetMonoTileScriptHost());
        TimeManager* time = NewObject<TimeManager>();
        time->Reset();
        time->SetCaptureFramerate(20);
        SetManagerInContext(kTimeManagerSlot, time);
        SetIsWorldPlaying(true);
        GameObject* go = CreateGameObject("Map", "Transform", "Tilemap", nullptr);
        Tilemap& map = *go->QueryComponent<Tilemap>();
        // Two animation frames a second make each sprite last 0.5 seconds, so the change from
        // first to second falls at 0.5.
        map.SetAnimationFrameRate(2.0f);
        const Vector3Int cell(0, 0, 0);
        map.SetTileAsset(cell, MakeTile("AnimatedTile"));
        const TileAnimationData* animation = map.FindTileAnimation(cell);
        CHILD_CHECK(animation != nullptr && animation->m_AnimatedSprites.size() == 3);
        // The IDs are copied out here, so the loop below does not depend on the animation pointer
        // staying valid while the map updates.
        const InstanceID first = animation->m_AnimatedSprites[0].id, second = animation->m_AnimatedSprites[1].id;
        // The two sprites must differ, or the checks below could not tell which frame is shown.
        CHILD_CHECK(first != 0 && second != 0 && first != second);
        auto runUntil = [&](double seconds) {
            // At 20 captured frames a second each step is 0.05 seconds. The 0.52 limit lies
            // between the steps at 0.50 and 0.55, so small rounding in the summed time does not
            // change where the loop stops.
            while (time->GetCurTime() < seconds)
            {
                time->Update();
                // The animation area is added again on every step, before the map update that
                // follows it.
                map.AddAnimationArea(TileCellRect{0, 0, 0, 0});
                map.Update();
            }
        };
        runUntil(0.45);
        CHILD_CHECK(map.GetShownSprite(cell) == first);
        runUntil(0.52);
        CHILD_CHECK(map.GetShownSprite(cell) == second);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// Declared outside the unnamed namespace so that the names link to the modules' own definitions.
void RegisterGridModule();
void RegisterTilemapModule();

namespace
{
// A filler callback used only to take up free entries in the array.
void NoWork() {}
}

// A full internal-call array refuses the modules' script calls with the one message each; their
// other two entries are still added and the player goes on without the calls.
TEST(TilemapModules, AFullInternalCallArrayIsReportedAndRegistrationGoesOn)
{
    // This test runs in the test process itself, so changes to the shared registry would reach
    // later tests. The three counts are saved here and restored at the end.
    EngineLifecycleCallbacks& registry = GetEngineLifecycleCallbacks();
    const uint32_t internalCalls = registry.afterInternalCallsRegistered.GetCount();
    const uint32_t engineInitialized = registry.afterEngineInitialized.GetCount();
    const uint32_t cleanup = registry.engineCleanup.GetCount();
    // Registers the same function repeatedly, so the loop relies on the array accepting
    // duplicates.
    while (registry.afterInternalCallsRegistered.GetCount() < kMaxCallback)
        registry.afterInternalCallsRegistered.Register(NoWork);
    LogCapture log;
    RegisterGridModule();
    RegisterTilemapModule();
    // One refusal from each module gives 2. These checks are expectations, not assertions, so a
    // failure still lets the trimming below run.
    EXPECT_EQ(log.Count("Callback registration failed. Increase kMaxCallback."), 2u) << log.All();
    EXPECT_EQ(registry.afterEngineInitialized.GetCount(), engineInitialized + 2);
    EXPECT_EQ(registry.engineCleanup.GetCount(), cleanup + 2);
    // Removes entries from the end until the saved count is reached, leaving the earlier
    // registrations in place. Repeated fillers are identical, so it does not matter which of them
    // is removed.
    auto trim = [](CallbackArray<>& array, uint32_t count) {
        while (array.GetCount() > count)
            array.Unregister(reinterpret_cast<CallbackArray<>::Function>(array.GetEntry(array.GetCount() - 1).function));
    };
    trim(registry.afterInternalCallsRegistered, internalCalls);
    trim(registry.afterEngineInitialized, engineInitialized);
    trim(registry.engineCleanup, cleanup);
}
