// The device registry: what the change handlers keep, lazy creation and sharing of remotes, the
// neutral answers, the poll's order and its skip on a cluster slave, and the VRPNLite remotes
// against the test device server and against a peer that sends a malformed frame, and a host
// name's lookup off the mainloop's thread.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include "Modules/ClusterInput/Bindings/ClusterInputBindings.h"
#include "Modules/ClusterInput/Tests/ClusterInputTestSupport.h"
#include "Modules/ClusterInput/VRPNDeviceRegistry.h"
#include "Modules/ClusterInput/VRPNLite/VRPNLite.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/WebTestServer.h"

using clusterinputtests::ClusterInputTest;
using clusterinputtests::FakeClusterRenderer;
using clusterinputtests::ScopedClusterInterface;

namespace
{
// The inputs below take their type as a plain int32_t, so the enum values are converted once here.
const int32_t kAxisType = int32_t(ClusterInputType::Axis);
const int32_t kButtonType = int32_t(ClusterInputType::Button);
const int32_t kTrackerType = int32_t(ClusterInputType::Tracker);

core::string Str(const char* text) { return core::string(text); }

// A listening TCP socket on a free loopback port; -1 when none could be made.
int ListenOnLoopback(int& port)
{
    // The result is tested further down, in one condition with the other calls; a failed socket
    // stops that chain before bind sees the bad descriptor.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The zeroed address leaves the port at 0, which makes bind pick a free one; getsockname then
    // has to run after bind to learn which it was. A backlog of 1 lets the kernel complete one
    // client's handshake before accept is called, which the host name test relies on, since it
    // accepts nobody.
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        if (listener >= 0)
            close(listener);
        return -1;
    }
    // The port comes back in network byte order and is handed out in host order, ready to be
    // printed into an address.
    port = int(ntohs(address.sin_port));
    return listener;
}

