/*
 * Runs the OpenVR provider against a fake client library instead of a real headset. A test copies
 * the fake into the Plugins folder, opens it and sets its state through functions found with
 * dlsym. It then starts the device manager, because initialisation errors must be in place before
 * the provider asks for them. After that the tests drive the provider through its callback record,
 * as the engine would, and compare what comes back, what was logged and what the fake recorded.
 * The fake's state outlives a single test, so a test has to set whatever it depends on.
 */
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <unistd.h>
#include <xxhash.h>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "Modules/VR/Tests/VRTestSupport.h"
#include "Modules/VR/Tracking/VRTrackingNodes.h"
#include "Modules/VR/VRDevice.h"
#include "Modules/VR/VRDeviceManager.h"
#include "Runtime/GfxDevice/Interface/PluginInterfaceRegistry.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Testing/LogCapture.h"

using namespace vrtests;

namespace
{
// The tests read the fake's own memory through this struct, so field order and widths must match
// the fake's record exactly. Eye 0 is the left one and 1 the right.
struct FakeSubmission
{
    int32_t eye;
    void* handle;
    int32_t type;
    float uMin, vMin, uMax, vMax;
};

// The OpenVR device over the fake client library shipped in the data folder's Plugins; the test
// reaches the same loaded copy to configure it and read its record.
class VROpenVR : public VRProviderPlugin
{
protected:
    void SetUp() override
    {
        VRProviderPlugin::SetUp();
        // OpenVR is the only entry, so when it fails no other device can take its place and
        // GetVRDevice() stays null.
        SetBuildList({"OpenVR"});
        SetRendererForPlugins(17);
    }
    void TearDown() override
    {
        // Replaces the 17 from SetUp so that it does not carry over into tests that follow.
        SetRendererForPlugins(4);
        VRProviderPlugin::TearDown();
    }
    // The handle is not closed afterwards, which keeps the fake loaded even once the provider has
    // let go of it. A failed dlopen is only recorded here, so callers must check for null before
    // using the handle.
    void* Ship(const char* library)
    {
        const std::string path = m_Folder.Join("Plugins/libopenvr_api.so");
        CopyLibraryTo(library, path);
        void* handle = dlopen(path.c_str(), RTLD_NOW);
        EXPECT_NE(handle, nullptr) << dlerror();
        return handle;
    }
    // Must run before Start(). The ASSERT leaves only this function, so a caller carries on after
    // a missing symbol.
    void Configure(void* fake, int32_t initError, int noChaperone, int32_t compositorError, const char* model = "FakeHMD-1")
    {
        auto configure = reinterpret_cast<void (*)(int32_t, int, int32_t, const char*)>(dlsym(fake, "FakeOpenVRConfigure"));
        ASSERT_NE(configure, nullptr);
        configure(initError, noChaperone, compositorError, model);
    }
    // Still works after the device manager is destroyed, because the handle from Ship() keeps the
    // library mapped.
    int Shutdowns(void* fake) { return reinterpret_cast<int (*)()>(dlsym(fake, "FakeOpenVRShutdowns"))(); }
    void Start()
    {
        GetVRDeviceManager()->PreCreateDevice();
        GetVRDeviceManager()->LoadStartupDevice();
    }
};
} // namespace

TEST_F(VROpenVR, AnOldLibraryWithoutTheErrorSymbolGivesOneErrorAndNoDevice)
{
    void* fake = Ship(TOVAN_FAKE_OPENVR_OLD);
    ASSERT_NE(fake, nullptr);
    LogCapture log;
    Start();
    EXPECT_EQ(GetVRDevice(), nullptr);
    EXPECT_EQ(log.Count("XR: OpenVR could not be loaded: Failed to load symbol VR_GetVRInitErrorAsSymbol. This is likely due to an old version of the "
                        "SteamVR package that contains openvr_api.dll. You should update to the latest SteamVR package from the Tovan Asset Store."),
              1u)
        << log.All();
    // The shorter text would also match a complaint about a different symbol, so this proves that
    // loading stopped at the first missing one.
    EXPECT_EQ(log.Count("Failed to load symbol"), 1u);
}

