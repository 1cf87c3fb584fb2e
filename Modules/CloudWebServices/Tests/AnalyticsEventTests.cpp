/*
 * Pins the exact text that analytics events, the block-wise text builder and the session folder
 * names produce. The event tests fill an event, run it through ToJson or WriteFields and compare
 * the whole string, so a change in member order or spacing fails them. The builder is fed texts
 * around its block size and must give them back unchanged. The folder name tests draw from a stamp
 * counter shared by the whole process, so they check differences between stamps and not fixed
 * counter values.
 */
#include "Modules/CloudWebServices/AnalyticsEvent.h"
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include "Modules/CloudWebServices/ChunkedTextBuilder.h"
#include "Modules/CloudWebServices/SessionFolderName.h"
#include "Runtime/Transfer/JSONWrite.h"

namespace
{
// Smallest subclass with a field of its own; it shows where a derived event's members land in both
// envelope forms.
class StartupTimeEvent final : public AnalyticsEvent
{
public:
    StartupTimeEvent() : AnalyticsEvent("startupTime", 0) {}
    void WriteFields(JSONWrite& writer) const override
    {
        // The base writes "ts" and must run first: the expected strings have "t" after it.
        AnalyticsEvent::WriteFields(writer);
        WriteIntMember(writer, 42, "t");
    }
};

std::string Envelope(const AnalyticsEvent& event, uint32_t version, const char* prefix)
{
    core::string text;
    event.ToJson(text, version, prefix);
    return text.c_str();
}
}

TEST(AnalyticsEvent, EnvelopeFormsAreExact)
{
    StartupTimeEvent event;
    event.SetTimestamp(1500000000123ull);
    EXPECT_EQ(Envelope(event, 0, nullptr), "{\"type\":\"startupTime\",\"ts\":1500000000123,\"t\":42}");
    // Version 0 selects the flat form, and the prefix is then ignored. Any other version in these
    // cases moves the fields into "msg" and builds the type as prefix, dot, name, ".v" and
    // version; without a prefix its dot goes too, as in "startupTime.v2".
    EXPECT_EQ(Envelope(event, 0, "perf"), "{\"type\":\"startupTime\",\"ts\":1500000000123,\"t\":42}");
    EXPECT_EQ(Envelope(event, 1, "perf"), "{\"type\":\"perf.startupTime.v1\",\"msg\":{\"ts\":1500000000123,\"t\":42}}");
    EXPECT_EQ(Envelope(event, 2, nullptr), "{\"type\":\"startupTime.v2\",\"msg\":{\"ts\":1500000000123,\"t\":42}}");
    // A name of 16 or more characters lives on the heap; the envelope is the same.
    AnalyticsEvent longName("customLimitReached", 0);
    EXPECT_EQ(Envelope(longName, 0, nullptr), "{\"type\":\"customLimitReached\",\"ts\":0}");
}

TEST(AnalyticsEvent, HexModeWritesTheTimestampBytesInMemoryOrder)
{
    AnalyticsEvent event("appStart", 0);
    event.SetTimestamp(1);
    JSONWrite writer;
    writer.PushMetaFlag(TransferMetaFlags(kJSONWriteHex64Flag));
    event.WriteFields(writer);
    writer.PopMetaFlag();
    core::string text;
    writer.OutputToString(text);
    // The value 1 has its lowest byte first in memory on a little-endian machine, hence "01"
    // followed by seven zero bytes, and not "0000000000000001".
    EXPECT_STREQ(text.c_str(), "{\"ts\":\"0100000000000000\"}");
}

