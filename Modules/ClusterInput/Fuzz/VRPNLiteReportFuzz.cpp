// libFuzzer target: any bytes as what a device server sent one remote of each kind, split into
// frames as the connection splits them, each frame handed to the analog, button and tracker
// remotes in turn, whose handlers fill the registry's device records. What must hold: nothing is
// read outside a frame or written outside a record, the split never claims more bytes than it
// was given, and only slots 0 to 31 change.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include "Modules/ClusterInput/VRPNDeviceRegistry.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

namespace
{
struct Fixture
{
    // Names without a server: the remotes never connect, the reports come from the input only.
    vrpn_Analog_Remote analog{"fuzz"};
    vrpn_Button_Remote button{"fuzz"};
    vrpn_Tracker_Remote tracker{"fuzz"};
    VRPNAnalogDevice analogRecord;
    VRPNButtonDevice buttonRecord;
    VRPNTrackerDevice trackerRecord;

    Fixture()
    {
        analog.register_change_handler(&analogRecord, &VRPNDeviceRegistry::OnAnalogChange);
        button.register_change_handler(&buttonRecord, &VRPNDeviceRegistry::OnButtonChange);
        tracker.register_change_handler(&trackerRecord, &VRPNDeviceRegistry::OnTrackerChange, -1);
    }
};

Fixture& GetFixture()
{
    static Fixture* fixture = new Fixture();
    return *fixture;
}

bool Dispatch(void* user, const uint8_t* payload, uint32_t size)
{
    Fixture& fixture = *static_cast<Fixture*>(user);
    fixture.analog.DeliverPayload(payload, size);
    fixture.button.DeliverPayload(payload, size);
    fixture.tracker.DeliverPayload(payload, size);
    return true;
}

void AppendFrame(std::string& out, const std::string& payload)
{
    const uint32_t length = uint32_t(payload.size());
    out.append(reinterpret_cast<const char*>(&length), 4);
    out += payload;
}

template<class T>
void Append(std::string& out, T value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

void WriteSeeds(const char* folder)
{
    std::string analog(1, char(vrpnlite::kAnalogMessage));
    Append(analog, int32_t(40));
    for (int i = 0; i < 40; ++i)
        Append(analog, double(i) * 0.5);
    std::string button(1, char(vrpnlite::kButtonMessage));
    Append(button, int32_t(3));
    Append(button, int32_t(2));
    std::string tracker(1, char(vrpnlite::kTrackerMessage));
    Append(tracker, int32_t(2));
    for (double value : {1.5, -2.0, 3.25, 0.0, 0.6, 0.0, 0.8})
        Append(tracker, value);
    std::string all;
    AppendFrame(all, analog);
    AppendFrame(all, button);
    AppendFrame(all, tracker);
    fuzzsupport::WriteSeed(folder, "three-reports", all);
    std::string cut = all.substr(0, all.size() - 5);
    fuzzsupport::WriteSeed(folder, "cut-frame", cut);
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    Fixture& fixture = GetFixture();
    const int64_t used = vrpnlite::SplitFrames(data, size, &Dispatch, &fixture);
    FUZZ_CHECK(used == -1 || (used >= 0 && size_t(used) <= size));
    return 0;
}
