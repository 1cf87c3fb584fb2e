/*
 * Checks ParseIpAndPort against a table of address texts, covering the host, the port, the return
 * value and what is logged. One test walks the table, so a new case needs only a new row.
 */
#include "Modules/ClusterRenderer/ClusterAddress.h"
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A null error means that nothing may be logged; otherwise the text must appear in the only log
// entry.
struct AddressCase
{
    std::string text;
    bool parses;
    const char* host;
    int32_t port;
    const char* error;
};

// Defined ahead of the table, whose initializer uses it: objects in one source file are
// initialized in order.
const std::string kLongHost(40, '1');

// Accepted rows show that a prefix up to the last slash is dropped and that a port of 99999 passes
// unchanged, while six digits are refused. A host of 23 characters still fits; one of 40 does not.
const AddressCase kAddressCases[] = {
    {"192.168.0.1:7777", true, "192.168.0.1", 7777, nullptr},
    {"tcp/10.0.0.2:80", true, "10.0.0.2", 80, nullptr},
    {"*:*", true, "*", 0, nullptr},
    {":5000", true, "", 5000, nullptr},
    {"a/b/10.0.0.2:99999", true, "10.0.0.2", 99999, nullptr},
    {"localhost:5000", false, "", 0, "Invalid IP or Port"},
    {"10.0.0.2", false, "", 0, "Invalid IP format"},
    {"10.0.0.2:80x", false, "", 0, "Invalid IP or Port"},
    // Texts the fixed buffers of the node cannot hold are refused, not cut or overrun.
    {kLongHost + ":80", false, "", 0, "Invalid IP or Port"},
    {std::string(23, '1') + ":80", true, "11111111111111111111111", 80, nullptr},
    {"10.0.0.2:123456", false, "", 0, "Invalid IP or Port"},
    {"10.0.0.2:80/1", false, "", 0, "Invalid IP or Port"},
    {"10.0.0.2:" + std::string(130, '1'), false, "", 0, "Invalid IP or Port"},
};

TEST(ClusterAddress, ParsesOrRefusesEachText)
{
    for (const AddressCase& c : kAddressCases)
    {
        SCOPED_TRACE(c.text);
        LogCapture log;
        char host[kClusterHostTextCapacity];
        // The filler and the port of -1 make sure that a refusal really writes an empty host and
        // port 0, instead of leaving the outputs untouched.
        memset(host, 'x', sizeof(host));
        int32_t port = -1;
        EXPECT_EQ(ParseIpAndPort(c.text.c_str(), host, port), c.parses);
        EXPECT_STREQ(host, c.host);
        EXPECT_EQ(port, c.port);
        if (c.error != nullptr)
        {
            EXPECT_EQ(log.Entries().size(), 1u);
            EXPECT_TRUE(log.Contains(c.error));
        }
        else
            EXPECT_TRUE(log.Entries().empty()) << log.All();
    }
}
}
