#include <gtest/gtest.h>
#include <string>
#include "Modules/TovanAnalytics/Session/ServiceValues.h"

namespace
{
std::string Text(const ServiceValues& values)
{
    core::string text;
    values.ToJSONText(text);
    return std::string(text.c_str(), text.size());
}
} // namespace

TEST(ServiceValues, AFreshRecordWritesItsCompactText)
{
    EXPECT_EQ(Text(AnalyticsValues()),
        R"({"config_etag":"","app_info_hash":0,"app_installed":false,"engine_ver":"","app_ver":"","custom_event_time":0,"custom_event_count":0})");
    AnalyticsValues values;
    values.appInfoHash = 4294967295u;
    values.customEventTime = 18446744073709551615ull;
    values.appInstalled = true;
    values.configEtag = "\"e\"";
    AnalyticsValues back;
    ASSERT_TRUE(back.FromJSONText(core::string(Text(values).c_str())));
    EXPECT_EQ(Text(back), Text(values));
    EXPECT_NE(Text(values).find("\"app_info_hash\":4294967295,"), std::string::npos);
}

TEST(ServiceValues, ReadingIsLenientPerKey)
{
    struct Case
    {
        const char* json;
        uint32_t hash;
        bool installed;
    };
    const Case cases[] = {
        {R"({"app_info_hash":"123abc","app_installed":"True"})", 123, true},
        {R"({"app_info_hash":-1,"app_installed":0})", 4294967295u, false},
        {R"({"app_info_hash":7.9,"app_installed":2})", 7, true},
        {R"({"app_info_hash":null,"app_installed":"yes"})", 0, false},
        {R"({"app_info_hash":1e30})", 4294967295u, true},
    };
    for (const Case& c : cases)
    {
        AnalyticsValues values;
        values.appInstalled = true;
        values.appInfoHash = 99;
        EXPECT_TRUE(values.FromJSONText(core::string(c.json)));
        EXPECT_EQ(values.appInfoHash, c.hash) << c.json;
        EXPECT_EQ(values.appInstalled, c.installed) << c.json;
    }

    // A base record's text leaves the counters; empty or broken text restores nothing.
    AnalyticsValues values;
    values.customEventTime = 5;
    values.customEventCount = 6;
    ServiceValues base;
    base.appVersion = "1.0";
    ASSERT_TRUE(values.FromJSONText(core::string(Text(base).c_str())));
    EXPECT_EQ(std::string(values.appVersion.c_str()), "1.0");
    EXPECT_EQ(values.customEventTime, 5u);
    EXPECT_EQ(values.customEventCount, 6u);
    EXPECT_FALSE(values.FromJSONText(core::string()));
    EXPECT_TRUE(values.FromJSONText(core::string("{\"app_ver\":")));
    EXPECT_EQ(std::string(values.appVersion.c_str()), "1.0");

    values.configEtag = "tag";
    values.engineVersion = "e";
    values.Reset();
    EXPECT_TRUE(values.configEtag.empty());
    EXPECT_EQ(std::string(values.engineVersion.c_str()), "e");
    EXPECT_EQ(values.customEventCount, 0u);
}
