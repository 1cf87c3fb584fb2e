#pragma once
// A file system over the real local disk, with a fresh temporary folder as the engine's current
// directory, created and destroyed around each test.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Testing/TemporaryFolder.h"

class LocalDiskFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.Path().empty());
        SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
        fileSystem = CreateFileSystem();
        local = static_cast<PosixFileSystem*>(fileSystem->GetLocalHandler());
        previousDirectory = FileSystem::SetCurrentDirectory(core::string(folder.Path().c_str()));
    }
    void TearDown() override
    {
        FileSystem::SetCurrentDirectory(previousDirectory);
        DestroyFileSystem();
        SetLocalFileSystemFactory(nullptr);
    }

    // Absolute path of a name inside the temporary folder.
    std::string At(const std::string& relative) const { return folder.Join(relative); }
    core::string Engine(const std::string& text) const { return core::string(text.c_str()); }

    TemporaryFolder folder;
    FileSystem* fileSystem = nullptr;
    PosixFileSystem* local = nullptr;
    core::string previousDirectory;
};
