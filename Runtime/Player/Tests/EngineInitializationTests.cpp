/*
 * Tests engine start-up from pre-initialisation to one player loop frame, with each test body in a
 * child run of this program. The parent enters InFreshProcess, starts the child with a filter for
 * the same test, checks its exit code and output, and skips the body. The child gets true back
 * once the file system factory is set and the probe class registered. The probe's initialiser and
 * the lifecycle callbacks record in globals what they saw at their moment, and the test reads
 * those afterwards.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Core/Version/BuildInfo.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/EngineInitialization.h"
#include "Runtime/Graphics/RendererPlayerLoop.h"
#include "Runtime/Player/PlayerLifecycle.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace enginestart
{
// A class of the tests' own whose class initialiser records what existed when the classes were
// initialised, and whose index tells whether the classes were indexed before the modules started.
class EngineStartProbe : public Object
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(EngineStartProbe, Object)
public:
    using Super::Super;
};
RTTI EngineStartProbe::ms_Type = {};
const int32_t kProbePersistentTypeID = kFirstTestPersistentTypeID + 2902;
const int32_t kGraphicsSettingsPersistentTypeID = 30;

bool g_ScreenExistedAtClassInitialization = false;
void InitializeProbe()
{
    g_ScreenExistedAtClassInitialization = GetScreenManagerPtr() != nullptr;
}

bool g_ModulesSawIndexedClasses = false;
bool g_ModulesSawMessageTables = false;
// Samples both facts while start-up is still running. A check after it could not tell whether they
// were already true when the modules started.
void ModuleStartUp()
{
    g_ModulesSawIndexedClasses = EngineStartProbe::GetTypeStatic()->runtimeTypeIndex != kRuntimeTypeIndexUnassigned;
    g_ModulesSawMessageTables = kOnApplicationPause.messageIndex >= 0;
}

// A count rather than a flag, so that loading the managers twice would show.
int g_ManagersLoaded = 0;
void CountManagersLoaded()
{
    ++g_ManagersLoaded;
}

const char* const kFreshProcessVariable = "TOVAN_PLAYER_ENGINE_START_PROCESS";

// Engine start-up happens once per process: the test body runs in a fresh run of this program.
bool InFreshProcess(const std::string& expectedOutput = std::string())
{
    // The presence of the variable, not its value, marks the child; without this test the child
    // would start another child.
    if (std::getenv(kFreshProcessVariable) != nullptr)
    {
        // As the player's main does: the platform's local disk before the file system exists.
        SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
        PlayerPreInitialize();
        // Has to come before the body initialises the engine, so that the probe is among the
        // classes whose initialisers run.
        TypeManager::Get()->RegisterType(MakeTypeRegistrationDescriptor<EngineStartProbe>(
            ClassRegistration{.persistentTypeID = kProbePersistentTypeID, .callbacks = {.initialize = &InitializeProbe}}));
        return true;
    }
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Gives the child a filter such as "--gtest_filter=EngineStart.<test name>", so it runs this
    // one test.
    std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    // On Linux this path names the running program itself, wherever it was started from.
    ChildResult result = RunProgram("/proc/self/exe", {filter}, {std::string(kFreshProcessVariable) + "=1"});
    // A failed expectation in the child makes its exit code non-zero, which carries the failure to
    // the parent along with the child's output.
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // The console prints of start-up reach the output, not the log.
    EXPECT_NE(result.output.find(expectedOutput), std::string::npos) << result.output;
    return false;
}

// Builds one entry of the writer's type list; fields is ready-made JSON placed between the
// brackets, not a field name.
std::string ManagerType(int32_t classID, const char* name, const std::string& fields = "")
{
    return "{\"classID\": " + std::to_string(classID) + ", \"className\": \"" + name + "\", \"fields\": [" + fields + "]}";
}

// "globalgamemanagers" with the managers at slot + 1 and "globalgamemanagers.assets" with an
// empty preload list at 1, written by the independent writer.
void WriteDataFolder(const TemporaryFolder& folder)
{
    const char* root = std::getenv("TOVAN_SOURCE_DIR");
    ASSERT_NE(root, nullptr) << "TOVAN_SOURCE_DIR names the checkout (set by CTest)";
    std::string types = ManagerType(129, "PlayerSettings") + ", " + ManagerType(13, "InputManager") + ", " +
                        ManagerType(141, "BuildSettings", "{\"name\": \"m_Version\", \"type\": \"string\"}") + ", " +
                        ManagerType(kGraphicsSettingsPersistentTypeID, "GraphicsSettings") + ", " + ManagerType(47, "QualitySettings") + ", " +
                        ManagerType(300, "RuntimeInitializeOnLoadManager") + ", " + ManagerType(5, "TimeManager");
    // "type" is a position in the list above, so the two must be kept in step: object 11 has type
    // 2, the third entry, BuildSettings. The ids are the manager slots plus one.
    std::string objects = "{\"id\": 1, \"type\": 0}, {\"id\": 2, \"type\": 1}, {\"id\": 11, \"type\": 2, \"values\": {\"m_Version\": \"2017.4.1f1\"}}, "
                          "{\"id\": 7, \"type\": 3}, {\"id\": 12, \"type\": 4}, {\"id\": 19, \"type\": 5}, {\"id\": 8, \"type\": 6}";
    folder.WriteFile("settings.json", "{\"version\": 17, \"types\": [" + types + "], \"objects\": [" + objects + "]}");
    folder.WriteFile("assets.json", "{\"version\": 17, \"types\": [" + ManagerType(150, "PreloadData") + "], \"objects\": [{\"id\": 1, \"type\": 0}]}");
    std::string writer = std::string(root) + "/tools/serialized_file_writer.py";
    // Each pair holds the JSON input before the colon and the file to write after it.
    for (const char* pair : {"settings.json:globalgamemanagers", "assets.json:globalgamemanagers.assets"})
    {
        std::string names(pair);
        std::string json = names.substr(0, names.find(':'));
        std::string file = names.substr(names.find(':') + 1);
        ChildResult result = RunProgram("/usr/bin/python3", {writer, folder.Join(json), folder.Join(file)});
        ASSERT_EQ(result.exitCode, 0) << result.output;
    }
}
}

using namespace enginestart;

TEST(EngineStart, AFolderWithoutGlobalGameManagersEndsInitialisation)
{
    // Named after the test's own process (the fresh one's parent), so that runs of this program in
    // parallel, from other checkouts or flavours, never share the folder.
    const pid_t testProcess = std::getenv(kFreshProcessVariable) != nullptr ? getppid() : getpid();
    // Parent and child must build the same path: the child creates the folder, and the parent
    // looks for its name in the child's output.
    const std::string empty = "/tmp/tovan-player-empty-data-" + std::to_string(testProcess);
    if (!InFreshProcess("No GlobalGameManagers file was found at " + empty + ", quitting player!\n"))
        return;
    ASSERT_EQ(system(("rm -rf " + empty + " && mkdir " + empty).c_str()), 0);
    LogCapture log;
    // The missing file makes initialisation return false and print to the console, without an
    // error in the log.
    EXPECT_FALSE(PlayerInitEngineNoGraphics(empty.c_str()));
    EXPECT_EQ(log.CountOfType(kLogTypeError), 0u) << log.All();
    (void)system(("rm -rf " + empty).c_str());
}

TEST(EngineStart, InitialisesInOrderLoadsTheManagersAndStartsGraphicsOnce)
{
    // The version line is printed by the first call only.
    if (!InFreshProcess(std::string("Initialize engine version: ") + GetEngineVersionWithRevision() +
                        "\n[graphics initialised once]\n[graphics initialised twice]\n"))
        return;
    TemporaryFolder folder;
    WriteDataFolder(folder);
    // Both callbacks fire during initialisation, so they must be registered before it starts.
    GetEngineLifecycleCallbacks().afterEngineInitialized.Register(&ModuleStartUp);
    GetGlobalCallbacks().didLoadGlobalManagers.Register(&CountManagersLoaded);

    ASSERT_TRUE(PlayerInitEngineNoGraphics(folder.Path().c_str()));
    EXPECT_EQ(g_ManagersLoaded, 1);
    EXPECT_TRUE(g_ModulesSawIndexedClasses);
    EXPECT_TRUE(g_ModulesSawMessageTables);
    EXPECT_TRUE(g_ScreenExistedAtClassInitialization);
    for (int32_t slot : {kPlayerSettingsSlot, kInputManagerSlot, kBuildSettingsSlot, kGraphicsSettingsSlot, kQualitySettingsSlot})
        EXPECT_NE(GetManagerFromContext(slot), nullptr) << slot;
    EXPECT_NE(GetPlayerLoopCallbacks().slots[0], nullptr) << "the core stages are installed";

    ASSERT_TRUE(InitializeEngineGraphics(true));
    printf("[graphics initialised once]\n");
    // Output to a pipe or file is normally buffered in blocks; flushing puts the marker out before
    // anything written later by other means.
    fflush(stdout);
    EXPECT_TRUE(InitializeEngineGraphics(true));
    printf("[graphics initialised twice]\n");
    fflush(stdout);
    // Capture begins here, so the error count at the end covers this last graphics call and the
    // frame, not the earlier steps.
    LogCapture log;
    // Graphics is already running by now, so this checks that the player's own entry point accepts
    // that too.
    EXPECT_TRUE(PlayerInitEngineGraphics(true)) << log.All();
    EXPECT_NE(GetManagerFromContext(kTimeManagerSlot), nullptr);
    EXPECT_TRUE(GetGlobalCallbacks().unraised37.Contains(&ClearRendererScenes));

    // One frame runs on the initialised engine.
    SetPlayerLoopBatchMode(true);
    PlayerLoop();
    EXPECT_EQ(log.CountOfType(kLogTypeError), 0u) << log.All();
}
