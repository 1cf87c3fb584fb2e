#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include "Platform/Linux/DeviceIdentifier.h"
#include "Platform/Linux/Digests.h"
#include "Platform/Linux/Internal/NetworkInterfaces.h"
#include "Runtime/Core/Text/Format.h"
#include "Platform/Linux/PlatformSources.h"
#include "Platform/Linux/Tests/PlatformTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

TEST(Digests, PublishedValues)
{
    EXPECT_STREQ(ComputeSHA1HexDigest("abc", 3).c_str(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_STREQ(ComputeSHA1HexDigest("", 0).c_str(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    uint8_t md5[16];
    EXPECT_TRUE(ComputeMD5("abc", 3, md5));
    EXPECT_EQ(md5[0], 0x90);
    EXPECT_EQ(md5[15], 0x72);
    uint8_t sha1[20];
    EXPECT_TRUE(ComputeSHA1("abc", 3, sha1));
    EXPECT_EQ(sha1[0], 0xa9);
}

namespace
{
dynamic_array<HardwareAddress>* s_FakeAddresses = nullptr;

InterfaceListStatus FakeInterfaces(dynamic_array<HardwareAddress>& out)
{
    if (s_FakeAddresses == nullptr)
    {
        errno = EPERM;
        return kInterfaceListUnavailable;
    }
    for (const HardwareAddress& address : *s_FakeAddresses)
        out.push_back(address);
    return kInterfaceListRead;
}

// The identifier is kept for the run: each case runs in a child with its own sources.
void ExpectIdentifier(const TemporaryFolder& folder, dynamic_array<HardwareAddress>* interfaces, const char* expected, const std::function<void()>& more = [] {})
{
    ChildResult result = RunInChild([&] {
        PlatformSources& sources = GetPlatformSources();
        static std::string machineId, dbusId;
        machineId = folder.Join("machine-id");
        dbusId = folder.Join("dbus-machine-id");
        sources.machineIdPath = machineId.c_str();
        sources.dbusMachineIdPath = dbusId.c_str();
        sources.listHardwareAddresses = &FakeInterfaces;
        s_FakeAddresses = interfaces;
        std::string identifier = GetDeviceUniqueIdentifier();
        more();
        if (identifier != expected || std::string(GetDeviceUniqueIdentifier()) != expected)
        {
            fprintf(stderr, "got '%s'\n", identifier.c_str());
            return 1;
        }
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
} // namespace

TEST(DeviceIdentifier, MachineIdFilesComeFirst)
{
    TemporaryFolder folder;
    folder.WriteFile("dbus-machine-id", " 0123456789abcdef0123456789abcdef\r\n");
    ExpectIdentifier(folder, nullptr, "0123456789abcdef0123456789abcdef");
    folder.WriteFile("machine-id", "fedcba9876543210fedcba9876543210\n");
    ExpectIdentifier(folder, nullptr, "fedcba9876543210fedcba9876543210");
}

TEST(DeviceIdentifier, WithoutMachineIdTheInterfacesDecideAndTheFirstAnswerStays)
{
    TemporaryFolder folder;
    dynamic_array<HardwareAddress> none;
    ExpectIdentifier(folder, &none, "d41d8cd98f00b204e9800998ecf8427e", [&] {
        // A machine id appearing later changes nothing.
        folder.WriteFile("machine-id", "fedcba9876543210fedcba9876543210\n");
    });
    dynamic_array<HardwareAddress> one;
    HardwareAddress loopback = {{0x04, 0x03}};
    one.push_back(loopback);
    uint8_t digest[16];
    ComputeMD5(loopback.bytes, sizeof(loopback.bytes), digest);
    ExpectIdentifier(TemporaryFolder(), &one, Digest16ToHexString(digest).c_str());
}

TEST(DeviceIdentifier, AnUnavailableInterfaceListIsLoggedAndTriedAgain)
{
    TemporaryFolder folder;
    ChildResult result = RunInChild([&] {
        GetPlatformSources().machineIdPath = "/nonexistent/machine-id";
        GetPlatformSources().dbusMachineIdPath = "/nonexistent/dbus-machine-id";
        GetPlatformSources().listHardwareAddresses = &FakeInterfaces;
        LogCapture log;
        s_FakeAddresses = nullptr;
        bool empty = std::string(GetDUID()).empty() && log.Contains("Error getting DUID: Operation not permitted");
        dynamic_array<HardwareAddress> none;
        s_FakeAddresses = &none;
        return empty && std::string(GetDUID()) == "d41d8cd98f00b204e9800998ecf8427e" ? 0 : 1;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(DeviceIdentifier, TheMachinesInterfacesGiveADigest)
{
    dynamic_array<HardwareAddress> addresses;
    if (ListInterfaceHardwareAddresses(addresses) != kInterfaceListRead)
        GTEST_SKIP() << "no interface list here";
    ChildResult result = RunInChild([] {
        GetPlatformSources().machineIdPath = "/nonexistent/machine-id";
        GetPlatformSources().dbusMachineIdPath = "/nonexistent/dbus-machine-id";
        return strlen(GetDeviceUniqueIdentifier()) == 32 ? 0 : 1;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(DeviceIdentifier, Eth0AddressIsItsFirstLine)
{
    TemporaryFolder folder;
    folder.WriteFile("address", "52:54:00:12:34:56\nsecond\n");
    std::string path = folder.Join("address");
    GetPlatformSources().eth0AddressPath = path.c_str();
    EXPECT_STREQ(ReadEth0HardwareAddress().c_str(), "52:54:00:12:34:56");
    GetPlatformSources().eth0AddressPath = "/nonexistent/address";
    EXPECT_STREQ(ReadEth0HardwareAddress().c_str(), "");
    ResetPlatformSources();
}