// Each start-up failure is reported once; a runtime that started is shut down again.
struct StartUpCase
{
    // Zero means success here and in compositorError; any other value is the code the fake reports
    // for that step.
    int32_t initError;
    // Nonzero withholds the chaperone interface, which costs only the boundary and not the device.
    int noChaperone;
    int32_t compositorError;
    const char* message;
    bool device;
    // Counted while the manager still exists: 0 if the runtime never started or its device is
    // still running, 1 if it started and was then given up.
    int shutdowns;
};

class VROpenVRStartUp : public VROpenVR, public ::testing::WithParamInterface<StartUpCase>
{
};

TEST_P(VROpenVRStartUp, IsReportedOnceAndAStartedRuntimeIsShutDown)
{
    const StartUpCase& c = GetParam();
    void* fake = Ship(TOVAN_FAKE_OPENVR);
    ASSERT_NE(fake, nullptr);
    Configure(fake, c.initError, c.noChaperone, c.compositorError);
    LogCapture log;
    Start();
    EXPECT_EQ(log.Count(c.message), 1u) << log.All();
    EXPECT_EQ(GetVRDevice() != nullptr, c.device);
    EXPECT_EQ(Shutdowns(fake), c.shutdowns);
    // Only the chaperone case gets here; with no chaperone to ask, the boundary query has to fail
    // rather than return a made-up size.
    if (VRDevice* device = GetVRDevice())
    {
        Vector3f size;
        EXPECT_FALSE(device->TryGetBoundaryDimensions(&size, 0));
    }
}

// In the last row initialisation succeeds, then the compositor answers 105. The device is dropped,
// and the runtime that had already started must be shut down once.
INSTANTIATE_TEST_SUITE_P(Failures, VROpenVRStartUp,
    ::testing::Values(
        StartUpCase{108, 0, 0, "XR: OpenVR Error! OpenVR failed initialization with error code VRInitError_Init_HmdNotFound: \"Hmd Not Found (108)\"!", false, 0},
        StartUpCase{0, 1, 0, "XR: OpenVR Warning! VRChaperone failed initialization with error code VRInitError_Init_InterfaceNotFound", true, 0},
        StartUpCase{0, 0, 105, "XR: OpenVR ERROR! Compositor failed initialization with error code VRInitError_Init_InterfaceNotFound", false, 1}));

TEST_F(VROpenVR, ALibraryOnlyInTheWorkingDirectoryIsNotLoaded)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    const std::string beside = std::string(cwd) + "/libopenvr_api.so";
    // This is the same fake that works from Plugins, so if it were picked up, a device and the
    // initialised message would give it away.
    CopyLibraryTo(TOVAN_FAKE_OPENVR, beside);
    LogCapture log;
    Start();
    EXPECT_EQ(GetVRDevice(), nullptr);
    EXPECT_FALSE(log.Contains("OpenVR initialized!")) << log.All();
    // Both checks above are non-fatal, so the copy is removed even when they fail and cannot
    // influence a later run.
    unlink(beside.c_str());
}

