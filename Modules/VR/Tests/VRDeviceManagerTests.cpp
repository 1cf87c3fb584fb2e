/*
 * Checks which device the VR manager chooses from the build list and the command line, and how it
 * loads, keeps, reloads and unloads it. StartUp() runs the two start-up steps, creating a device
 * and then loading one. Later requests made through LoadVRDevicesByName() are only noted and take
 * effect in the next Update(), so the tests call Update() before they look at the result. The
 * provider's counters, the log and the console output show what happened on the way.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Modules/VR/Tests/VRTestSupport.h"
#include "Modules/VR/VRDevice.h"
#include "Modules/VR/VRDeviceDefinitions.h"
#include "Modules/VR/VRDeviceManager.h"
#include "Runtime/Camera/Component/CameraVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Testing/LogCapture.h"

using namespace vrtests;

namespace
{
// Plain standard strings, so that a list can be compared as a whole and printed by the test
// framework when it differs.
std::vector<std::string> Names(const VRDeviceNameList& list)
{
    std::vector<std::string> out;
    for (const core::string& name : list)
        out.emplace_back(name.c_str());
    return out;
}

VRDeviceNameList List(std::vector<const char*> names)
{
    VRDeviceNameList list;
    for (const char* name : names)
        list.push_back(core::string(name));
    return list;
}

// Makes no check of its own, because some tests expect that no device comes out of it.
void StartUp()
{
    GetVRDeviceManager()->PreCreateDevice();
    GetVRDeviceManager()->LoadStartupDevice();
}
} // namespace

using VRDeviceManagerTest = VRTest;

TEST_F(VRDeviceManagerTest, TheCommandLineNamesGoInFrontOfTheBuildList)
{
    struct Case
    {
        std::vector<const char*> build;
        std::vector<const char*> arguments;
        std::vector<std::string> expected;
    };
    // Empty parts between commas are dropped, so "split,,stereo" gives two names, placed before
    // the build's. An empty build list gives "None" whatever the arguments say. Duplicates are
    // kept: ",stereo," before a build with stereo gives stereo twice.
    const Case cases[] = {
        {{"OpenVR"}, {"-vrmode", "split,,stereo"}, {"split", "stereo", "OpenVR"}},
        {{}, {"-vrmode", "split"}, {"None"}},
        {{"stereo", "split"}, {}, {"stereo", "split"}},
        {{"stereo"}, {"-vrmode", ",stereo,"}, {"stereo", "stereo"}},
    };
    for (const Case& c : cases)
    {
        SetBuildList(c.build);
        SetCommandLine(c.arguments);
        // A new list for each case, so names from the case before cannot remain in it.
        VRDeviceNameList supported;
        GetSupportedVRDevices(supported);
        EXPECT_EQ(Names(supported), c.expected);
    }
}

TEST_F(VRDeviceManagerTest, AnEmptyBuildListMakesNoDeviceWhateverTheCommandLine)
{
    SetBuildList({});
    SetCommandLine({"-vrmode", "split"});
    ConsoleCapture console;
    StartUp();
    EXPECT_EQ(GetVRDeviceInterface(), nullptr);
    EXPECT_EQ(GetCameraVRInterface(), nullptr);
    EXPECT_STREQ(GetVRDeviceManager()->GetLoadedDeviceName().c_str(), "None");
    // Running without a device is no failure here: not one console line with this prefix is
    // expected.
    EXPECT_EQ(console.Count("[VRDevice]"), 0u);
}

// "None" stands for running without a device, but only a build that lists it has its definition.
TEST_F(VRDeviceManagerTest, ANoneFirstInTheListRunsWithoutADevice)
{
    SetBuildList({"stereo", "None"});
    // The command line goes in front, so the names are None, stereo, None. The first one ends the
    // search and stereo is not loaded, although the build has it.
    SetCommandLine({"-vrmode", "None"});
    StartUp();
    EXPECT_EQ(GetVRDeviceInterface(), nullptr);
    EXPECT_STREQ(GetVRDeviceManager()->GetLoadedDeviceName().c_str(), "None");
    // With the argument gone the list is stereo, None, and the same manager can be started again
    // and loads stereo.
    SetCommandLine({});
    StartUp();
    ASSERT_NE(GetVRDevice(), nullptr);
    EXPECT_STREQ(GetVRDeviceManager()->GetLoadedDeviceName().c_str(), "stereo");
}

TEST_F(VRDeviceManagerTest, AFailedInitialisationFallsThroughToTheNextName)
{
    // A must come first: its failure is what makes the manager go on to B.
    SetBuildList({"A", "B"});
    Register(FailingDefinition("A"));
    Register(RecordingDefinition("B"));
    ConsoleCapture console;
    StartUp();
    ASSERT_NE(GetVRDevice(), nullptr);
    EXPECT_STREQ(GetVRDevice()->GetDeviceName().c_str(), "B");
    EXPECT_FALSE(CallsOfKind("init-failed").empty());
    // Exactly one line with the prefix, the one for B; the failure of A adds none to the console.
    EXPECT_EQ(console.Count("[VRDevice] Successfully created device B.\n"), 1u) << console.All();
    EXPECT_EQ(console.Count("[VRDevice]"), 1u) << console.All();
    EXPECT_NE(GetCameraVRInterface(), nullptr);
    EXPECT_TRUE(GetVRDevice()->IsActive());
}

TEST_F(VRDeviceManagerTest, ThePreCreatedDeviceIsInitialisedWhenTheListNamesItInOtherCase)
{
    SetBuildList({"testhmd"});
    Register(RecordingDefinition("TestHMD"));
    GetVRDeviceManager()->PreCreateDevice();
    // The device object exists before it is initialised. Loading must keep this same object and
    // initialise it once, although "testhmd" and "TestHMD" differ in case.
    VRDevice* preCreated = GetVRDevice();
    ASSERT_NE(preCreated, nullptr);
    EXPECT_FALSE(GetVRDeviceManager()->IsDeviceInitialized());
    EXPECT_EQ(Provider().initializations, 0);
    GetVRDeviceManager()->LoadStartupDevice();
    EXPECT_EQ(GetVRDevice(), preCreated);
    EXPECT_TRUE(GetVRDeviceManager()->IsDeviceInitialized());
    EXPECT_EQ(Provider().initializations, 1);
}

TEST_F(VRDeviceManagerTest, TheRenderScaleComesBackAfterAnUnloadAlsoInOtherCase)
{
    SetBuildList({"TestHMD"});
    Register(RecordingDefinition("TestHMD"));
    StartUp();
    ASSERT_NE(GetVRDevice(), nullptr);
    // A value other than the usual 1.0, so that a device loaded with fresh settings would be
    // noticed.
    GetVRDevice()->SetRenderScale(1.5f);
    GetVRDeviceManager()->UnloadCurrentDevice();
    ASSERT_EQ(GetVRDevice(), nullptr);
    // The first round loads the device after the unload; the second asks in the other case while
    // that device is still loaded.
    for (const char* requested : {"TestHMD", "testhmd"})
    {
        LoadVRDevicesByName(List({requested}), true);
        GetVRDeviceManager()->Update();
        ASSERT_NE(GetVRDevice(), nullptr) << requested;
        EXPECT_FLOAT_EQ(GetVRDevice()->GetRenderScale(), 1.5f) << requested;
    }
}

TEST_F(VRDeviceManagerTest, ADeviceThatCannotUnloadStaysWithAWarning)
{
    SetBuildList({"TestHMD", "B"});
    // Set before start-up, so the provider already reports it when the device is initialised.
    Provider().fill.cannotUnload = 1;
    Register(RecordingDefinition("TestHMD"));
    Register(RecordingDefinition("B"));
    StartUp();
    ASSERT_NE(GetVRDevice(), nullptr);
    // Captured from here on, so messages from start-up cannot satisfy the checks.
    LogCapture log;
    LoadVRDevicesByName(List({"B"}), true);
    GetVRDeviceManager()->Update();
    EXPECT_TRUE(log.Contains("VRDevice TestHMD cannot be unloaded on this platform. Requested VRDevice B will not be loaded.")) << log.All();
    EXPECT_STREQ(GetVRDevice()->GetDeviceName().c_str(), "TestHMD");
    // Unlike the load request this answers at once: the warning is expected with no Update() in
    // between, and the device stays enabled.
    SetVREnabled(false);
    EXPECT_TRUE(log.Contains("VRDevice TestHMD cannot be disabled on this platform.")) << log.All();
    EXPECT_TRUE(GetVRDevice()->IsEnabled());
}

TEST_F(VRDeviceManagerTest, ARequestWhileTheNullRendererRunsIsDroppedSilently)
{
    SetBuildList({"TestHMD", "B"});
    Register(RecordingDefinition("TestHMD"));
    Register(RecordingDefinition("B"));
    StartUp();
    // Switched after TestHMD is up, so only the new request meets the null renderer and the loaded
    // device is expected to stay.
    device->SetRenderer(kVRRendererNull);
    LogCapture log;
    ConsoleCapture console;
    LoadVRDevicesByName(List({"B"}), true);
    // This update uses the request up without loading B, and leaves neither a log entry nor a
    // console line.
    GetVRDeviceManager()->Update();
    EXPECT_STREQ(GetVRDevice()->GetDeviceName().c_str(), "TestHMD");
    EXPECT_TRUE(log.Entries().empty()) << log.All();
    EXPECT_EQ(console.Count("[VRDevice]"), 0u);
    // The request is gone: a later frame with a renderer loads nothing.
    device->SetRenderer(17);
    GetVRDeviceManager()->Update();
    EXPECT_STREQ(GetVRDevice()->GetDeviceName().c_str(), "TestHMD");
}

TEST_F(VRDeviceManagerTest, AnEmptyRequestUnloadsTheDeviceNextFrame)
{
    SetBuildList({"TestHMD"});
    Register(RecordingDefinition("TestHMD"));
    StartUp();
    LoadVRDevicesByName(VRDeviceNameList(), false);
    // Still loaded right after the request; the unload waits for Update(), so code later in the
    // same frame can go on using the device.
    ASSERT_NE(GetVRDevice(), nullptr);
    GetVRDeviceManager()->Update();
    EXPECT_EQ(GetVRDevice(), nullptr);
    EXPECT_EQ(GetCameraVRInterface(), nullptr);
    // The unload leaves the settings stored under the device's name, to be found when it is loaded
    // again.
    EXPECT_NE(GetVRDeviceManager()->FindSavedSettings(core::string("TestHMD")), nullptr);
}

TEST_F(VRDeviceManagerTest, ADeviceThatGoesAwayIsReloadedOnceWhenItReturns)
{
    SetBuildList({"TestHMD"});
    Register(RecordingDefinition("TestHMD"));
    StartUp();
    ASSERT_TRUE(GetVRDevice()->IsActive());
    // An absent device is not unloaded: it stays in place and is merely inactive, through more
    // than one update.
    Provider().present = false;
    GetVRDeviceManager()->Update();
    EXPECT_FALSE(GetVRDevice()->IsActive());
    GetVRDeviceManager()->Update();
    Provider().present = true;
    // Taken just before the return, so that exactly one further initialisation can be asked for.
    const int before = Provider().initializations;
    GetVRDeviceManager()->Update();  // the device asks to be loaded again
    GetVRDeviceManager()->Update();  // the manager loads it
    // One update more than the reload needs, to show that the device does not ask a second time.
    GetVRDeviceManager()->Update();
    EXPECT_EQ(Provider().initializations, before + 1);
    ASSERT_NE(GetVRDevice(), nullptr);
    EXPECT_TRUE(GetVRDevice()->IsActive());
}

// The device's frame hooks are the module's from its start (the fixture does as it does): a device
// loaded or unloaded at any time of a run writes none of them, and they stay.
TEST_F(VRDeviceManagerTest, TheManagerFillsItsSlotAndTheFrameHooksOutliveADevice)
{
    const PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    // Slot 4 belongs to the manager and is checked apart from these. The loops below run over five
    // entries, so the list, the array and both loops must change together.
    const int32_t frameSlots[] = {28, 45, int32_t(kXRLateUpdateHookSlot), int32_t(kXRAfterRenderHookSlot), int32_t(kXRBeforePresentHookSlot)};
    EXPECT_NE(loop.slots[4], nullptr);
    PlayerLoopFunction before[5];
    for (int i = 0; i < 5; ++i)
        before[i] = loop.slots[frameSlots[i]];
    SetBuildList({"TestHMD"});
    Register(RecordingDefinition("TestHMD"));
    StartUp();
    ASSERT_NE(GetVRDevice(), nullptr);
    GetVRDeviceManager()->UnloadCurrentDevice();
    for (int i = 0; i < 5; ++i)
    {
        // Without this check two null entries would compare equal, and a hook that was never
        // installed would pass.
        EXPECT_NE(before[i], nullptr) << frameSlots[i];
        EXPECT_EQ(loop.slots[frameSlots[i]], before[i]) << frameSlots[i];
    }
}
