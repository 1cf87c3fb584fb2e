#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include "Modules/TovanConnect/ConfigValue.h"
#include "Modules/TovanConnect/MainThreadPost.h"
#include "Modules/TovanConnect/RemoteConfigRegistry.h"
#include "Modules/TovanConnect/RemoteSettingsStore.h"

namespace
{
// Main-thread work runs where it is posted; the tests call from one thread except the race test.
std::vector<std::pair<MainThreadJob, void*>> s_Posted;
void RecordPost(MainThreadJob job, void* userData) { s_Posted.push_back({job, userData}); }
int s_Updates = 0;
void CountUpdate() { ++s_Updates; }

class RemoteSettingsStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Posted.clear();
        s_Updates = 0;
        SetMainThreadPoster(&RecordPost);
        registry = RemoteConfigRegistry::Create();
        store.SetUpdateNotifier(&CountUpdate);
        store.StartListening(registry);
    }
    void TearDown() override
    {
        store.StopListening(registry);
        registry->Release();
        SetMainThreadPoster(nullptr);
    }
    void Deliver(const std::string& text)
    {
        registry->Dispatch(text.c_str(), text.size());
        for (const auto& job : s_Posted)
            job.first(job.second);
        s_Posted.clear();
    }
    std::vector<std::string> Keys()
    {
        dynamic_array<core::string> keys;
        store.GetKeys(keys);
        std::vector<std::string> out;
        for (const core::string& key : keys)
            out.push_back(key.c_str());
        return out;
    }

    RemoteConfigRegistry* registry = nullptr;
    RemoteSettingsStore store;
};

core::string K(const char* text) { return core::string(text); }
} // namespace

TEST_F(RemoteSettingsStoreTest, PrefsFillTypedValuesAndTellScriptsOnTheMainThread)
{
    Deliver(R"({"prefs":{"d":"x","b":1.5,"c":true,"a":1,"a":2,"big":3000000000,"n":null,"o":{},"ab":[1]}})");
    EXPECT_EQ(s_Updates, 1);
    EXPECT_EQ(store.GetInt(K("a"), 0), 1);
    EXPECT_FLOAT_EQ(store.GetFloat(K("b"), 0.0f), 1.5f);
    EXPECT_TRUE(store.GetBool(K("c"), false));
    EXPECT_EQ(std::string(store.GetString(K("d"), K("")).c_str()), "x");
    EXPECT_EQ(store.GetCount(), 4);
    EXPECT_EQ(Keys(), (std::vector<std::string>{"a", "b", "c", "d"}));
    // Another type never converts.
    EXPECT_EQ(store.GetInt(K("b"), 7), 7);
    EXPECT_TRUE(store.HasKey(K("b")));
    EXPECT_FLOAT_EQ(store.GetFloat(K("a"), 0.5f), 0.5f);
    EXPECT_EQ(std::string(store.GetString(K("missing"), K("dflt")).c_str()), "dflt");
    EXPECT_FALSE(store.HasKey(K("big")));

    Deliver(R"({"prefs":{"b":2.5}})");
    EXPECT_FALSE(store.HasKey(K("a")));
    EXPECT_EQ(store.GetCount(), 1);
    EXPECT_EQ(s_Updates, 2);

    // Not an object, or no "prefs" member: nothing changes and scripts are not told.
    Deliver(R"({"prefs":[1,2]})");
    Deliver(R"({"connect":{}})");
    EXPECT_EQ(store.GetCount(), 1);
    EXPECT_EQ(s_Updates, 2);
}

TEST_F(RemoteSettingsStoreTest, PrefixKeysSortShorterFirst)
{
    Deliver(R"({"prefs":{"ab":1,"b":1,"a":1,"":1,"aa":1}})");
    EXPECT_EQ(Keys(), (std::vector<std::string>{"", "a", "aa", "ab", "b"}));
    store.StopListening(registry);
    Deliver(R"({"prefs":{"z":1}})");
    EXPECT_EQ(store.GetCount(), 5);
}