TEST_F(VROpenVR, TheDeviceDescribesTheHeadsetAndSubmitsBothEyesOfTheTexture)
{
    void* fake = Ship(TOVAN_FAKE_OPENVR);
    ASSERT_NE(fake, nullptr);
    // A model number longer than the record's field.
    const std::string model(100, 'M');
    Configure(fake, 0, 0, 0, model.c_str());
    LogCapture log;
    Start();
    VRDevice* device = GetVRDevice();
    ASSERT_NE(device, nullptr) << log.All();
    EXPECT_TRUE(log.Contains("OpenVR initialized!"));
    VRDeviceCallbacks& record = device->GetCallbacks();
    ASSERT_NE(record.refreshDeviceInfo, nullptr);
    record.refreshDeviceInfo(&record);
    const VREyeTextureDescription& description = record.eyeTextureDescription;
    EXPECT_EQ(description.supportedLayouts, 3u);
    EXPECT_EQ(description.width, 1080u);
    EXPECT_EQ(description.height, 1200u);
    EXPECT_EQ(description.textureCount, 1u);
    EXPECT_EQ(record.refreshRate, 90.0f);
    // strnlen limits the read to the field in case the terminator is missing. Of the 100
    // characters, the first 63 must survive.
    EXPECT_EQ(std::string(record.modelName, strnlen(record.modelName, sizeof(record.modelName))), model.substr(0, 63));

    // One double-wide texture: the native record's first word is the handle the compositor gets.
    void* nativeRecord[1] = {reinterpret_cast<void*>(uintptr_t(0x1234))};
    ASSERT_NE(record.setEyeTexture, nullptr);
    // Layout 2 is the double-wide texture and 4, used further down, the array. The last argument
    // is the record's address, not the handle 0x1234 stored in it.
    record.setEyeTexture(0, 0, nullptr, 2, nullptr, reinterpret_cast<intptr_t>(nativeRecord));
    auto submissions = reinterpret_cast<int (*)()>(dlsym(fake, "FakeOpenVRSubmissionCount"));
    auto submission = reinterpret_cast<const FakeSubmission* (*)(int)>(dlsym(fake, "FakeOpenVRSubmission"));
    // At scale 0.8 the left eye covers u 0 to 0.4 and the right 0.5 to 0.9, with v ending at 0.8.
    // The right half still starts at 0.5 because the scale shrinks the viewport, not the texture.
    for (float scale : {1.0f, 0.8f})
    {
        // The fake's count keeps growing, so each pass measures from its own starting point.
        const int before = submissions();
        // The event argument is an integer, so the float travels as its bit pattern. It must be
        // sent before the after-rendering event, which does the submitting.
        record.onRenderThreadEvent(kVRRenderViewportScale, VRFloatBits(scale));
        record.onRenderThreadEvent(kVRRenderAfterRendering, 0);
        ASSERT_EQ(submissions(), before + 2);
        const FakeSubmission& left = *submission(before);
        const FakeSubmission& right = *submission(before + 1);
        EXPECT_EQ(left.eye, 0);
        EXPECT_EQ(left.handle, nativeRecord[0]);
        EXPECT_EQ(left.type, 1);
        EXPECT_FLOAT_EQ(left.uMin, 0.0f);
        EXPECT_FLOAT_EQ(left.uMax, 0.5f * scale);
        EXPECT_EQ(right.eye, 1);
        EXPECT_EQ(right.handle, nativeRecord[0]);
        EXPECT_FLOAT_EQ(right.uMin, 0.5f);
        EXPECT_FLOAT_EQ(right.uMax, 0.5f * scale + 0.5f);
        EXPECT_FLOAT_EQ(right.vMax, scale);
    }
    // The array layout submits nothing.
    record.setEyeTexture(0, 0, nullptr, 4, nullptr, reinterpret_cast<intptr_t>(nativeRecord));
    const int before = submissions();
    record.onRenderThreadEvent(kVRRenderAfterRendering, 0);
    EXPECT_EQ(submissions(), before);
    record.setEyeTexture(0, 0, nullptr, 2, nullptr, reinterpret_cast<intptr_t>(nativeRecord));

    // Drops the start-up messages so the count below covers the shutdown alone. Once the manager
    // is destroyed, only the log and the fake are used, not the device or its record.
    log.Clear();
    DestroyVRDeviceManager();
    EXPECT_EQ(log.Count("OpenVR Shutdown"), 1u) << log.All();
    EXPECT_EQ(Shutdowns(fake), 1);
}

