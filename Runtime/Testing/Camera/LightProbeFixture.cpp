/*
 * Produces light probe sets from a serialized file that a Python script writes, and installs them
 * for code that looks up the current set. WriteProbeFixture runs the script and keeps its output
 * in memory, ReadProbeFixture deserializes an object from those bytes, and UseAsCurrentLightProbes
 * puts the set into the lightmap settings. That last function remembers settings it had to create,
 * so a final call with null is needed to remove them.
 */
#include "Runtime/Testing/Camera/LightProbeFixture.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include "Runtime/Camera/LightProbes/LightProbes.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace lightprobetest
{
ProbeFixture WriteProbeFixture(const std::vector<std::string>& options)
{
    ProbeFixture fixture;
    const char* root = getenv("TOVAN_SOURCE_DIR");
    EXPECT_NE(root, nullptr) << "TOVAN_SOURCE_DIR names the checkout (set by CTest)";
    // EXPECT_NE records the failure but does not stop the function, so the null root must return
    // here before it is made into a string.
    if (root == nullptr)
        return fixture;
    TemporaryFolder folder;
    std::vector<std::string> args = {std::string(root) + "/Runtime/Camera/LightProbes/Tests/light_probe_fixture.py", folder.Path()};
    args.insert(args.end(), options.begin(), options.end());
    ChildResult result = RunProgram("/usr/bin/python3", args);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // The files are read into the fixture here because the folder is local to this call.
    const std::string bytes = folder.ReadFile("probes.bin");
    fixture.file.assign(bytes.begin(), bytes.end());
    fixture.expectations = folder.ReadFile("expect.txt");
    return fixture;
}

LightProbes* ReadProbeFixture(const ProbeFixture& fixture, bool* throughTree)
{
    LightProbes* probes = NewObject<LightProbes>();
    SerializedFile* file = SerializedFile::Create();
    // The file is opened over the fixture's own bytes, so the fixture must stay unchanged until
    // the release below.
    EXPECT_EQ(file->OpenFromMemory(fixture.file.data(), fixture.file.size(), 0), kSerializedFileLoadSucceeded);
    const TypeTree* storedTree = nullptr;
    bool tree = false;
    EXPECT_TRUE(file->ReadObject(1, 0, true, &storedTree, &tree, *probes));
    file->Release();
    if (throughTree != nullptr)
        *throughTree = tree;
    return probes;
}

void UseAsCurrentLightProbes(LightProbes* set)
{
    static LightmapSettings* s_Made = nullptr;
    LightmapSettings* settings = GetLightmapSettingsIfExists();
    if (set == nullptr)
    {
        if (settings != nullptr)
            settings->SetLightProbes(kInstanceIDNone);
        // Settings are destroyed only if they were made here and are still in the slot; settings
        // from elsewhere just lose their probe set.
        if (s_Made != nullptr && settings == s_Made)
        {
            // The slot is emptied first so that the context does not point at a destroyed object.
            SetManagerInContext(kLightmapSettingsSlot, nullptr);
            DestroySingleObject(s_Made);
        }
        s_Made = nullptr;
        return;
    }
    if (settings == nullptr)
    {
        s_Made = NewObject<LightmapSettings>();
        SetManagerInContext(kLightmapSettingsSlot, s_Made);
        settings = s_Made;
    }
    settings->SetLightProbes(set->GetInstanceID());
}
}
