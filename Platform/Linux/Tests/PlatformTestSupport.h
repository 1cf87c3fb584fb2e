#pragma once
// Shared pieces of the platform tests: a file system over the real disk, fake player settings,
// fake programs on a private "PATH", and the platform's outside sources put back after a test.
#include <gtest/gtest.h>
#include <string>
#include "Platform/Linux/PlatformSources.h"
#include "Platform/Linux/PlayerSettingsAccess.h"
#include "Runtime/Testing/TemporaryFolder.h"

// A file system over the disk, with the temporary folder as the engine's current directory.
class PlatformDiskTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    core::string Engine(const std::string& text) const { return core::string(text.c_str()); }

    TemporaryFolder folder;
    core::string previousDirectory;
};

// Installs player settings with these names until destroyed (none at all when not created).
class FakePlayerSettings
{
public:
    FakePlayerSettings(const char* company, const char* product, const char* bundleVersion = "");
    ~FakePlayerSettings();
};

// Links the fake program (which records its arguments to $RECORD and sleeps $SLEEP seconds)
// into the folder under the given name.
void InstallFakeProgram(const TemporaryFolder& folder, const std::string& relative);
// Writes an executable shell script; the first line is "#!/bin/sh".
void WriteProgram(const TemporaryFolder& folder, const std::string& relative, const std::string& body);
// The whole file, or "" when it is missing.
std::string ReadFileText(const std::string& path);
// Waits (a few seconds at most) until the file exists and is not empty.
bool WaitForFile(const std::string& path);
