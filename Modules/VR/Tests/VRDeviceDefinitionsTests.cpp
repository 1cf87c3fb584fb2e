/*
 * Checks how device definitions get from registration to a running device. A registration is kept
 * only if the build list names it, a newer one takes the place of an older one with the same name,
 * and the device manager then creates the device from what is left. The first tests register
 * records made in memory. The later ones copy a real provider library to disk and load it, so that
 * the library registers itself. The build list has to be set before either kind of registration.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include "Modules/VR/Tests/VRTestSupport.h"
#include "Modules/VR/VRDevice.h"
#include "Modules/VR/VRDeviceDefinitions.h"
#include "Modules/VR/VRDeviceManager.h"
#include "Modules/VR/VRProviderLibrary.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Files/PlayerDataFolder.h"
#include "Runtime/Settings/NativePluginRegistry.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

using namespace vrtests;

namespace
{
core::string ModelOf(const TovanVRDeviceDefinition* definition)
{
    return core::string(definition->deviceModel);
}

// Changes and returns its own copy, so the caller's record is untouched. At most 63 characters are
// copied over a cleared field, so the model stays terminated, which ModelOf needs.
TovanVRDeviceDefinition WithModel(TovanVRDeviceDefinition definition, const char* model)
{
    std::memset(definition.deviceModel, 0, sizeof(definition.deviceModel));
    std::memcpy(definition.deviceModel, model, strnlen(model, sizeof(definition.deviceModel) - 1));
    return definition;
}
} // namespace

using VRDeviceDefinitions = VRTest;

// Three registrations leave two: "openvr" and "STEREO" match the list despite their case, and
// "split" is dropped. The lookup of "stere" shows that a mere prefix does not match.
TEST_F(VRDeviceDefinitions, OnlyNamesOfTheBuildListAreKeptIgnoringCase)
{
    SetBuildList({"OpenVR", "stereo"});
    Register(RecordingDefinition("openvr"));
    Register(RecordingDefinition("split"));
    Register(RecordingDefinition("STEREO"));
    ASSERT_EQ(GetVRDeviceDefinitionCount(), 2u);
    EXPECT_NE(FindVRDeviceDefinition(core::string("OpenVR")), nullptr);
    EXPECT_NE(FindVRDeviceDefinition(core::string("stereo")), nullptr);
    EXPECT_EQ(FindVRDeviceDefinition(core::string("split")), nullptr);
    EXPECT_EQ(FindVRDeviceDefinition(core::string("stere")), nullptr);
}

// The list goes from stereo, to stereo and split, to split and the second stereo. The replaced
// entry leaves its place and the new one is appended, so indices held across a registration can
// point at another definition.
TEST_F(VRDeviceDefinitions, ALaterRegistrationReplacesTheEarlierAtTheEnd)
{
    SetBuildList({"stereo", "split"});
    Register(WithModel(RecordingDefinition("stereo"), "first"));
    Register(RecordingDefinition("split"));
    Register(WithModel(RecordingDefinition("stereo"), "second"));
    ASSERT_EQ(GetVRDeviceDefinitionCount(), 2u);
    EXPECT_STREQ(GetVRDeviceDefinitionAt(0)->deviceName, "split");
    EXPECT_STREQ(ModelOf(GetVRDeviceDefinitionAt(1)).c_str(), "second");
}

// Sixty-four letters fill the field with no room for a terminator, so the comparison must stop at
// the field's end. The name of 65 letters shares all 64 bytes and must still be told apart.
TEST_F(VRDeviceDefinitions, AFullNameFieldIsComparedOverItsSixtyFourBytes)
{
    const std::string full(64, 'a');
    SetBuildList({full.c_str()});
    TovanVRDeviceDefinition definition = RecordingDefinition("");
    // Written as raw bytes because a string copy with a terminator would not fit.
    std::memset(definition.deviceName, 'a', sizeof(definition.deviceName));
    Register(definition);
    ASSERT_EQ(GetVRDeviceDefinitionCount(), 1u);
    EXPECT_NE(FindVRDeviceDefinition(core::string(full.c_str())), nullptr);
    EXPECT_EQ(FindVRDeviceDefinition(core::string((full + "a").c_str())), nullptr);
}

// The device keeps the definition it was made from; the replacement serves the next creation.
TEST_F(VRDeviceDefinitions, AReplacementLeavesTheLoadedDeviceItsDefinition)
{
    SetBuildList({"TestHMD"});
    Register(WithModel(RecordingDefinition("TestHMD"), "first"));
    GetVRDeviceManager()->LoadStartupDevice();
    VRDevice* device = GetVRDevice();
    ASSERT_NE(device, nullptr);
    // The address is kept as well as the text, to show that the old record is neither moved nor
    // overwritten while the device uses it.
    const TovanVRDeviceDefinition* used = &device->GetDefinition();
    Register(WithModel(RecordingDefinition("TestHMD"), "second"));
    EXPECT_EQ(&device->GetDefinition(), used);
    EXPECT_STREQ(ModelOf(used).c_str(), "first");
    EXPECT_STREQ(ModelOf(FindVRDeviceDefinition(core::string("TestHMD"))).c_str(), "second");
    VRDeviceNameList names;
    names.push_back(core::string("TestHMD"));
    // Creating by name looks the definition up afresh and so finds the second one. The earlier
    // device and used pointers are not read after this call.
    GetVRDeviceManager()->CreateDevice(names, true);
    ASSERT_NE(GetVRDevice(), nullptr);
    EXPECT_STREQ(ModelOf(&GetVRDevice()->GetDefinition()).c_str(), "second");
}

// A value counts only when its valid flag is set: the stored 11.5 has none, so the call fails and
// gives 0. Null statistics fail in the same way. The outputs start at -1 to show that a failing
// call still writes them.
TEST_F(VRDeviceDefinitions, StatisticsAnswerOnlyValidValuesOfAnActiveDevice)
{
    VRDeviceStatistics stats{};
    stats.gpuTimeLastFrame.value.floatValue = 11.5f;
    stats.droppedFrameCount.valid = 1;
    stats.droppedFrameCount.value.intValue = 3;
    float gpu = -1.0f;
    int32_t dropped = -1, presents = -1;
    EXPECT_FALSE(TryGetGPUTimeLastFrame(&stats, gpu));
    EXPECT_EQ(gpu, 0.0f);
    EXPECT_TRUE(TryGetDroppedFrameCount(&stats, dropped));
    EXPECT_EQ(dropped, 3);
    EXPECT_FALSE(TryGetFramePresentCount(nullptr, presents));
    EXPECT_EQ(presents, 0);
}


// Follows a provider from its file to a running device. Loading runs the library's
// TovanPluginLoad, so the definition can be found before the manager does anything.
TEST_F(VRProviderPlugin, TheListedProviderIsCreatedOnceWithOneSuccessLine)
{
    SetBuildList({"TestHMD"});
    CopyProviderTo(m_Folder.Join("Plugins/libTestHMD.so"));
    LogCapture log;
    ASSERT_NE(LoadVRProviderLibrary("TestHMD"), nullptr) << log.All();
    EXPECT_TRUE(log.Contains("Plugins/libTestHMD.so")) << log.All();
    ASSERT_NE(FindVRDeviceDefinition(core::string("TestHMD")), nullptr);
    // Started after the load, so it captures only what creating the device prints.
    ConsoleCapture console;
    GetVRDeviceManager()->PreCreateDevice();
    GetVRDeviceManager()->LoadStartupDevice();
    ASSERT_NE(GetVRDevice(), nullptr);
    EXPECT_STREQ(GetVRDevice()->GetModel().c_str(), "Test HMD");
    EXPECT_EQ(console.Count("[VRDevice] Successfully created device TestHMD.\n"), 1u) << console.All();
    // Counting the bare tag as well shows that the success line is the only one the device code
    // printed.
    EXPECT_EQ(console.Count("[VRDevice]"), 1u) << console.All();
}

// The library itself loads, but its registration is dropped because the list names only "Other".
// Startup then has nothing to create and prints no device line, not even a failure.
TEST_F(VRProviderPlugin, AProviderTheBuildDoesNotListCreatesNothing)
{
    SetBuildList({"Other"});
    CopyProviderTo(m_Folder.Join("Plugins/libTestHMD.so"));
    ASSERT_NE(LoadVRProviderLibrary("TestHMD"), nullptr);
    ConsoleCapture console;
    GetVRDeviceManager()->PreCreateDevice();
    GetVRDeviceManager()->LoadStartupDevice();
    EXPECT_EQ(GetVRDevice(), nullptr);
    EXPECT_EQ(console.Count("[VRDevice]"), 0u) << console.All();
    EXPECT_STREQ(GetVRDeviceManager()->GetLoadedDeviceName().c_str(), "None");
}

// The library is placed in the working directory and not in the Plugins folder, so a search that
// fell back to the current directory would find it and fail the test.
TEST_F(VRProviderPlugin, AProviderOnlyInTheWorkingDirectoryIsNotLoaded)
{
    SetBuildList({"TestHMD"});
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    const std::string beside = std::string(cwd) + "/libTestHMD.so";
    CopyProviderTo(beside);
    LogCapture log;
    EXPECT_EQ(LoadVRProviderLibrary("TestHMD"), nullptr);
    EXPECT_TRUE(log.Contains("was not found in the data folder's Plugins folder")) << log.All();
    EXPECT_EQ(FindVRDeviceDefinition(core::string("TestHMD")), nullptr);
    // Removes the copy, which lies outside the test's own folder. The checks after the copy are
    // EXPECTs, which do not leave the function on failure, so this line is still reached.
    unlink(beside.c_str());
}
