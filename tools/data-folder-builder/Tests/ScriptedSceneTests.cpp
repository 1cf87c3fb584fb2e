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
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingThreadAttachment.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Mono/Tests/ScriptTestSupport.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerLifecycle.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerLoopStages.h"
#include "Runtime/Player/Tests/PlayerTestSupport.h"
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
void* CurrentScriptingDomain()
{
    return GetRootScriptingDomain();
}

void AttachPreloadThread(void* domain)
{
    AttachCurrentThreadToScripting(static_cast<ScriptingDomainPtr>(domain));
}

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
}

TEST(BuiltScriptedScene, PlayerScriptRunsItsMessagesInOrder)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        playertests::EnsurePlayerObjectModel();
        SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
        CreateFileSystem();
        TemporaryFolder folder;
        databuilder::DataFolderDescription description;
        databuilder::SceneDescription main;
        main.path = "Assets/Main.scene";
        main.scripts = { "Player" };
        description.scenes = { main };
        CHILD_CHECK(databuilder::WriteDataFolder(folder.Path(), description));
        // The runtime and the assemblies come with the data folder.
        for (const char* entry : { "Managed", "MonoBleedingEdge" })
            CHILD_CHECK(symlink(MonoTestDataPath(entry).c_str(), (folder.Path() + "/" + entry).c_str()) == 0);

        SetCurrentDirectory(folder.Path().c_str());
        CHILD_CHECK(StartTestScriptingRuntime(kScriptingRuntimeVersionLatest));
        MonoManager* scripts = TOVAN_NEW(MonoManager, kMemMono)(kMemMono, kCreateObjectDefault);
        CHILD_CHECK(ReloadGameScripts(*scripts));
        SceneLoadingServices& services = GetSceneLoadingServices();
        services.getCurrentScriptingDomain = CurrentScriptingDomain;
        services.attachScriptingThread = AttachPreloadThread;
        services.detachScriptingThread = DetachCurrentThreadFromScripting;

        CreateAsyncReadManager();
        CreatePersistentManager();
        InstallScriptBehaviourBinding();
        core::string error = LoadGlobalGameManagersAndAssets("globalgamemanagers", "globalgamemanagers.assets",
            (1u << kBuildSettingsSlot) | (1u << kTimeManagerSlot) | (1u << kQualitySettingsSlot) | (1u << kDelayedCallManagerSlot));
        CHILD_CHECK(GetManagerFromContext(kBuildSettingsSlot) != nullptr);
        CHILD_CHECK(GetDelayedCallManager() != nullptr);
        SetIsWorldPlaying(true);
        CreateSceneManager();
        GetSceneManager().CreateSceneAndActivate();
        RegisterCorePlayerLoopCallbacks();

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