class DeviceRegistryTest : public ClusterInputTest
{
protected:
    // The base fixture is set up first and the registry after it, so each test starts with an
    // empty device map.
    void SetUp() override
    {
        ClusterInputTest::SetUp();
        CreateVRPNDeviceRegistry();
        registry = GetVRPNDeviceRegistry();
    }
    // Runs in the reverse order of SetUp: the remotes close their sockets and the records are
    // freed while the base fixture's state still stands.
    void TearDown() override
    {
        DestroyVRPNDeviceRegistry();
        ClusterInputTest::TearDown();
    }
    // Polls until the condition holds, up to 30 s on a loaded machine.
    template<class Condition>
    bool PollUntil(Condition condition)
    {
        // Each round polls before it tests the condition, so the condition sees what that very
        // poll delivered and no further Update has run when this returns true. The test of the
        // one-frame delay depends on that.
        for (int i = 0; i < 3000; ++i)
        {
            registry->Update();
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    VRPNDeviceRegistry* registry = nullptr;
};

// Constructing a std::string from a null pointer is undefined, so an unset variable gives an empty
// path, which the caller turns into a readable failure.
std::string ServerScript()
{
    const char* source = getenv("TOVAN_SOURCE_DIR");
    return source != nullptr ? std::string(source) + "/tools/nettest/vrpnlite_server.py" : std::string();
}
}

TEST(VRPNLiteNames, RemoteNamesSplitIntoDeviceHostAndPort)
{
    struct Case
    {
        const char* name;
        bool valid;
        const char* device;
        const char* host;
        uint16_t port;
    };
    // The port cases each meet a different check: 65536 has five digits and passes the length
    // limit but fails the range, 0 fails the range at its lower end, and 12a fails on its last
    // character. A name without a colon takes the default port.
    const Case cases[] = {
        {"Joystick@127.0.0.1:4000", true, "Joystick", "127.0.0.1", 4000},
        {"Tracker0@localhost", true, "Tracker0", "localhost", vrpnlite::kDefaultPort},
        {"@host:1", false, "", "", 0},
        {"Joystick@", false, "", "", 0},
        {"Joystick", false, "", "", 0},
        {"Joystick@host:0", false, "", "", 0},
        {"Joystick@host:65536", false, "", "", 0},
        {"Joystick@host:12a", false, "", "", 0},
        {"Joystick@:4000", false, "", "", 0},
    };
    for (const Case& c : cases)
    {
        core::string device, host;
        uint16_t port = 0;
        ASSERT_EQ(vrpnlite::ParseRemoteName(c.name, device, host, port), c.valid) << c.name;
        // The outputs of a refused name are not compared, because ParseRemoteName may have written
        // some before refusing: for Joystick@host:0 the device is already assigned when the port
        // fails.
        if (!c.valid)
            continue;
        EXPECT_EQ(device, c.device);
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
    }
}

// Calls the static handlers directly on records of its own, with no remote, connection or poll
// involved, so just the copying rules are tested.
TEST_F(DeviceRegistryTest, HandlersKeepThe32SlotsAndDropTheRest)
{
    VRPNAnalogDevice analog;
    double channels[40];
    // Channel i carries i * 0.5, so slot 31, the last one kept, must read 15.5, while channels 32
    // to 39 have no slot to go to.
    for (int i = 0; i < 40; ++i)
        channels[i] = i * 0.5;
    VRPNDeviceRegistry::OnAnalogChange(&analog, {40, channels});
    EXPECT_EQ(analog.channels[31], 15.5f);
    const double three[3] = {-1, -2, -3};
    // A shorter report overwrites the slots it covers and leaves the rest: slot 2 becomes -3,
    // while slot 3 keeps 3 * 0.5 = 1.5 from the first report.
    VRPNDeviceRegistry::OnAnalogChange(&analog, {3, three});
    EXPECT_EQ(analog.channels[2], -3.0f);
    EXPECT_EQ(analog.channels[3], 1.5f);

    VRPNButtonDevice buttons;
    struct ButtonCase { int32_t button, state; int32_t slot; uint8_t expected; };
    // Non-zero states such as 2 and -5 are stored as 1. Buttons 32 and -1 lie outside the slots,
    // so those rows look at slot 0, which no row sets and which must still be 0.
    const ButtonCase buttonCases[] = {{3, 2, 3, 1}, {3, 0, 3, 0}, {31, -5, 31, 1}, {32, 1, 0, 0}, {-1, 1, 0, 0}};
    for (const ButtonCase& c : buttonCases)
    {
        VRPNDeviceRegistry::OnButtonChange(&buttons, {c.button, c.state});
        EXPECT_EQ(buttons.buttons[c.slot], c.expected) << c.button;
    }

    VRPNTrackerDevice tracker;
    VRPNDeviceRegistry::OnTrackerChange(&tracker, {2, {1, 2, 3}, {0, 0.6, 0, 0.8}});
    // Sensor 32 is one past the last slot, so this report is dropped and sensor 2 keeps the first
    // one: index 2 is its z and index 6 its w.
    VRPNDeviceRegistry::OnTrackerChange(&tracker, {32, {9, 9, 9}, {9, 9, 9, 9}});
    EXPECT_EQ(tracker.sensors[2][2], 3.0f);
    EXPECT_EQ(tracker.sensors[2][6], 0.8f);
    // A sensor that never reported reads all zero, rotation included.
    EXPECT_EQ(tracker.sensors[0][6], 0.0f);
}

// Several inputs that differ in name, address, index or type go through one Update, and the
// resulting map shows which of them share a device.
TEST_F(DeviceRegistryTest, RemotesAreCreatedLazilyAndSharedByKindAndDeviceName)
{
    manager->GetInputs().push_back(ClusterInput(Str("NoServer"), Str("Joystick"), Str(""), 0, kAxisType));
    manager->GetInputs().push_back(ClusterInput(Str("X"), Str("Joystick"), Str("127.0.0.1:1"), 0, kAxisType));
    manager->GetInputs().push_back(ClusterInput(Str("Y"), Str("Joystick"), Str("127.0.0.2:2"), 1, kAxisType));
    manager->GetInputs().push_back(ClusterInput(Str("B"), Str("Joystick"), Str("127.0.0.1:1"), 0, kButtonType));
    manager->GetInputs().push_back(ClusterInput(Str("T"), Str("Head"), Str("127.0.0.1:1"), 0, kTrackerType));
    manager->GetInputs().push_back(ClusterInput(Str("C"), Str("Pad"), Str("127.0.0.1:1"), 0, int32_t(ClusterInputType::Custom)));
    // Adding inputs creates nothing by itself; the devices appear during the Update that follows.
    EXPECT_TRUE(registry->GetDevices().empty());
    registry->Update();
    const VRPNDeviceRegistry::DeviceMap& devices = registry->GetDevices();
    // Both addressed Joystick axes end up on one device, the button and the tracker get one each,
    // and the Custom input gets none, which makes three.
    ASSERT_EQ(devices.size(), 3u);
    // The map iterates in the byte order of its keys, so the expected sequence is fixed: axis,
    // then button, then tracker.
    auto it = devices.begin();
    EXPECT_EQ(it->first, "axisJoystick");
    EXPECT_EQ((++it)->first, "buttonJoystick");
    EXPECT_EQ((++it)->first, "trackerHead");
    EXPECT_EQ(manager->GetInputs()[1].m_DeviceKey, "axisJoystick");
    EXPECT_EQ(manager->GetInputs()[0].m_DeviceKey, "axisJoystick");
    // Before any report a tracker reads zero, and with no server the input stays neutral.
    EXPECT_EQ(manager->GetInputs()[4].m_TrackerRotation, Quaternionf(0, 0, 0, 0));
    EXPECT_EQ(manager->GetInputs()[0].m_TrackerRotation, Quaternionf::Identity());
}

// Covers the reads that must fall back to a neutral value although a server address is given:
// index 40, index -1, a 200-byte device name against the limit of 127, and a 300-byte address
// against the limit of 255.
TEST_F(DeviceRegistryTest, OutOfRangeIndexAndOverLongNamesReadNeutral)
{
    manager->GetInputs().push_back(ClusterInput(Str("Far"), Str("Head"), Str("127.0.0.1:1"), 40, kTrackerType));
    manager->GetInputs().push_back(ClusterInput(Str("Negative"), Str("Joystick"), Str("127.0.0.1:1"), -1, kAxisType));
    manager->GetInputs().push_back(ClusterInput(core::string(200, 'd'), core::string(200, 'd'), Str("127.0.0.1:1"), 0, kButtonType));
    manager->GetInputs().push_back(ClusterInput(Str("Host"), Str("Pad"), core::string(300, 'h'), 0, kButtonType));
    VRPNAnalogDevice* analog = nullptr;
    LogCapture log;
    // Three frames show that a refusal is not repeated: the two refused devices log one message
    // each, so the count after the loop is 2 and not 6.
    for (int frame = 0; frame < 3; ++frame)
    {
        registry->Update();
        analog = static_cast<VRPNAnalogDevice*>(registry->Find(Str("axisJoystick")));
        ASSERT_NE(analog, nullptr);
        // Slot 0 gets a recognisable value after each poll, so that in the next frame an index
        // wrongly clamped to 0 would show up as 7 instead of the neutral 0. The tracker's w is set
        // to 0.5 for the same purpose.
        analog->channels[0] = 7.0f;
        static_cast<VRPNTrackerDevice*>(registry->Find(Str("trackerHead")))->sensors[0][6] = 0.5f;
    }
    EXPECT_EQ(manager->GetInputs()[0].m_TrackerRotation, Quaternionf::Identity());
    EXPECT_EQ(manager->GetInputs()[1].m_AxisValue, 0.0f);
    EXPECT_EQ(log.Count("is too long; the device is not created"), 2u);
    // The refused device still has its record, without a remote, and IsConnected has to cope with
    // that missing remote.
    EXPECT_EQ(registry->Find(Str("buttonPad"))->remote, nullptr);
    EXPECT_FALSE(registry->IsConnected(Str("buttonPad")));
}

// Update returns before it refreshes the inputs or visits the devices when the installed cluster
// interface is not the master.
TEST_F(DeviceRegistryTest, ASlaveNeitherRefreshesNorCreatesRemotes)
{
    manager->GetInputs().push_back(ClusterInput(Str("X"), Str("Joystick"), Str("127.0.0.1:1"), 0, kAxisType));
    FakeClusterRenderer slave(false);
    ScopedClusterInterface installed(&slave);
    registry->Update();
    EXPECT_TRUE(registry->GetDevices().empty());
    // The key is still marked dirty, which shows that the input was not refreshed either, not
    // merely that no device was made.
    EXPECT_TRUE(manager->GetInputs()[0].m_DeviceKeyDirty);
}

// Runs the whole path against a live server: the poll connects and subscribes, the handlers fill
// the records, the next poll copies them into the inputs, and the script calls read the inputs.
TEST_F(DeviceRegistryTest, InputsReadTheTestServerFromTheFrameAfterTheReport)
{
    const std::string script = ServerScript();
    ASSERT_FALSE(script.empty()) << "TOVAN_SOURCE_DIR is not set";
    WebTestServer server;
    ASSERT_TRUE(server.Start(script, {}));
    const core::string address(FormatString("127.0.0.1:%d", server.Port()));
    FakeClusterRenderer master(true);
    ScopedClusterInterface installed(&master);
    ASSERT_TRUE(clusterinputcalls::AddInput(Str("Axis5"), Str("Joystick"), address, 5, kAxisType));
    // The same kind and device on another address reads the first one's remote.
    ASSERT_TRUE(clusterinputcalls::AddInput(Str("Axis31"), Str("Joystick"), Str("127.0.0.1:1"), 31, kAxisType));
    ASSERT_TRUE(clusterinputcalls::AddInput(Str("Fire"), Str("Joystick"), address, 3, kButtonType));
    ASSERT_TRUE(clusterinputcalls::AddInput(Str("Head"), Str("Joystick"), address, 2, kTrackerType));
    EXPECT_FALSE(clusterinputcalls::CheckConnectionToServer(Str("Axis5")));

    // The handlers fill the record inside a poll; the inputs copy it in the next one.
    ASSERT_TRUE(PollUntil([&] {
        // The condition watches the record itself rather than the input, so polling stops in the
        // very frame in which the report arrived.
        const VRPNAnalogDevice* device = static_cast<const VRPNAnalogDevice*>(registry->Find(Str("axisJoystick")));
        return device != nullptr && device->channels[5] == 2.5f;
    }));
    // Update refreshes the inputs before it runs the remotes, so the input copied the old 0 in the
    // frame that received 2.5; the extra Update below brings the new value over.
    EXPECT_EQ(clusterinputcalls::GetAxis(Str("Axis5")), 0.0f);
    registry->Update();
    EXPECT_EQ(clusterinputcalls::GetAxis(Str("Axis5")), 2.5f);
    EXPECT_EQ(clusterinputcalls::GetAxis(Str("Axis31")), 15.5f);
    EXPECT_TRUE(clusterinputcalls::CheckConnectionToServer(Str("Axis5")));
    // Four inputs make three devices, since Axis5 and Axis31 both use the key axisJoystick.
    EXPECT_EQ(registry->GetDevices().size(), 3u);

    // A tracker without a report reads a rotation of all zero, so a non-zero w means that a report
    // has arrived and has also been copied into the input.
    ASSERT_TRUE(PollUntil([&] { return clusterinputcalls::GetButton(Str("Fire")) && clusterinputcalls::GetTrackerRotation(Str("Head")).w != 0.0f; }));
    const Vector3f position = clusterinputcalls::GetTrackerPosition(Str("Head"));
    EXPECT_EQ(position.x, 1.5f);
    EXPECT_EQ(position.y, -2.0f);
    EXPECT_EQ(position.z, 3.25f);
    EXPECT_EQ(clusterinputcalls::GetTrackerRotation(Str("Head")), Quaternionf(0.0f, 0.6f, 0.0f, 0.8f));

    // Once the server is gone the connection answers false and the values stay.
    server.Stop();
    // The end of the stream makes the connection drop itself, which clears its buffers but leaves
    // the device record alone, hence the unchanged 2.5 below.
    ASSERT_TRUE(PollUntil([&] { return !clusterinputcalls::CheckConnectionToServer(Str("Axis5")); }));
    EXPECT_EQ(clusterinputcalls::GetAxis(Str("Axis5")), 2.5f);
}

// Plays the server with a bare socket, so that the exact bytes on the wire are under the test's
// control.
TEST_F(DeviceRegistryTest, AMalformedFrameClosesTheConnection)
{
    int port = 0;
    const int listener = ListenOnLoopback(port);
    ASSERT_GE(listener, 0);
    const core::string url(FormatString("127.0.0.1:%d", port));
    manager->GetInputs().push_back(ClusterInput(Str("X"), Str("Joystick"), url, 0, kAxisType));
    // The address is numeric, so this one Update both creates the remote and starts its connect.
    // Without it the blocking accept below would have no client to wait for.
    registry->Update();
    const int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(PollUntil([&] { return registry->IsConnected(Str("axisJoystick")); }));
    // A frame announcing far more than any report holds.
    const uint8_t hostile[] = {0x00, 0x00, 0x10, 0x00, 2, 0xFF, 0xFF, 0xFF, 0x7F};
    ASSERT_EQ(send(peer, hostile, sizeof(hostile), MSG_NOSIGNAL), ssize_t(sizeof(hostile)));
    ASSERT_TRUE(PollUntil([&] { return !registry->IsConnected(Str("axisJoystick")); }));
    // The frame is refused before a handler runs, so the record still holds its initial 0.
    EXPECT_EQ(static_cast<VRPNAnalogDevice*>(registry->Find(Str("axisJoystick")))->channels[0], 0.0f);
    close(peer);
    close(listener);
}

namespace
{
// These flags are shared between the test's thread and the lookup's thread, which is why they are
// atomic.
std::atomic<bool> s_MainloopReturned{false};
std::atomic<bool> s_LookupSawTheReturn{false};

// A name lookup that only answers once the thread that started it has come back from its
// mainloop (up to 20 s, so a lookup run on that very thread ends and the test fails).
int LookupAfterTheMainloopReturned(const char*, const char* service, const addrinfo* hints, addrinfo** found)
{
    for (int i = 0; i < 2000 && !s_MainloopReturned.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Records whether the wait ended because the mainloop returned or because the time ran out,
    // which the test checks later.
    s_LookupSawTheReturn = s_MainloopReturned.load();
    // The asked-for host name is ignored and loopback is resolved instead, so the test needs no
    // name server.
    return getaddrinfo("127.0.0.1", service, hints, found);
}
}

// No frame waits on name resolution: a remote on a host name returns from its mainloop while the
// lookup is still running, and connects once the lookup has answered.
TEST(VRPNLiteRemote, AHostNameResolvesWithoutBlockingTheMainloop)
{
    int port = 0;
    const int listener = ListenOnLoopback(port);
    ASSERT_GE(listener, 0);

    // Both flags are reset before the lookup is installed, so a lookup cannot see values left from
    // an earlier run.
    s_MainloopReturned = false;
    s_LookupSawTheReturn = false;
    // Must come before the first mainloop, because a connection takes its copy of the lookup
    // function when it starts resolving.
    vrpnlite::SetHostLookup(&LookupAfterTheMainloopReturned);
    {
        vrpn_Analog_Remote remote(FormatString("Joystick@devices.cluster.test:%d", port).c_str());
        remote.mainloop();
        // Releases the waiting lookup. The connection itself advances inside mainloop, so the
        // check below still finds it unconnected even if the lookup answers at once.
        s_MainloopReturned = true;
        EXPECT_FALSE(remote.connectionPtr()->connected());
        for (int i = 0; i < 3000 && !remote.connectionPtr()->connected(); ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            remote.mainloop();
        }
        EXPECT_TRUE(remote.connectionPtr()->connected());
        EXPECT_TRUE(s_LookupSawTheReturn.load());
    }
    // A remote destroyed while its lookup runs leaves the lookup to finish and free itself.
    s_MainloopReturned = false;
    {
        // With the flag cleared again the second lookup is still waiting when this scope ends, so
        // the destructor has to let go of it in mid-run.
        vrpn_Analog_Remote remote(FormatString("Joystick@devices.cluster.test:%d", port).c_str());
        remote.mainloop();
    }
    // Set after the remote is gone, this lets the orphaned lookup finish. It uses its own copy of
    // the function pointer, so restoring the default below does not affect it.
    s_MainloopReturned = true;
    vrpnlite::SetHostLookup(nullptr);
    close(listener);
}
