/*
 * Follows a remote configuration text from parsed JSON to the settings it changes. The first tests
 * cover the conversions of single nodes, members and lists, and the next ones show ConfigValue
 * applying them with its own rule for each key. Successive responses are read into the same
 * record, so a value left out keeps what an earlier response or the default gave it. The last test
 * covers RemoteConfigRegistry, which parses a text and calls the listeners of the sections it
 * finds.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Modules/TovanConnect/ConfigReaders.h"
#include "Modules/TovanConnect/ConfigValue.h"
#include "Modules/TovanConnect/RemoteConfigRegistry.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transfer/JSON/RapidJSON.h"

namespace
{
// Reads one response's "connect" section into the record the way the registry hands it over.
void ReadResponse(ConfigValue& config, const char* json)
{
    // The document owns the nodes and ends with this function, so the record must not keep
    // pointers into it. A failed ASSERT leaves just this helper; the calling test goes on with its
    // record unchanged.
    JSONDocument document;
    document.Parse(json);
    ASSERT_FALSE(document.HasParseError()) << json;
    config.Read(FindConfigMember(ToJSONNode(&document), "connect"));
}

// A std::vector compares element by element and is printed in full when a check fails.
std::vector<int32_t> Items(const dynamic_array<int32_t>& list) { return std::vector<int32_t>(list.begin(), list.end()); }

// The size is passed along so that a zero byte inside the text does not cut it short.
std::string Text(const core::string& text) { return std::string(text.c_str(), text.size()); }
} // namespace

TEST(ConfigReaders, ScalarsConvertLeniently)
{
    struct Case
    {
        const char* json;
        bool asBool;
        const char* asText;
        int32_t asInt;
        uint32_t asUInt;
    };
    // A number is true when it isn't zero, but text is true just when it spells "true" in either
    // case, so "45" is false and still converts to 45. The boolean true converts to the integer 0.
    // Text gives the number it starts with: "7x" gives 7. Integers too wide for 32 bits keep their
    // low 32 bits, so 4294967295 reads as -1 when signed. A saturated -1e30 ends at -2^63, whose
    // low 32 bits are 0.
    const Case cases[] = {
        {"true", true, "true", 0, 0},
        {"\"TRUE\"", true, "TRUE", 0, 0},
        {"\"tru\"", false, "tru", 0, 0},
        {"2", true, "2", 2, 2},
        {"0", false, "0", 0, 0},
        {"null", false, "", 0, 0},
        {"[]", false, "", 0, 0},
        {"{}", false, "", 0, 0},
        {"12", true, "12", 12, 12},
        {"1.5", true, "1.500000", 1, 1},
        {"30.9", true, "30.900000", 30, 30},
        {"2.9", true, "2.900000", 2, 2},
        {"\"7x\"", false, "7x", 7, 7},
        {"\"45\"", false, "45", 45, 45},
        {"\"  -3\"", false, "  -3", -3, 4294967293u},
        {"\"abc\"", false, "abc", 0, 0},
        {"-1", true, "-1", -1, 4294967295u},
        {"4294967295", true, "4294967295", -1, 4294967295u},
        {"9223372036854775807", true, "9223372036854775807", -1, 4294967295u},
        {"18446744073709551615", true, "18446744073709551615", -1, 4294967295u},
        // Far beyond 64 bits: saturates instead of the undefined conversion.
        {"1e30", true, "1000000000000000019884624838656.000000", -1, 4294967295u},
        {"-1e30", true, "-1000000000000000019884624838656.000000", 0, 0},
    };
    for (const Case& c : cases)
    {
        JSONDocument document;
        document.Parse(c.json);
        const JSONNode* node = ToJSONNode(&document);
        core::string text;
        ConfigValueToString(node, text);
        EXPECT_EQ(ConfigValueToBool(node), c.asBool) << c.json;
        EXPECT_EQ(Text(text), c.asText) << c.json;
        EXPECT_EQ(ConfigValueToInt32(node), c.asInt) << c.json;
        EXPECT_EQ(ConfigValueToUInt32(node), c.asUInt) << c.json;
    }
}

TEST(ConfigReaders, MembersAndListsReplaceOnlyWithWhatTheyHold)
{
    JSONDocument document;
    document.Parse(R"({"n":30.9,"list":[60,0,300],"zeros":[0,0],"long":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25],"object":{}})");
    const JSONNode* root = ToJSONNode(&document);
    // Starting at 9 shows that the 30 really comes from "n", whose 30.9 is cut and not rounded. A
    // missing member returns false and leaves the variable alone, which lets callers preload it
    // with a default.
    uint32_t value = 9;
    EXPECT_TRUE(ReadUInt32Member(root, "n", value));
    EXPECT_EQ(value, 30u);
    EXPECT_FALSE(ReadUInt32Member(root, "missing", value));
    EXPECT_EQ(value, 30u);

    // Reading and assigning are separate steps: the first copies the JSON list as it is, the
    // second drops zeros and replaces the destination. [60,0,300] turns {5,6} into {60,300};
    // nothing is appended.
    dynamic_array<int32_t> destination({5, 6}, kMemDynamicArray);
    dynamic_array<int32_t> read;
    ASSERT_TRUE(ReadInt32ArrayNode(FindConfigMember(root, "list"), read));
    EXPECT_TRUE(AssignNonZeroEntries(read, destination));
    EXPECT_EQ(Items(destination), (std::vector<int32_t>{60, 300}));

    // With nothing left after dropping zeros, the destination keeps its old entries and the result
    // is false.
    ASSERT_TRUE(ReadInt32ArrayNode(FindConfigMember(root, "zeros"), read));
    EXPECT_FALSE(AssignNonZeroEntries(read, destination));
    EXPECT_EQ(Items(destination), (std::vector<int32_t>{60, 300}));

    // The read takes all 25 entries; the limit of 20 applies in the assignment. As the entries
    // count up from 1, a last entry of 20 shows that the front of the list was kept.
    ASSERT_TRUE(ReadInt32ArrayNode(FindConfigMember(root, "long"), read));
    EXPECT_EQ(read.size(), 25u);
    EXPECT_TRUE(AssignNonZeroEntries(read, destination));
    EXPECT_EQ(destination.size(), 20u);
    EXPECT_EQ(destination.back(), 20);

    LogCapture log;
    // The 7 is a marker: a node that isn't a list must be logged and must leave the output as it
    // was, not cleared.
    read = dynamic_array<int32_t>({7}, kMemDynamicArray);
    EXPECT_FALSE(ReadInt32ArrayNode(FindConfigMember(root, "object"), read));
    EXPECT_EQ(log.Count("Unexpected node type."), 1u);
    EXPECT_EQ(Items(read), (std::vector<int32_t>{7}));
}

TEST(ConfigValue, AnEmptySectionKeepsEveryDefault)
{
    ConfigValue config;
    ReadResponse(config, R"({"connect":{}})");
    const ConfigValue defaults;
    EXPECT_TRUE(config.enabled);
    EXPECT_EQ(config.eventsEndPoint, defaults.eventsEndPoint);
    EXPECT_EQ(config.protocolVersion, -1);
    // The repeated 120 belongs to the list. Entries are kept in order and duplicates stay.
    EXPECT_EQ(Items(config.appRunningTimeoutInSec), (std::vector<int32_t>{60, 120, 120, 300, 600, 900}));
    EXPECT_EQ(config.session.resumeTimeoutInSec, 1800);
    EXPECT_EQ(Items(config.session.dispatchRetryInSec), (std::vector<int32_t>{1, 2, 30, 60, 120, 300}));
    EXPECT_EQ(config.session.grouping.maxNumInQueue, 300);
    // This is 30 days: 30 * 86400 seconds.
    EXPECT_EQ(config.session.grouping.archivedSessionExpiryTimeInSec, 2592000);
    // Every default address is https and has the events path where one is due.
    EXPECT_EQ(Text(config.eventsEndPoint).rfind("https://", 0), 0u);
    EXPECT_NE(Text(config.eventsNewEndPoint).find("/v1/events"), std::string::npos);
    // With a start position of 0, rfind can match just at the front, so this is a test for the
    // prefix.
    EXPECT_EQ(Text(config.configEndPoint).rfind("https://", 0), 0u);
}

TEST(ConfigValue, KeysReadByTheirKindsRules)
{
    ConfigValue config;
    ReadResponse(config, R"({"connect":{"enabled":null,"protocol_version":"7x","app_running_timeout_in_sec":[0,30,0,45],
        "session":{"resume_timeout_in_sec":"600","grouping":{"max_num_in_group":"abc"}}}})");
    // A null that is present counts as a value and converts to false, replacing the default of
    // true. Leaving the key out would have kept it.
    EXPECT_FALSE(config.enabled);
    EXPECT_EQ(config.protocolVersion, 7);
    EXPECT_EQ(Items(config.appRunningTimeoutInSec), (std::vector<int32_t>{30, 45}));
    EXPECT_EQ(config.session.resumeTimeoutInSec, 600);
    // "abc" converts to 0 and this key stores it, whereas the 0 sent for resume_timeout_in_sec
    // further down leaves the 600 in place. The two neighbours checked next were not sent and keep
    // their default of 300.
    EXPECT_EQ(config.session.grouping.maxNumInGroup, 0);
    EXPECT_EQ(config.session.grouping.maxNumInQueue, 300);
    EXPECT_EQ(config.session.grouping.maxTimeoutInSec, 300);

    // A second response that leaves values out keeps those of the first; zeros never replace.
    ReadResponse(config, R"({"connect":{"enabled":2,"protocol_version":2.9,"app_running_timeout_in_sec":[],
        "session":{"resume_timeout_in_sec":0}}})");
    EXPECT_TRUE(config.enabled);
    EXPECT_EQ(config.protocolVersion, 2);
    EXPECT_EQ(Items(config.appRunningTimeoutInSec), (std::vector<int32_t>{30, 45}));
    EXPECT_EQ(config.session.resumeTimeoutInSec, 600);
    EXPECT_EQ(config.session.grouping.maxNumInGroup, 0);

    ReadResponse(config, R"({"connect":{"protocol_version":true}})");
    // A boolean has the integer value 0, and this key takes it, so the 2 from the response before
    // is lost.
    EXPECT_EQ(config.protocolVersion, 0);

    LogCapture log;
    ReadResponse(config, R"({"connect":{"session":{"dispatch_retry_in_sec":5}}})");
    EXPECT_EQ(log.Count("Unexpected node type."), 1u);
    EXPECT_EQ(Items(config.session.dispatchRetryInSec), (std::vector<int32_t>{1, 2, 30, 60, 120, 300}));
}

TEST(ConfigValue, EventAddressesOnlyFollowHttpsOrLoopbackHttp)
{
    struct Case
    {
        const char* url;
        bool accepted;
    };
    const Case cases[] = {
        {"https://events.example.org/v1/events", true},
        {"http://127.0.0.1:8123/events", true},
        {"http://127.0.0.1", true},
        {"http://[::1]:9/x", true},
        {"http://example.invalid/x", false},
        {"http://127.0.0.1.example.org/x", false},
        {"http://127.0.0.1:/x", false},
        {"http://127.0.0.1@example.org/x", false},
        {"https://", false},
        {"https:///path", false},
        {"https://a b/x", false},
        {"ftp://example.org/x", false},
        {"HTTPS://example.org", false},
        {"", false},
        {"12", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAcceptedEventAddress(core::string(c.url)), c.accepted) << c.url;

    ConfigValue config;
    const core::string before = config.eventsEndPoint;
    LogCapture log;
    // The number 12 is first converted to the text "12" and then refused as an address, so both
    // keys log the same message and the count is 2.
    ReadResponse(config, R"({"connect":{"events_end_point":"http://example.invalid/x","events_new_end_point":12}})");
    EXPECT_EQ(config.eventsEndPoint, before);
    EXPECT_EQ(log.Count("only https addresses are accepted"), 2u);
    ReadResponse(config, R"({"connect":{"events_end_point":"http://127.0.0.1:80/e","events_new_end_point":"https://n.example/v1/events"}})");
    EXPECT_EQ(Text(config.eventsEndPoint), "http://127.0.0.1:80/e");
    EXPECT_EQ(Text(config.eventsNewEndPoint), "https://n.example/v1/events");
}

namespace
{
// Both listeners write to one list, so it shows the order of calls across sections as well as
// within one.
struct Heard
{
    std::vector<std::string> calls;
};

void HearA(void* userData, const core::string& section, const JSONNode*)
{
    // The registry passes userData back untyped, so the pointer given to AddListener must be a
    // Heard that outlives the registration.
    static_cast<Heard*>(userData)->calls.push_back("a:" + Text(section));
}

void HearB(void* userData, const core::string& section, const JSONNode*)
{
    static_cast<Heard*>(userData)->calls.push_back("b:" + Text(section));
}
} // namespace

TEST(RemoteConfigRegistry, DispatchCallsPresentSectionsInKeyOrder)
{
    RemoteConfigRegistry* registry = RemoteConfigRegistry::Create();
    Heard heard;
    ASSERT_TRUE(registry->AddListener("prefs", &HearA, &heard));
    ASSERT_TRUE(registry->AddListener("connect", &HearA, &heard));
    ASSERT_TRUE(registry->AddListener("connect", &HearB, &heard));
    ASSERT_TRUE(registry->AddListener("conn", &HearA, &heard));
    ASSERT_TRUE(registry->AddListener("analytics", &HearA, &heard));
    // Neither the text nor the registrations are in key order, so the result can't come from
    // either by chance. "conn" sorts before "connect" as its prefix, and within "connect" the
    // listeners run in the order they were added. "analytics" has a listener but no section, and
    // "other" a section but no listener. The value 1 shows that a section need not be an object.
    const char text[] = R"({"prefs":{},"connect":{},"conn":1,"other":{}})";
    EXPECT_TRUE(registry->Dispatch(text, sizeof(text) - 1));
    EXPECT_EQ(heard.calls, (std::vector<std::string>{"a:conn", "a:connect", "b:connect", "a:prefs"}));

    heard.calls.clear();
    registry->RemoveListener("connect", &HearA, &heard);
    // The 11 is the exact length of this cut-off text. Parsing fails before a listener is called,
    // so the list below holds just the call from the second text.
    EXPECT_FALSE(registry->Dispatch("{\"connect\":", 11));
    const char second[] = R"({"connect":[]})";
    EXPECT_TRUE(registry->Dispatch(second, sizeof(second) - 1));
    EXPECT_EQ(heard.calls, (std::vector<std::string>{"b:connect"}));

    LogCapture log;
    // Counting from the current number of listeners fills the section exactly to its limit; the
    // next registration must be refused and logged.
    for (size_t i = registry->GetListenerCount("full"); i < RemoteConfigRegistry::kMaxCallbacksPerSection; ++i)
        ASSERT_TRUE(registry->AddListener("full", &HearA, &heard));
    EXPECT_FALSE(registry->AddListener("full", &HearB, &heard));
    EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback."));
    registry->Release();
}