// Names that tie on their first eight bytes, a zero byte inside a name and bytes above 127 keep
// the byte-wise order; the first member of a long name still wins.
TEST_F(RemoteSettingsStoreTest, LongAndUnusualKeysKeepByteWiseOrder)
{
    Deliver(R"({"prefs":{"abcdefghB":1,"abcdefgh":2,"abcdefghA":3,"abcdefghB":4,"\u00e9":5,"z":6,"a\u0000":7,"a":8}})");
    std::vector<std::string> keys;
    dynamic_array<core::string> stored;
    store.GetKeys(stored);
    for (const core::string& key : stored)
        keys.push_back(std::string(key.c_str(), key.size()));
    EXPECT_EQ(keys, (std::vector<std::string>{"a", std::string("a\0", 2), "abcdefgh", "abcdefghA", "abcdefghB", "z", "\xC3\xA9"}));
    EXPECT_EQ(store.GetInt(K("abcdefghB"), 0), 1);
    EXPECT_EQ(store.GetInt(K("a"), 0), 8);
}

// The document is read from exactly the bytes given: escapes decoded, a byte order mark skipped,
// nothing past the length read.
TEST_F(RemoteSettingsStoreTest, DocumentTextIsReadAsGiven)
{
    struct Case
    {
        std::string text;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"prefs":{"d":"x\ny\u0041"}})", "d", "x\nyA"},
        {"\xEF\xBB\xBF" R"({"prefs":{"d":"bom"}})", "d", "bom"},
        {R"({"prefs":{"d":"cut"}})" R"({"prefs":{"d":"past"}})", "d", "cut"},
    };
    for (const Case& c : cases)
    {
        const size_t length = c.text.find("}}") + 2;
        registry->Dispatch(c.text.c_str(), length);
        EXPECT_EQ(std::string(store.GetString(K(c.key), K("")).c_str()), c.expected) << c.text;
    }
    // Refused texts apply nothing: one cut off, one nested far deeper than any settings document
    // (read without recursing, so it cannot exhaust the worker's stack).
    const std::string refused[] = {
        R"({"prefs":{"d":"open)",
        R"({"prefs":{"d":"deep"},"x":)" + std::string(200000, '[') + std::string(200000, ']') + "}",
    };
    for (const std::string& text : refused)
    {
        EXPECT_FALSE(registry->Dispatch(text.c_str(), text.size())) << text.substr(0, 40);
        EXPECT_EQ(std::string(store.GetString(K("d"), K("")).c_str()), "cut") << text.substr(0, 40);
    }
}

// The worker dispatches documents while the main thread registers, reads and takes copies.
TEST(RemoteConfigThreads, DispatchRacesWithRegistrationAndReads)
{
    SetMainThreadPoster([](MainThreadJob, void*) {});
    RemoteConfigRegistry* registry = RemoteConfigRegistry::Create();
    RemoteSettingsStore store;
    ConnectConfigHandler handler;
    store.StartListening(registry);
    handler.Subscribe(*registry);
    const std::string text = R"({"connect":{"protocol_version":3,"app_running_timeout_in_sec":[30,45]},"prefs":{"a":1,"s":"x"}})";
    std::thread worker([&] {
        for (int round = 0; round < 30; ++round)
            registry->Dispatch(text.c_str(), text.size());
    });
    int seen = 0;
    for (int round = 0; round < 30; ++round)
    {
        const ConfigValue copy = handler.Snapshot();
        seen += copy.protocolVersion == 3 ? 1 : 0;
        seen += store.GetInt(K("a"), 0);
        store.StopListening(registry);
        store.StartListening(registry);
        dynamic_array<core::string> keys;
        store.GetKeys(keys);
    }
    worker.join();
    EXPECT_EQ(handler.Snapshot().protocolVersion, 3);
    (void)seen;
    handler.Unsubscribe(*registry);
    store.StopListening(registry);
    registry->Release();
    SetMainThreadPoster(nullptr);
}
