/*
 * Gives each test a fresh file system over an in-memory local disk, with "/data" as current
 * directory, and undoes this in reverse order afterwards.
 */
#pragma once
// A file system whose local disk is a map, created and destroyed around each test.
#include <gtest/gtest.h>
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/Tests/FakeFileSystems.h"

class FileSystemFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetLocalFileSystemFactory(&CreateMapLocalFileSystem);
        fileSystem = CreateFileSystem();
        // The cast holds only because the factory was registered before CreateFileSystem ran.
        local = static_cast<MapLocalFileSystem*>(fileSystem->GetLocalHandler());
        local->store.directories.insert("/");
        previousDirectory = FileSystem::SetCurrentDirectory(core::string("/data"));
    }
    void TearDown() override
    {
        // The current directory is static and would otherwise carry over.
        FileSystem::SetCurrentDirectory(previousDirectory);
        DestroyFileSystem();
        SetLocalFileSystemFactory(nullptr);
    }

    FileSystem* fileSystem = nullptr;
    MapLocalFileSystem* local = nullptr;
    core::string previousDirectory;
};