TEST_F(VROpenVR, PosesBecomeNodesInTheEnginesSpaceAndHapticPulsesAreBounded)
{
    void* fake = Ship(TOVAN_FAKE_OPENVR);
    ASSERT_NE(fake, nullptr);
    // Arguments are slot, device class, controller role, presence flag, pose, model and serial
    // number. Class 1 is a headset, 2 a controller and 4 a tracking reference; role 1 is the left
    // hand.
    auto setDevice = reinterpret_cast<void (*)(int, int32_t, int32_t, int, const float*, const char*, const char*)>(dlsym(fake, "FakeOpenVRSetDevice"));
    ASSERT_NE(setDevice, nullptr);
    // Poses are 3x4 matrices stored row by row, so the position sits in elements 3, 7 and 11: here
    // (0, 1.5, -0.2).
    const float head[12] = {1, 0, 0, 0, 0, 1, 0, 1.5f, 0, 0, 1, -0.2f};
    const float reference[12] = {1, 0, 0, 0.5f, 0, 1, 0, 2.0f, 0, 0, 1, 1.0f};
    const float controller[12] = {1, 0, 0, 0.1f, 0, 1, 0, 1.0f, 0, 0, 1, 0.3f};
    setDevice(0, 1, 0, 1, head, "FakeHMD-1", "S0");
    setDevice(1, 4, 0, 1, reference, "M1", "S2");
    setDevice(2, 2, 1, 1, controller, "Wand", "S3");
    // A second head-mounted display takes no entries of the first one's.
    setDevice(3, 1, 0, 1, reference, "FakeHMD-2", "S4");
    Start();
    VRDevice* device = GetVRDevice();
    ASSERT_NE(device, nullptr);
    VRDeviceCallbacks& record = device->GetCallbacks();
    // A pose given to setDevice shows up in the nodes only after this has run. Both events run on
    // the test's own thread here.
    auto frame = [&record]() {
        record.onRenderThreadEvent(kVRRenderEndOfFrame, 0);
        record.onEvent(kVREventBeforeRendering, 0);
    };
    // Entries are marked None beforehand, so whatever has another type afterwards was written by
    // the provider.
    auto nodes = [&record]() {
        std::vector<TovanVRTrackedObjectInfo> out(20);
        std::memset(out.data(), 0, sizeof(TovanVRTrackedObjectInfo) * out.size());
        for (TovanVRTrackedObjectInfo& node : out)
            node.nodeType = kTovanVRNodeTypeNone;
        record.getNodeStates(out.data(), 20);
        std::vector<TovanVRTrackedObjectInfo> used;
        for (const TovanVRTrackedObjectInfo& node : out)
            if (node.nodeType != kTovanVRNodeTypeNone)
                used.push_back(node);
        return used;
    };
    // The result points into the list passed in, so it dangles once that list is reassigned and
    // must be looked up again.
    auto named = [](const std::vector<TovanVRTrackedObjectInfo>& list, const char* name) -> const TovanVRTrackedObjectInfo* {
        for (const TovanVRTrackedObjectInfo& node : list)
            if (std::strcmp(node.name, name) == 0)
                return &node;
        return nullptr;
    };
    frame();
    std::vector<TovanVRTrackedObjectInfo> list = nodes();
    // The first headset yields several nodes, Head and Left Eye among them, which is how four
    // devices, one of them ignored, give six.
    ASSERT_EQ(list.size(), 6u);
    const TovanVRTrackedObjectInfo* headNode = named(list, "Head");
    ASSERT_NE(headNode, nullptr);
    EXPECT_EQ(headNode->nodeType, 3);
    EXPECT_FLOAT_EQ(headNode->position[1], 1.5f);
    // The engine's z axis points the other way: -0.2 becomes 0.2, while x and y keep their sign.
    EXPECT_FLOAT_EQ(headNode->position[2], 0.2f);
    const TovanVRTrackedObjectInfo* left = named(list, "Left Eye");
    ASSERT_NE(left, nullptr);
    EXPECT_FLOAT_EQ(left->position[0], -0.032f);
    const TovanVRTrackedObjectInfo* station = named(list, "M1 S/N S2");
    ASSERT_NE(station, nullptr);
    EXPECT_EQ(station->nodeType, 7);
    // The ID is a hash of the node's name, model and serial joined by " S/N ". The length of 9
    // leaves out the terminator.
    EXPECT_EQ(station->uniqueID, uint64_t(XXH32("M1 S/N S2", 9, 0x8f37154b)));
    EXPECT_FLOAT_EQ(station->position[2], -1.0f);

    // A matrix whose determinant is 1.01 keeps the previous pose.
    const float scale = std::cbrt(1.01f);
    // Each diagonal entry is the cube root of 1.01, so their product, the determinant, is 1.01.
    // The position of 9 would show at once if the pose were accepted.
    const float skewed[12] = {scale, 0, 0, 9, 0, scale, 0, 9, 0, 0, scale, 9};
    setDevice(1, 4, 0, 1, skewed, "M1", "S2");
    frame();
    // The assignment happens first, so the search runs on the new list.
    station = named(list = nodes(), "M1 S/N S2");
    ASSERT_NE(station, nullptr);
    EXPECT_FLOAT_EQ(station->position[0], 0.5f);

    // Amplitudes become pulse lengths, limited before the conversion so a large one cannot wrap.
    const uint64_t leftController = XXH32("OpenVR Controller - Left", 24, 0x8f37154b);
    ASSERT_NE(named(list, "OpenVR Controller - Left"), nullptr);
    auto pulse = reinterpret_cast<int (*)(int)>(dlsym(fake, "FakeOpenVRPulseMicroseconds"));
    const float amplitudes[] = {0.5f, 17.0f, -3.0f};
    for (float amplitude : amplitudes)
        EXPECT_TRUE(record.sendHapticSamples(leftController, 0, &amplitude, 1));
    // Full amplitude is 3999 microseconds: 0.5 gives 1999.5, cut to 1999. Unlimited, 17 would give
    // 67983, which wraps to 2447 in OpenVR's 16-bit duration; it must count as 1 instead. Negative
    // values become 0.
    EXPECT_EQ(pulse(0), 1999);
    EXPECT_EQ(pulse(1), 3999);
    EXPECT_EQ(pulse(2), 0);

    // The left controller's axes and buttons at the left side's slots; both triggers on axis 2.
    auto controllerState = reinterpret_cast<void (*)(float, float, float, float, uint64_t, uint64_t)>(dlsym(fake, "FakeOpenVRSetControllerState"));
    // Bit 1 of the first mask must arrive as button 2 and bit 33 of the second as button 14. The
    // 64-bit cast is needed because shifting a plain int by 33 is undefined.
    controllerState(0.25f, 0.5f, 0.75f, 0.4f, 1u << 1, uint64_t(1) << 33);
    VRControllerInputRecord inputs[12];
    std::memset(inputs, 0, sizeof(inputs));
    record.getControllerInput(inputs, 12, nullptr);
    EXPECT_STREQ(inputs[0].name, "OpenVR Controller - Left");
    EXPECT_EQ(inputs[1].name[0], '\0');
    EXPECT_FLOAT_EQ(inputs[0].axes[0], 0.25f);
    EXPECT_FLOAT_EQ(inputs[0].axes[1], -0.5f);
    EXPECT_FLOAT_EQ(inputs[0].axes[8], 0.75f);
    EXPECT_FLOAT_EQ(inputs[0].axes[10], 0.4f);
    // The left trigger pulls the shared axis negative, so 0.75 reads as -0.75 here but stays
    // positive on axis 8. The stick's y is flipped too.
    EXPECT_FLOAT_EQ(inputs[0].axes[2], -0.75f);
    EXPECT_EQ(inputs[0].buttons[2], 1);
    EXPECT_EQ(inputs[0].buttons[14], 1);
    EXPECT_EQ(inputs[0].buttons[8], 0);

    Vector3f size;
    EXPECT_TRUE(device->TryGetBoundaryDimensions(&size, 0));
    EXPECT_FLOAT_EQ(size.x, 2.0f);
    EXPECT_FLOAT_EQ(size.z, 1.5f);
    // The tracked area: the first corner of each live collision quad.
    VRBoundaryPoints tracked(kMemTempAlloc);
    ASSERT_TRUE(device->TryGetBoundaryGeometry(&tracked, 1));
    ASSERT_EQ(tracked.size(), 3u);
    EXPECT_FLOAT_EQ(tracked[2].x, 2.0f);
    // The left eye's hidden area is one triangle, the right eye's empty.
    const float* vertices = nullptr;
    const uint32_t* indices = nullptr;
    // Holds 99 before the first call and 3 before the second, so neither expected count can be a
    // leftover.
    uint32_t count = 99;
    record.getOcclusionMesh(0, &vertices, &indices, &count);
    ASSERT_EQ(count, 3u);
    EXPECT_FLOAT_EQ(vertices[2], 0.2f);
    EXPECT_EQ(indices[2], 2u);
    record.getOcclusionMesh(1, &vertices, &indices, &count);
    EXPECT_EQ(count, 0u);
}

