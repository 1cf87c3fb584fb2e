// DeleteAll for scripts: the delete-all callbacks around the deletion, then the file written.
#include <gtest/gtest.h>
#include <cstdlib>
#include <sys/stat.h>
#include <fstream>
#include <sstream>
#include <string>
#include "Platform/Linux/PlayerPrefs.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Platform/Linux/PlayerPrefsBindings.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace
{
std::string ReadFileText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void CallDeleteAll()
{
    FindInternalCallInBlockAs<void (*)()>(GetPlayerPrefsBindingBlock(), "TovanEngine.PlayerPrefs::DeleteAll")();
}

std::string s_Calls;
void Record(bool deleted)
{
    s_Calls += deleted ? "after:" : "before:";
    s_Calls += PlayerPrefs::HasKey(core::string("kept")) ? "present " : "gone ";
}
void RecordWithUserData(const void* userData, bool deleted)
{
    s_Calls += static_cast<const char*>(userData);
    s_Calls += deleted ? "1 " : "0 ";
}

// The child's file system and configuration folder lie in the temporary folder; without player
// settings the prefs live in ".../tovan3d/unknown/unknown".
void UseConfigurationFolderIn(const TemporaryFolder& folder)
{
    mkdir(folder.Join("config").c_str(), 0755);
    setenv("XDG_CONFIG_HOME", folder.Join("config").c_str(), 1);
    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    CreateFileSystem();
}

std::string PrefsFile(const TemporaryFolder& folder) { return folder.Join("config/tovan3d/unknown/unknown/prefs"); }

// The prefs, the file system and the callbacks are process-wide: each case runs in a process of its
// own. A fresh process, not a forked one: earlier tests of this program leave engine threads
// running (the object model's procedural material worker), and a forked child of a threaded parent
// can wait forever on a lock such a thread held at the fork (the address checker's allocator).
// The folder is made inside that process, which ends without returning here.
TEST(PlayerPrefsBindings, DeleteAllCallsEachCallbackBeforeAndAfterAndWritesTheFile)
{
    ChildResult result = RunInFreshProcess([] {
        TemporaryFolder folder;
        UseConfigurationFolderIn(folder);
        RegisterRuntimeInitializeAndCleanup::RunInitializers();
        PlayerPrefs::SetInt(core::string("kept"), 3);
        PlayerPrefs::Sync();
        CHILD_CHECK(ReadFileText(PrefsFile(folder)).find("kept") != std::string::npos);
        GetPlayerPrefsDeleteAllCallbacks().Register(Record);
        GetPlayerPrefsDeleteAllCallbacks().Register(RecordWithUserData, "connect:");
        CallDeleteAll();
        if (s_Calls != "before:present connect:0 after:gone connect:1 ")
        {
            printf("calls: %s\n", s_Calls.c_str());
            return 1;
        }
        CHILD_CHECK(ReadFileText(PrefsFile(folder)).find("kept") == std::string::npos);
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(PlayerPrefsBindings, DeleteAllWithoutCallbacksStillWritesTheEmptiedFile)
{
    ChildResult result = RunInFreshProcess([] {
        TemporaryFolder folder;
        UseConfigurationFolderIn(folder);
        RegisterRuntimeInitializeAndCleanup::RunInitializers();
        PlayerPrefs::SetInt(core::string("kept"), 3);
        PlayerPrefs::Sync();
        CallDeleteAll();
        std::string text = ReadFileText(PrefsFile(folder));
        CHILD_CHECK(!text.empty() && text.find("kept") == std::string::npos);
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
}
