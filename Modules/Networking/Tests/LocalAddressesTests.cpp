// The interface-address list and the public-address verdict over interface lists handed in by the
// test, and the address helpers on this machine's loopback.
#include "Modules/Networking/LocalAddresses.h"
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <string>
#include <vector>

namespace localaddresstests
{
struct FakeInterface
{
    const char* address;  // IPv4 text, or "v6" for an IPv6-only entry, or null for none
    bool up;
};

// The list the next GetInterfaceAddresses walks, built as getifaddrs would hand it out.
struct FakeList
{
    // The entries point into the other three vectors, so these must not be resized while a list is
    // in use.
    std::vector<ifaddrs> entries;
    std::vector<sockaddr_in> v4;
    std::vector<sockaddr_in6> v6;
    std::vector<std::string> names;
};
FakeList s_List;

void UseInterfaces(const std::vector<FakeInterface>& interfaces)
{
    s_List = FakeList();
    // Sized before the loop, because the loop stores pointers to elements of v4 and v6 that a
    // later growth would leave dangling.
    s_List.entries.resize(interfaces.size());
    s_List.v4.resize(interfaces.size());
    s_List.v6.resize(interfaces.size());
    for (size_t i = 0; i < interfaces.size(); ++i)
    {
        s_List.names.push_back("if" + std::to_string(i));
        ifaddrs& entry = s_List.entries[i];
        entry = {};
        entry.ifa_flags = interfaces[i].up ? IFF_UP : 0;
        if (interfaces[i].address == nullptr)
            entry.ifa_addr = nullptr;
        else if (strcmp(interfaces[i].address, "v6") == 0)
        {
            s_List.v6[i] = {};
            s_List.v6[i].sin6_family = AF_INET6;
            entry.ifa_addr = reinterpret_cast<sockaddr*>(&s_List.v6[i]);
        }
        else
        {
            s_List.v4[i] = {};
            s_List.v4[i].sin_family = AF_INET;
            inet_pton(AF_INET, interfaces[i].address, &s_List.v4[i].sin_addr);
            entry.ifa_addr = reinterpret_cast<sockaddr*>(&s_List.v4[i]);
        }
    }
    // The name pointers wait for a second pass: push_back above may move the strings, and a short
    // string keeps its characters inside the object that moves.
    for (size_t i = 0; i < interfaces.size(); ++i)
    {
        s_List.entries[i].ifa_name = s_List.names[i].data();
        s_List.entries[i].ifa_next = i + 1 < interfaces.size() ? &s_List.entries[i + 1] : nullptr;
    }
    // The lambdas capture nothing and reach the list through s_List. The release callback is empty
    // since s_List owns the memory.
    SetInterfaceListSource([](ifaddrs** list) {
        *list = s_List.entries.empty() ? nullptr : s_List.entries.data();
        return 0;
    }, [](ifaddrs*) {});
}

std::vector<std::string> Listed()
{
    // The addresses lie at a fixed stride, each ended by a zero inside its slot, so slot i starts
    // at i * kInterfaceAddressSlotSize.
    char buffer[kInterfaceAddressSlots * kInterfaceAddressSlotSize];
    const int count = GetInterfaceAddresses(buffer);
    std::vector<std::string> listed;
    for (int i = 0; i < count; ++i)
        listed.push_back(buffer + i * kInterfaceAddressSlotSize);
    return listed;
}

class LocalAddressesTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The list source and the probe address outlive a test, so both are put back for the tests
        // that follow.
        ResetInterfaceListSource();
        SetLocalRouteProbeAddress("192.0.2.1");
    }
};

TEST_F(LocalAddressesTest, TheListTakesUpIPv4InterfacesOtherThanTheLoopbackAndDecidesByTheLast)
{
    struct Case
    {
        std::vector<FakeInterface> interfaces;
        std::vector<std::string> listed;
        bool havePublic;
    };
    std::vector<FakeInterface> twelve;
    std::vector<std::string> firstTen;
    for (int i = 1; i <= 12; ++i)
    {
        // Static, so the c_str pointers kept in twelve stay valid after the iteration. Index 0
        // stays unused.
        static std::string texts[13];
        texts[i] = "203.0.113." + std::to_string(i);
        twelve.push_back({texts[i].c_str(), true});
        if (i <= 10)
            firstTen.push_back(texts[i]);
    }
    // The second and third cases hold the same two addresses in opposite order: with the public
    // one last the verdict is true, with the private one last it is false. The fourth skips an
    // interface that is down, an IPv6 one, one without an address and the loopback, leaving
    // 10.0.0.1. The last stops after ten of twelve.
    const Case cases[] = {
        {{{"127.0.0.1", true}}, {}, false},
        {{{"192.168.1.10", true}, {"203.0.113.5", true}}, {"192.168.1.10", "203.0.113.5"}, true},
        {{{"203.0.113.5", true}, {"192.168.1.10", true}}, {"203.0.113.5", "192.168.1.10"}, false},
        {{{"203.0.113.5", false}, {"v6", true}, {nullptr, true}, {"127.0.0.1", true}, {"10.0.0.1", true}}, {"10.0.0.1"}, false},
        {twelve, firstTen, true},
    };
    for (const Case& c : cases)
    {
        UseInterfaces(c.interfaces);
        EXPECT_EQ(Listed(), c.listed);
        EXPECT_EQ(HavePublicAddress(), c.havePublic);
    }
}

// No interfaces are handed in here, so the system's own list is walked. A machine with nothing but
// a loopback gives an empty list and passes too.
TEST_F(LocalAddressesTest, TheMachinesOwnListLeavesTheLoopbackOut)
{
    for (const std::string& address : Listed())
    {
        in_addr parsed;
        EXPECT_EQ(inet_pton(AF_INET, address.c_str(), &parsed), 1) << address;
        EXPECT_NE(address, "127.0.0.1");
    }
}

TEST(LocalAddresses, PrivateRangesAreNotPublicButTheirEdgesAre)
{
    const struct
    {
        const char* address;
        bool isPublic;
    } cases[] = {
        {"10.0.0.1", false}, {"172.31.255.254", false}, {"192.168.1.10", false}, {"169.254.0.1", false}, {"127.0.0.1", false},
        {"172.32.0.1", true}, {"10.0.0.0", true},        {"192.168.255.255", true}, {"127.0.0.2", true},  {"203.0.113.5", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPublicAddress(inet_addr(c.address)), c.isPublic) << c.address;
}

TEST(LocalAddresses, HelpersOnTheLoopback)
{
    // With the low byte first the words are 0x6261 and 0x0063, the odd last byte being filled up
    // with zero. They sum to 0x62C4, whose complement is 0x9D3B.
    EXPECT_EQ(InternetChecksum("abc", 3), 0x9D3B);
    // No data leaves the sum at 0, and its complement is 0xFFFF.
    EXPECT_EQ(InternetChecksum("", 0), 0xFFFF);
    EXPECT_NE(FindFreeLocalPort(), 0);
    // The route to a loopback probe leaves from the loopback; nothing is sent either way.
    SetLocalRouteProbeAddress("127.0.0.1");
    // The probe address set above decides which local address is reported, so it has to be set
    // first.
    EXPECT_STREQ(GetLocalIP().c_str(), "127.0.0.1");
    SetLocalRouteProbeAddress("192.0.2.1");
    EXPECT_STREQ(ResolveHostName("127.0.0.1").c_str(), "127.0.0.1");
    EXPECT_TRUE(ResolveHostName("").empty());
}
} // namespace localaddresstests