// The tracking update runs on the render thread at the end of each frame; the main thread reads
// the nodes and the controllers between frames, after the render thread's work of the frame is done
// (here the thread's end, in the player the frame's fence).
TEST_F(VROpenVR, TheRenderThreadsTrackingUpdateReachesTheMainThreadsNodesAndControllers)
{
    void* fake = Ship(TOVAN_FAKE_OPENVR);
    ASSERT_NE(fake, nullptr);
    auto setDevice = reinterpret_cast<void (*)(int, int32_t, int32_t, int, const float*, const char*, const char*)>(dlsym(fake, "FakeOpenVRSetDevice"));
    ASSERT_NE(setDevice, nullptr);
    const float head[12] = {1, 0, 0, 0, 0, 1, 0, 1.5f, 0, 0, 1, -0.2f};
    const float raised[12] = {1, 0, 0, 0, 0, 1, 0, 1.75f, 0, 0, 1, -0.2f};
    const float controller[12] = {1, 0, 0, 0.1f, 0, 1, 0, 1.0f, 0, 0, 1, 0.3f};
    // The fake is loaded once for the whole program: devices other tests set go first.
    for (int slot = 0; slot < 16; ++slot)
        setDevice(slot, 0, 0, 0, head, "", "");
    setDevice(0, 1, 0, 1, head, "FakeHMD-1", "S0");
    setDevice(2, 2, 1, 1, controller, "Wand", "S3");
    Start();
    VRDevice* device = GetVRDevice();
    ASSERT_NE(device, nullptr);
    VRDeviceCallbacks& record = device->GetCallbacks();
    // Keeps its last value across frames; if no Head node ever appears it stays 0 and the check at
    // frame 3 fails.
    float headHeight = 0.0f;
    bool leftController = false;
    for (int frame = 0; frame < 8; ++frame)
    {
        // Only the render thread's update sees the head move.
        if (frame == 4)
            setDevice(0, 1, 0, 1, raised, "FakeHMD-1", "S0");
        std::thread renderThread([&record] { record.onRenderThreadEvent(kVRRenderEndOfFrame, 0); });
        // Joining makes everything the update wrote visible to this thread, so the reads below
        // need no lock.
        renderThread.join();
        record.onEvent(kVREventBeforeRendering, 0);
        TovanVRTrackedObjectInfo nodes[20];
        std::memset(nodes, 0, sizeof(nodes));
        for (TovanVRTrackedObjectInfo& node : nodes)
            node.nodeType = kTovanVRNodeTypeNone;
        record.getNodeStates(nodes, 20);
        for (const TovanVRTrackedObjectInfo& node : nodes)
            if (node.nodeType != kTovanVRNodeTypeNone && std::strcmp(node.name, "Head") == 0)
                headHeight = node.position[1];
        VRControllerInputRecord inputs[12];
        std::memset(inputs, 0, sizeof(inputs));
        record.getControllerInput(inputs, 12, nullptr);
        leftController = leftController || std::strcmp(inputs[0].name, "OpenVR Controller - Left") == 0;
        // Frame 3 is the last before the head is raised. Seeing 1.5 here and 1.75 at the end shows
        // that updates keep arriving, not just the first.
        if (frame == 3)
        {
            EXPECT_FLOAT_EQ(headHeight, 1.5f);
        }
    }
    EXPECT_FLOAT_EQ(headHeight, 1.75f);
    EXPECT_TRUE(leftController);
}
