/*
 * Implements the support code of the platform tests. The fixture puts a file system over the real
 * disk and makes the temporary folder current, then undoes this in reverse order. Fake settings
 * are answered from file-scope strings, and the remaining helpers write scripts, link the fake
 * program, and read or await files.
 */
#include "Platform/Linux/Tests/PlatformTestSupport.h"
#include <chrono>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include "Platform/Linux/PlayerSettingsAccess.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"

namespace
{
// There is one set of names per process: a second FakePlayerSettings replaces the names of the
// first, and destroying either one removes the settings function.
std::string s_Company, s_Product, s_BundleVersion;

bool AnswerFakeSettings(PlayerSettingsNames& out)
{
    out.companyName = s_Company.c_str();
    out.productName = s_Product.c_str();
    out.bundleVersion = s_BundleVersion.c_str();
    return true;
}
} // namespace

void PlatformDiskTest::SetUp()
{
    ResetPlatformSources();
    // The factory must be in place before the file system is created, and the file system before
    // the current directory can be set.
    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    CreateFileSystem();
    previousDirectory = FileSystem::SetCurrentDirectory(core::string(folder.Path().c_str()));
}

void PlatformDiskTest::TearDown()
{
    // Restored while the file system that carries out the call still exists.
    FileSystem::SetCurrentDirectory(previousDirectory);
    DestroyFileSystem();
    SetLocalFileSystemFactory(nullptr);
    ResetPlatformSources();
}

FakePlayerSettings::FakePlayerSettings(const char* company, const char* product, const char* bundleVersion)
{
    s_Company = company;
    s_Product = product;
    s_BundleVersion = bundleVersion;
    SetPlayerSettingsNamesFunction(&AnswerFakeSettings);
}

FakePlayerSettings::~FakePlayerSettings()
{
    SetPlayerSettingsNamesFunction(nullptr);
}

void WriteProgram(const TemporaryFolder& folder, const std::string& relative, const std::string& body)
{
    folder.WriteFile(relative, "#!/bin/sh\n" + body);
    chmod(folder.Join(relative).c_str(), 0755);
}

void InstallFakeProgram(const TemporaryFolder& folder, const std::string& relative)
{
    // Writing a file first creates any parent folders; it is then removed, because symlink fails
    // on an existing path.
    folder.WriteFile(relative, "");
    std::string path = folder.Join(relative);
    unlink(path.c_str());
    if (symlink(TOVAN_FAKE_PROGRAM, path.c_str()) != 0)
        ADD_FAILURE() << "cannot link " << path;
}

std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WaitForFile(const std::string& path)
{
    // 500 tries 10 ms apart give about five seconds.
    for (int i = 0; i < 500; ++i)
    {
        struct stat info;
        if (stat(path.c_str(), &info) == 0 && info.st_size > 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
