/*
 * Drives tracked nodes, controller input, haptics and camera tracking with a provider scripted
 * from static data. A test writes what the provider should report into s_Scripted, runs an update,
 * and then reads back node events, poses, keys, joystick numbers or sent samples. Most tests build
 * VRTrackingNodes or VRHapticChannels directly on the fixture's callbacks, without a device.
 * VRCameraTracking instead puts the same callbacks into the recording provider and loads a whole
 * device, to see how a head pose moves a camera.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "Modules/VR/Tests/VRTestSupport.h"
#include "Modules/VR/Tracking/VRTrackingNodes.h"
#include "Modules/VR/VRDevice.h"
#include "Modules/VR/VRDeviceManager.h"
#include "Platform/LinuxWindow/JoystickNameRegistry.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"

using namespace vrtests;

namespace
{
// A provider scripted frame by frame: the nodes and controllers it reports in the current frame,
// and what it heard of the haptic channels.
struct ScriptedProvider
{
    std::vector<TovanVRTrackedObjectInfo> nodes;
    // A controller missing from this list in some frame counts as disconnected in that frame.
    std::vector<VRControllerInputRecord> controllers;
    int nodeReads = 0;
    // Passed on without any check, so tests can report negative or huge counts.
    int32_t hapticChannels = 2;
    int32_t samplesWanted = 100;
    // Pairs of channel and samples, in the order they were sent.
    std::vector<std::pair<uint32_t, std::vector<float>>> sent;
};
ScriptedProvider s_Scripted;

// One node event as the sink receives it. The expected lists below show the types: 0 for a node
// that arrives, 1 for one that leaves, 2 for tracking gained and 3 for tracking lost.
struct Event
{
    int32_t type;
    uint64_t id;
    bool tracked;
    bool operator==(const Event& o) const { return type == o.type && id == o.id && tracked == o.tracked; }
};
std::vector<Event> s_Events;

// The unnamed second argument is dropped, so the comparisons cover only type, id and tracking
// state.
void RecordEvent(int32_t type, int32_t, uint64_t id, bool tracked)
{
    s_Events.push_back(Event{type, id, tracked});
}

void ScriptedNodeStates(TovanVRTrackedObjectInfo* nodes, uint32_t capacity)
{
    ++s_Scripted.nodeReads;
    // Writes no more than the caller has room for and leaves the remaining slots untouched.
    for (uint32_t i = 0; i < capacity && i < s_Scripted.nodes.size(); ++i)
        nodes[i] = s_Scripted.nodes[i];
}

void ScriptedControllers(void* records, uint32_t count, void*)
{
    VRControllerInputRecord* out = static_cast<VRControllerInputRecord*>(records);
    for (uint32_t i = 0; i < count && i < s_Scripted.controllers.size(); ++i)
        out[i] = s_Scripted.controllers[i];
}

bool ScriptedCapabilities(uint64_t device, void* out)
{
    VRHapticCapabilities capabilities = {};
    capabilities.deviceHandle = device;
    capabilities.channelCount = s_Scripted.hapticChannels;
    // Set far above the samples a test asks for (1 << 28 at most), so this capacity is not what
    // limits a send.
    capabilities.bufferCapacity = 1 << 30;
    capabilities.supportsBufferedOutput = 1;
    std::memcpy(out, &capabilities, sizeof(capabilities));
    return true;
}

bool ScriptedHapticState(uint64_t, uint32_t, void* out)
{
    // The first field is the number of samples the provider asks for.
    VRHapticState state = {s_Scripted.samplesWanted, 0};
    std::memcpy(out, &state, sizeof(state));
    return true;
}

bool ScriptedSend(uint64_t, uint32_t channel, const float* samples, uint32_t count)
{
    // Copies the samples, because the pointer belongs to the caller and need not stay valid after
    // the call.
    s_Scripted.sent.push_back({channel, std::vector<float>(samples, samples + count)});
    return true;
}

TovanVRTrackedObjectInfo Node(uint64_t id, int32_t type, bool tracked, Vector3f position = Vector3f(0, 0, 0), Quaternionf rotation = Quaternionf(0, 0, 0, 1))
{
    return TrackedNodeRecord(id, type, tracked, position, rotation);
}

VRControllerInputRecord Controller(const char* name)
{
    VRControllerInputRecord record;
    std::memset(&record, 0, sizeof(record));
    std::strncpy(record.name, name, sizeof(record.name) - 1);
    // Axes and buttons all start as "not reported", which is 255, so a test sets just the ones it
    // cares about. Plain zeros would be read as real values.
    for (float& axis : record.axes)
        axis = 255.0f;
    std::memset(record.buttons, 255, sizeof(record.buttons));
    return record;
}

VRDeviceCallbacks ScriptedCallbacks()
{
    VRDeviceCallbacks callbacks;
    // Callbacks that are not assigned below stay null.
    std::memset(&callbacks, 0, sizeof(callbacks));
    callbacks.hasTrackingNodes = 1;
    callbacks.getNodeStates = &ScriptedNodeStates;
    callbacks.getControllerInput = &ScriptedControllers;
    callbacks.getHapticCapabilities = &ScriptedCapabilities;
    callbacks.getHapticState = &ScriptedHapticState;
    callbacks.sendHapticSamples = &ScriptedSend;
    return callbacks;
}

class VRTracking : public VRTest
{
protected:
    void SetUp() override
    {
        VRTest::SetUp();
        input = NewObject<InputManager>();
        SetManagerInContext(kInputManagerSlot, input);
        // The script, the event list, the sink and the awakened flag are all static, so they are
        // set afresh for each test.
        s_Scripted = ScriptedProvider();
        s_Events.clear();
        VRTrackingNodes::SetNodeEventSink(&RecordEvent);
        // Node events are raised only once the scene is awake; most tests want them from the first
        // update.
        VRTrackingNodes::SetSceneAwakened(true);
        callbacks = ScriptedCallbacks();
    }
    void TearDown() override
    {
        // The sink and the flag outlive the fixture and have to be put back, or a later test would
        // still report into s_Events.
        VRTrackingNodes::SetNodeEventSink(nullptr);
        VRTrackingNodes::SetSceneAwakened(false);
        // The slot is emptied before the manager is destroyed, so nothing can fetch it afterwards.
        SetManagerInContext(kInputManagerSlot, nullptr);
        DestroySingleObject(input);
        VRTest::TearDown();
    }
    bool Key(const char* name) const { return input->GetKey(StringToKey(name)); }
    // One frame of the input manager around the device's controller update.
    void ControllerFrame(VRTrackingNodes& nodes)
    {
        nodes.UpdateControllerInput();
        input->InputEndFrame();
    }

    InputManager* input = nullptr;
    VRDeviceCallbacks callbacks;
};
} // namespace

TEST_F(VRTracking, NodeEventsFollowArrivalsTrackingAndDepartures)
{
    VRTrackingNodes nodes(&callbacks);
    struct Frame
    {
        std::vector<TovanVRTrackedObjectInfo> reported;
        std::vector<Event> expected;
    };
    // The same node table runs through all frames, so each expected list depends on the frame
    // before it. A node that arrives tracked raises two events, arrival then tracking gained; one
    // that arrives untracked raises the arrival only. In the last frame node 7 leaves while
    // tracked, so it first loses tracking and is then removed, and both events carry its last
    // known state, true.
    const std::vector<Frame> frames = {
        {{Node(7, 6, true)}, {{0, 7, true}, {2, 7, true}}},
        {{Node(7, 6, true)}, {}},
        {{Node(7, 6, false)}, {{3, 7, false}}},
        {{}, {{1, 7, false}}},
        // A node leaving in the frame another arrives is still reported removed.
        {{Node(7, 6, true)}, {{0, 7, true}, {2, 7, true}}},
        {{Node(8, 6, false)}, {{0, 8, false}, {3, 7, true}, {1, 7, true}}},
    };
    for (size_t f = 0; f < frames.size(); ++f)
    {
        // Only the events of the current frame may be compared.
        s_Events.clear();
        s_Scripted.nodes = frames[f].reported;
        nodes.UpdateTrackedNodes();
        EXPECT_EQ(s_Events, frames[f].expected) << "frame " << f;
    }
}

TEST_F(VRTracking, AFullNodeTableRaisesNoRemovalAndEventsWaitForTheScene)
{
    VRTrackingNodes nodes(&callbacks);
    // Twenty nodes fill every slot of the table, so there is no free one left. They are untracked,
    // so each will raise a single event.
    for (uint64_t id = 1; id <= 20; ++id)
        s_Scripted.nodes.push_back(Node(id, 7, false));
    VRTrackingNodes::SetSceneAwakened(false);
    nodes.UpdateTrackedNodes();
    EXPECT_TRUE(s_Events.empty());
    VRTrackingNodes::SetSceneAwakened(true);
    nodes.UpdateTrackedNodes();
    // The arrivals from the update before the scene woke up were held back, not lost: the next
    // update reports all twenty.
    EXPECT_EQ(s_Events.size(), 20u);
    s_Events.clear();
    nodes.UpdateTrackedNodes();
    EXPECT_TRUE(s_Events.empty());
}

TEST_F(VRTracking, NodeStatesAreTheValidRecordsByType)
{
    VRTrackingNodes nodes(&callbacks);
    // Reported out of order on purpose: the result is sorted by type (0, 2, 6), which gives ids
    // 20, 10, 30 and matches neither the report order nor the ids.
    s_Scripted.nodes = {Node(30, 6, true), Node(10, 2, true), Node(20, 0, true)};
    nodes.UpdateTrackedNodes();
    dynamic_array<TovanVRTrackedObjectInfo> states(kMemTempAlloc);
    nodes.CollectNodeStates(states);
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[0].uniqueID, 20u);
    EXPECT_EQ(states[1].uniqueID, 10u);
    EXPECT_EQ(states[2].uniqueID, 30u);
    // The table itself keeps its fixed 20 slots; only the collected list shrinks to the valid
    // records.
    EXPECT_EQ(nodes.GetNodes().size(), 20u);
}

TEST_F(VRTracking, LocalPosesComeFromTheFirstNodeOfATypeUpToFive)
{
    VRTrackingNodes nodes(&callbacks);
    // Two nodes share type 2, and the (9, 9, 9) of the second must not appear. The type 6 node has
    // a position of its own, but that type lies beyond the range with local poses, so the query
    // gives zero.
    s_Scripted.nodes = {Node(1, 2, true, Vector3f(0, 1.7f, 0.1f)), Node(2, 2, true, Vector3f(9, 9, 9)), Node(3, 6, true, Vector3f(1, 2, 3))};
    nodes.UpdateTrackedNodes();
    const Vector3f head = nodes.GetNodeLocalPosition(2, 0);
    EXPECT_FLOAT_EQ(head.y, 1.7f);
    EXPECT_FLOAT_EQ(head.z, 0.1f);
    const Vector3f controller = nodes.GetNodeLocalPosition(6, 0);
    EXPECT_EQ(controller.x, 0.0f);
    EXPECT_EQ(controller.y, 0.0f);
    // No node of type 4 was reported, so the rotation is the identity, with w equal to 1.
    EXPECT_EQ(nodes.GetNodeLocalRotation(4, 0).w, 1.0f);
}

TEST_F(VRTracking, WithoutPositionalTrackingTheEyesSitHalfTheSeparationFromTheOrigin)
{
    VRTrackingNodes nodes(&callbacks);
    // Turned 90 degrees about y: each eye's own x axis points along world -z.
    const Quaternionf turned(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));
    const Vector3f head(5.0f, 1.6f, 2.0f);
    // The head position is added to both eyes, so it has to vanish once positional tracking is
    // off.
    s_Scripted.nodes = {Node(1, 0, true, head + RotateVectorByQuaternion(turned, Vector3f(-0.032f, 0, 0)), turned),
                        Node(2, 1, true, head + RotateVectorByQuaternion(turned, Vector3f(0.032f, 0, 0)), turned)};
    nodes.UpdateTrackedNodes();
    EXPECT_NEAR(nodes.GetEyeSeparation(), 0.064f, 1e-5f);
    nodes.SetDisablePositionalTracking(true);
    // The new setting shows in the poses after another update.
    nodes.UpdateTrackedNodes();
    const Vector3f left = nodes.GetNodeLocalPosition(0, 0);
    const Vector3f right = nodes.GetNodeLocalPosition(1, 0);
    EXPECT_NEAR(left.x, 0.0f, 1e-5f);
    // The left eye lies at -0.032 on its own x axis, and that axis points along -z, so the two
    // signs cancel to z = +0.032. The right eye ends up at -0.032.
    EXPECT_NEAR(left.z, 0.032f, 1e-5f);
    EXPECT_NEAR(right.z, -0.032f, 1e-5f);
    EXPECT_NEAR(left.y, 0.0f, 1e-5f);
}

TEST_F(VRTracking, ControllersBecomeJoysticksWithTheirButtonsAndAxes)
{
    VRTrackingNodes nodes(&callbacks);
    int observed = 0;
    // The lambda captures nothing, so it reaches the local counter through a static pointer.
    static int* s_Observed = nullptr;
    s_Observed = &observed;
    (void)nodes.GetTrackingObservers().Register([](const dynamic_array<core::string, 16>&) { ++*s_Observed; });
    VRControllerInputRecord left = Controller("OpenVR Controller - Left");
    VRControllerInputRecord right = Controller("OpenVR Controller - Right");
    right.buttons[3] = 0;
    right.axes[0] = 0.5f;
    s_Scripted.controllers = {left, right};
    ControllerFrame(nodes);
    // Joystick numbers start at 1, one above the registry index, and follow the order in which the
    // controllers were reported.
    const int32_t leftNumber = FindRegisteredJoystick("OpenVR Controller - Left") + 1;
    const int32_t rightNumber = FindRegisteredJoystick("OpenVR Controller - Right") + 1;
    ASSERT_GT(leftNumber, 0);
    ASSERT_EQ(rightNumber, leftNumber + 1);
    // Two controllers that appear in the same frame cause one notification, not two.
    EXPECT_EQ(observed, 1);
    EXPECT_FLOAT_EQ(input->GetJoystickAxis(rightNumber, 0), 0.5f);
    // 255 means "not reported": the axis keeps its value.
    EXPECT_EQ(input->GetJoystickAxis(rightNumber, 27), 0.0f);

    const std::string own = "joystick " + std::to_string(rightNumber) + " button 3";
    s_Scripted.controllers[1].buttons[3] = 1;
    ControllerFrame(nodes);
    EXPECT_TRUE(Key(own.c_str()));
    // The key for any joystick follows one frame after the joystick's own key when a button goes
    // down. On release both drop in the same frame.
    EXPECT_FALSE(Key("joystick button 3"));
    ControllerFrame(nodes);
    EXPECT_TRUE(Key(own.c_str()));
    EXPECT_TRUE(Key("joystick button 3"));
    s_Scripted.controllers[1].buttons[3] = 0;
    ControllerFrame(nodes);
    EXPECT_FALSE(Key(own.c_str()));
    EXPECT_FALSE(Key("joystick button 3"));
    // Button changes do not notify the observers; only a change in the set of controllers does.
    EXPECT_EQ(observed, 1);

    // A controller no longer reported is disconnected but keeps its number.
    s_Scripted.controllers = {left};
    ControllerFrame(nodes);
    EXPECT_EQ(observed, 2);
    dynamic_array<core::string> names(kMemTempAlloc);
    GetRegisteredJoystickNames(names);
    EXPECT_EQ(FindRegisteredJoystick("OpenVR Controller - Right") + 1, rightNumber);
    s_Scripted.controllers = {left, right};
    ControllerFrame(nodes);
    // A controller that comes back under the same name gets its old number again, so key bindings
    // by number stay valid.
    EXPECT_EQ(FindRegisteredJoystick("OpenVR Controller - Right") + 1, rightNumber);
}

TEST_F(VRTracking, HapticChannelCountsAndSampleCountsAreBounded)
{
    struct Case
    {
        int32_t reportedChannels;
        int32_t keptChannels;
    };
    // A negative count becomes 0 and a huge one 16. Adding the device succeeds even when no
    // channel is left.
    for (const Case& c : {Case{2, 2}, Case{-5, 0}, Case{1000000000, 16}})
    {
        s_Scripted.hapticChannels = c.reportedChannels;
        VRHapticChannels haptics(&callbacks);
        EXPECT_TRUE(haptics.AddHapticDevice(42));
        EXPECT_EQ(haptics.GetChannelCount(42), c.keptChannels) << c.reportedChannels;
    }
    s_Scripted.hapticChannels = 2;
    s_Scripted.samplesWanted = 1 << 28;
    VRHapticChannels haptics(&callbacks);
    ASSERT_TRUE(haptics.AddHapticDevice(42));
    // The amplitude is limited to 1, and the call returns the value it kept.
    EXPECT_EQ(haptics.SetHapticAmplitude(42, 1, 3.0f), 1.0f);
    // With two channels the valid indices are 0 and 1, so channel 2 is refused with -1.
    EXPECT_EQ(haptics.SetHapticAmplitude(42, 2, 0.5f), -1.0f);
    haptics.UpdateHaptics();
    // Only channel 1 sends: channel 0 was never given an amplitude.
    ASSERT_EQ(s_Scripted.sent.size(), 1u);
    EXPECT_EQ(s_Scripted.sent[0].first, 1u);
    // The provider asked for 1 << 28 samples, but one send is capped at this constant.
    EXPECT_EQ(s_Scripted.sent[0].second.size(), size_t(VRHapticChannels::kMaxSamplesPerSend));
    // Silence sends one last zero buffer, then nothing.
    s_Scripted.sent.clear();
    s_Scripted.samplesWanted = 3;
    (void)haptics.SetHapticAmplitude(42, 1, 0.0f);
    // The first update sends three zeros, as many as the provider now wants; the second finds the
    // channel already silent.
    haptics.UpdateHaptics();
    haptics.UpdateHaptics();
    ASSERT_EQ(s_Scripted.sent.size(), 1u);
    EXPECT_EQ(s_Scripted.sent[0].second, (std::vector<float>{0.0f, 0.0f, 0.0f}));
}

namespace
{
class VRCameraTracking : public VRTracking
{
protected:
    void SetUp() override
    {
        VRTracking::SetUp();
        // This has to follow the base SetUp, which resets the provider, and come before the device
        // is loaded, because loading copies fill.
        Provider().fill = ScriptedCallbacks();
        SetBuildList({"Scripted"});
        Register(RecordingDefinition("Scripted"));
        SetWorldPlayingThisFrame(true);
        // A render manager that already exists is used and left alone; the flag marks one made
        // here, so TearDown destroys only that.
        if (GetRenderManagerPtr() == nullptr)
        {
            RenderManager::Create();
            m_OwnsRenderManager = true;
        }
    }
    void TearDown() override
    {
        SetWorldPlayingThisFrame(false);
        VRTracking::TearDown();
        // Destroyed last, after the base has taken down the device manager and the rendering
        // hooks.
        if (m_OwnsRenderManager)
            RenderManager::Destroy();
    }
    bool m_OwnsRenderManager = false;
};
} // namespace

TEST_F(VRCameraTracking, TheHeadPoseMovesTheCameraFromItsSavedPoseAndStoppingPutsItBack)
{
    Camera* camera = NewCamera();
    Camera* untracked = NewCamera();
    GameObject* parent = CreateGameObject("Parent", "Transform", nullptr);
    objects.push_back(parent);
    // The parent is moved and turned, so a head pose written in world space instead of local space
    // would miss the expected position.
    Transform& parentTransform = *parent->QueryTransform();
    parentTransform.SetLocalPosition(Vector3f(1, 0, 0));
    parentTransform.SetLocalRotation(Quaternionf(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)));
    Transform& transform = *CameraTransform(*camera);
    (void)transform.SetParent(&parentTransform, 0);
    transform.SetLocalPosition(Vector3f(0, 0, 0.5f));
    const Quaternionf tilt = Normalize(Quaternionf(0.1f, 0.0f, 0.0f, 1.0f));
    transform.SetLocalRotation(tilt);
    CameraTransform(*untracked)->SetLocalPosition(Vector3f(3, 0, 0));

    GetVRDeviceManager()->PreCreateDevice();
    GetVRDeviceManager()->LoadStartupDevice();
    VRDevice* device = GetVRDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->HasTrackingNodes());
    device->SetCameraTrackingDisabled(untracked->GetInstanceID(), true);
    // Id 0 belongs to neither camera; disabling it must not stop tracking for the first one.
    device->SetCameraTrackingDisabled(0, true);
    s_Scripted.nodes = {Node(1, 2, true, Vector3f(0, 1.7f, 0.1f))};
    // Reads the scripted nodes and moves the tracked camera in one step.
    device->EarlyUpdate();
    ASSERT_TRUE(device->IsActive());

    // The saved local pose is the tracking space's origin.
    const Vector3f expected = RotateVectorByQuaternion(tilt, Vector3f(0, 1.7f, 0.1f)) + Vector3f(0, 0, 0.5f);
    const Vector3f moved = transform.GetLocalPosition();
    EXPECT_NEAR(moved.x, expected.x, 1e-5f);
    EXPECT_NEAR(moved.y, expected.y, 1e-5f);
    EXPECT_NEAR(moved.z, expected.z, 1e-5f);
    EXPECT_NEAR(CameraTransform(*untracked)->GetLocalPosition().x, 3.0f, 1e-6f);

    device->StopRendering();
    const Vector3f back = transform.GetLocalPosition();
    // Compared exactly, because the saved pose is put back as it was; undoing the head pose by
    // calculation would leave rounding errors.
    EXPECT_EQ(back.x, 0.0f);
    EXPECT_EQ(back.y, 0.0f);
    EXPECT_EQ(back.z, 0.5f);
    const Quaternionf rotation = transform.GetLocalRotation();
    EXPECT_FLOAT_EQ(rotation.x, tilt.x);
    EXPECT_FLOAT_EQ(rotation.w, tilt.w);
}
