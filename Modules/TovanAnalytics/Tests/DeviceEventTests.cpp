#include <gtest/gtest.h>
#include <string>
#include "Modules/TovanAnalytics/Events/DeviceEvents.h"
#include "Modules/TovanAnalytics/Tests/EventText.h"

namespace
{
bool Has(const std::string& text, const char* member) { return text.find(std::string("\"") + member + "\":") != std::string::npos; }
} // namespace

TEST(DeviceEvents, TheKeyHashIsXXH32WithTheDeviceSeed)
{
    // The figure of an independent XXH32 (python3-xxhash) of "Linux 6.1 x 64bit1.22017.2.0b1110".
    EXPECT_EQ(ComputeDeviceInfoHash(core::string("Linux 6.1 x 64bit"), core::string("1.2"), core::string("2017.2.0b11"), true, false,
                  core::string(), core::string()),
        0xc0c8fab5u);
}

TEST(DeviceEvents, DeviceInfoWithoutVRWritesOnlyTheBuildsDeviceList)
{
    DeviceInfoEvent event;
    event.CollectDetails();
    std::string text = MessageText(event);
    for (const char* member : {"vr_device_name", "vr_device_model", "vr_refresh_rate", "vr_play_area_dimension", "vr_tracked_area_dimension",
             "vr_play_area_geometry", "vr_tracked_area_geometry", "vr_render_scale", "vr_aspectratio", "vr_field_of_view", "vr_devices"})
        EXPECT_FALSE(Has(text, member)) << member;
    for (const char* member : {"ts", "os_ver", "app_ver", "rooted_jailbroken", "debug_build", "device_info_hash", "make", "device_name", "cpu",
             "render_target_count"})
        EXPECT_TRUE(Has(text, member)) << member;
    EXPECT_EQ(text.find("{\"ts\":0,\"os_ver\":"), 0u) << text;

    event.vrDevices.push_back(core::string("stereo"));
    event.limitUserTracking = true;
    text = MessageText(event);
    EXPECT_TRUE(text.find("\"debug_build\":false,\"vr_devices\":[\"stereo\"],\"device_info_hash\"") != std::string::npos) << text;
    EXPECT_FALSE(Has(text, "device_name")) << "the host name is left out while tracking is limited";

    DeviceInfoEvent advertising(core::string("ad-1"), true);
    EXPECT_EQ(MessageText(advertising), R"({"ts":0,"adsid":"ad-1","ads_tracking":true})");
}

TEST(DeviceEvents, DetailsAreCollectedOnlyWhenTheKeyValuesChanged)
{
    DeviceInfoComparison comparison;
    DeviceInfoEvent first;
    // A second run with nothing changed: the values differ from the empty record, the hash does not.
    EXPECT_EQ(comparison.Check(first, first.hash), first.hash);
    EXPECT_TRUE(first.make.empty());

    DeviceInfoEvent updated;
    updated.appVersion = "2.0";
    updated.hash = ComputeDeviceInfoHash(updated.os, updated.appVersion, updated.engineVersion, updated.rooted, updated.debugBuild,
        updated.vrName, updated.vrModel);
    EXPECT_EQ(comparison.Check(updated, first.hash), updated.hash);
    EXPECT_EQ(updated.make, "LinuxPlayer");

    // Only the VR name changed within the run: no new details.
    DeviceInfoEvent headset;
    headset.appVersion = "2.0";
    headset.vrName = "mock";
    headset.hash = 1;
    EXPECT_EQ(comparison.Check(headset, updated.hash), updated.hash);
    EXPECT_TRUE(headset.make.empty());
}

TEST(DeviceEvents, DeviceStatusCarriesItsMembersThenTheTime)
{
    DeviceStatusEvent presence;
    presence.AddUserPresence(1);
    presence.SetTimestamp(1500000000000ull);
    EXPECT_EQ(MessageText(presence), R"({"vr_user_presence":1,"ts":1500000000000})");
    DeviceStatusEvent controllers;
    dynamic_array<core::string> names(kMemTempAlloc);
    names.push_back(core::string("left"));
    controllers.AddActiveControllers(names);
    controllers.AddAspectRatio(1.5f);
    EXPECT_EQ(MessageText(controllers), R"({"vr_active_controllers":["left"],"vr_aspect_ratio":1.5,"ts":0})");
}
