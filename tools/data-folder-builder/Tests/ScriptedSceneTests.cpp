// The builder's test game with scripts: its first scene loaded through the scene manager and the
// preload thread, its behaviours bound to the game's scripts, then frames run through the player
// loop's behaviour and delayed-call stages.
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/CurrentDirectory.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Scene/PreloadManagerOperation.h"
#include "Runtime/Core/Guid/GUID.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingThreadAttachment.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerLifecycle.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerLoopStages.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Scene/LoadingServices.h"
#include "Runtime/Scene/PreloadManager.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Serialization/GlobalGameManagerLoading.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "tools/data-folder-builder/DataFolderBuilder.h"

namespace
{
// One frame's behaviour and delayed-call stages, in the order the player loop runs them (the
// fixed steps need the frame clock and are left out).
void RunScriptStagesOfOneFrame()
{
    const int32_t kScriptStages[] = { 29, 62, 64, 75, 82 };
    PlayerLoopCallbacks& callbacks = GetPlayerLoopCallbacks();
    for (int32_t position = 1; position <= kPlayerLoopPositionCount; ++position)
    {
        int32_t slot = GetPlayerLoopSlotAtPosition(position);
        for (int32_t stage : kScriptStages)
            if (slot == stage && callbacks.slots[slot] != nullptr)
                callbacks.slots[slot]();
    }
}

std::string ScriptLogLines(const LogCapture& log)
{
    std::string lines;
    for (const LogCapture::Entry& entry : log.Entries())
        // The scripts' lines; the scene load reports its unload time too.
        if (entry.type == kLogTypeLog && entry.message.rfind("UnloadTime", 0) != 0)
            lines += (lines.empty() ? "" : "|") + entry.message;
    return lines;
}

// In a child: the data folder written into the folder with the runtime beside it, the game's
// scripts loaded, the global managers read and the scene manager ready; false on a failed step.
bool StartScriptedGame(const TemporaryFolder& folder, const databuilder::DataFolderDescription& description)
{
    playertests::EnsurePlayerObjectModel();
    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    CreateFileSystem();
    if (!databuilder::WriteDataFolder(folder.Path(), description))
        return false;
    // The runtime and the assemblies come with the data folder.
    for (const char* entry : { "Managed", "MonoBleedingEdge" })
        if (symlink(MonoTestDataPath(entry).c_str(), (folder.Path() + "/" + entry).c_str()) != 0)
            return false;
    SetCurrentDirectory(folder.Path().c_str());
    if (!StartTestScriptingRuntime(kScriptingRuntimeVersionLatest))
        return false;
    MonoManager* scripts = TOVAN_NEW(MonoManager, kMemMono)(kMemMono, kCreateObjectDefault);
    if (!ReloadGameScripts(*scripts))
        return false;
    CreateAsyncReadManager();
    CreatePersistentManager();
    InstallScriptBehaviourBinding();
    (void)LoadGlobalGameManagersAndAssets("globalgamemanagers", "globalgamemanagers.assets",
        (1u << kBuildSettingsSlot) | (1u << kTimeManagerSlot) | (1u << kQualitySettingsSlot) | (1u << kDelayedCallManagerSlot));
    if (GetManagerFromContext(kBuildSettingsSlot) == nullptr || GetDelayedCallManager() == nullptr)
        return false;
    SetIsWorldPlaying(true);
    CreateSceneManager();
    GetSceneManager().CreateSceneAndActivate();
    RegisterCorePlayerLoopCallbacks();
    return true;
}
}


TEST(BuiltScriptedScene, PlayerScriptRunsItsMessagesInOrder)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        TemporaryFolder folder;
        databuilder::DataFolderDescription description;
        databuilder::SceneDescription main;
        main.path = "Assets/Main.scene";
        main.scripts = { "Player" };
        description.scenes = { main };
        CHILD_CHECK(StartScriptedGame(folder, description));

        LogCapture log;
        CHILD_CHECK(LoadFirstScene(false) == nullptr);
        for (int frame = 0; frame < 3; ++frame)
            RunScriptStagesOfOneFrame();
        std::string lines = ScriptLogLines(log);
        if (lines.rfind("Awake|OnEnable|Start|Update 1|LateUpdate 1|Update 2", 0) != 0)
            printf("log: %s\n%s\n", lines.c_str(), log.All().c_str());
        CHILD_CHECK(lines.rfind("Awake|OnEnable|Start|Update 1|LateUpdate 1|Update 2", 0) == 0);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

// Scripts of a scene loaded in the background resolve their classes and take their caches on
// "TovanPreload" while the main thread takes and lets go caches of the same classes.
TEST(BuiltScriptedScene, PreloadThreadResolvesScriptsWhileTheMainThreadReleasesCaches)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        TemporaryFolder folder;
        databuilder::DataFolderDescription description;
        databuilder::SceneDescription main;
        main.path = "Assets/Main.scene";
        databuilder::SceneDescription level;
        level.path = "Assets/Level1.scene";
        level.rootCount = 16;
        level.scripts = { "Player", "EarlyScript", "EmptyUpdate" };
        description.scenes = { main, level };
        CHILD_CHECK(StartScriptedGame(folder, description));
        CHILD_CHECK(LoadFirstScene(false) == nullptr);

        ScriptingClassPtr classes[] = { FindGameClass("", "Player"), FindGameClass("", "EarlyScript"), FindGameClass("", "EmptyUpdate") };
        PreloadManagerOperation* load = GetSceneManager().LoadSceneAsync(core::string("Assets/Level1.scene"), core::string("level1"),
            core::string("sharedassets1.assets"), GUID(), 1, kSceneLoadAdditive, false, nullptr);
        CHILD_CHECK(load != nullptr);
        int rounds = 0;
        while (!load->IsDone() && rounds < 100000)
        {
            for (ScriptingClassPtr klass : classes)
                MonoScriptCache::Release(AcquireScriptCache(klass, false, nullptr, 0));
            GetPreloadManager().UpdatePreloading();
            ++rounds;
        }
        CHILD_CHECK(load->IsDone());
        load->Release();

        dynamic_array<Object*, 16> behaviours;
        Object::FindObjectsOfType(MonoBehaviour::GetTypeStatic(), behaviours);
        CHILD_CHECK(behaviours.size() == 16 * 3);
        for (Object* behaviour : behaviours)
            CHILD_CHECK(static_cast<MonoBehaviour*>(behaviour)->GetInstance() != nullptr);
        // The level's three scripts and every behaviour share three caches.
        CHILD_CHECK(GetRegisteredScriptCacheCount() >= 3);
        for (ScriptingClassPtr klass : classes)
            CHILD_CHECK(FindScriptCache(ScriptCacheKeyForClass(klass))->GetRefCount() == 1 + 16 + 1);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