TEST(AnalyticsEvent, FolderDeleteErrorEventNamesBothFiles)
{
    FolderDeleteErrorEvent event;
    EXPECT_EQ(event.GetFlags(), 1);
    event.path = "/data/Analytics/ArchivedEvents";
    event.folder = "150000000000007.2a9a86b7";
    event.files[0].name = "e";
    event.files[0].result = 1;
    // Only the name is set here, and only name and locked below, so the expected text also proves
    // that the remaining numbers start at 0.
    event.files[1].name = "s";
    event.files[1].locked = 1;
    EXPECT_EQ(Envelope(event, 0, nullptr),
              "{\"type\":\"error\",\"ts\":0,\"name\":\"delete_failed\",\"custom_params\":{\"path\":\"/data/Analytics/ArchivedEvents\","
              "\"folder\":\"150000000000007.2a9a86b7\",\"files\":[{\"name\":\"e\",\"result\":1,\"locked\":0},"
              "{\"name\":\"s\",\"result\":0,\"locked\":1}]}}");
    FolderDeleteErrorEvent unfilled;
    // Both file entries are written even when nobody filled them, so a reader of the event can
    // count on two array elements.
    EXPECT_NE(Envelope(unfilled, 0, nullptr).find("\"files\":[{\"name\":\"\",\"result\":0,\"locked\":0},{\"name\":\"\",\"result\":0,\"locked\":0}]"),
              std::string::npos);
}

TEST(ChunkedTextBuilder, BlocksJoinUnchanged)
{
    struct Case
    {
        size_t length;
        size_t blocks;
    };
    // Block counts are the length divided by 512, rounded up: 512 still fits one block, 513 opens
    // a second, and 5000 needs 10 because 9 blocks hold only 4608.
    const Case cases[] = {{0, 0}, {1, 1}, {512, 1}, {513, 2}, {5000, 10}};
    for (const Case& c : cases)
    {
        ChunkedTextBuilder builder(512, kMemTempAlloc);
        std::string expected;
        for (size_t i = 0; i < c.length; ++i)
            expected += char('a' + i % 26);
        char* cursor = nullptr;
        char* limit = nullptr;
        builder.Append(cursor, limit, expected.data(), expected.size());
        // Appending nothing opens no block and leaves the cursor null, so the zero-length case has
        // no last block to record.
        if (cursor != nullptr)
        {
            // Recording the last block's size opens nothing and answers the cursor.
            char* end = cursor;
            EXPECT_EQ(builder.NextSpan(cursor, false), end);
        }
        EXPECT_EQ(builder.GetBlockCount(), c.blocks) << c.length;
        core::string joined;
        builder.ToString(joined);
        EXPECT_EQ(std::string(joined.c_str(), joined.size()), expected) << c.length;
    }
}

TEST(SessionFolderName, NameCarriesTheStampAndTheHeaderHash)
{
    const core::string header("{\"appid\":\"abc\",\"userid\":\"u\"}");
    const SessionStamp first = TakeSessionStampAt(1500000000u);
    const SessionStamp second = TakeSessionStampAt(1500000000u);
    // The cast keeps the check valid across the wrap: from 65535 to 0 the difference is -65535,
    // which is 1 as a uint16_t.
    EXPECT_EQ(uint16_t(second.counter - first.counter), 1);
    EXPECT_EQ(first.stamp / 100000, 1500000000u);
    // The stamp is seconds * 100000 + counter. A counter of at most 65535 fits in those five
    // digits and never spills into the seconds.
    EXPECT_EQ(first.stamp % 100000, first.counter);
    const std::string name = MakeSessionFolderName(first.stamp, header).c_str();
    EXPECT_TRUE(std::regex_match(name, std::regex("^[0-9]+\\.[0-9a-f]{8}$"))) << name;
    // The reference values are python3-xxhash's xxh32 with the seed 0x8f37154b.
    EXPECT_EQ(name.substr(name.size() - 8), "727299e9");
    EXPECT_EQ(HashSessionHeader(core::string("")), 0x2a9a86b7u);
    // After 65536 stamps the counter is back where it was.
    uint16_t start = TakeSessionStampAt(1).counter;
    // The call above took one stamp and this loop takes 65535 more, 65536 in all, so the next one
    // has gone round once.
    for (int i = 0; i < 65535; ++i)
        TakeSessionStampAt(1);
    EXPECT_EQ(TakeSessionStampAt(1).counter, start);
}
