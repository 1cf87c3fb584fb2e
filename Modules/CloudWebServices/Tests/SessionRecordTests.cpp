// Session records on disk and the upload bodies built from them, and the session header.
#include "Modules/CloudWebServices/SessionRecord.h"
#include <dirent.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <regex>
#include <sys/stat.h>
#include <string>
#include <vector>
#include "Modules/CloudWebServices/AnalyticsSessionHeader.h"
#include "Runtime/Testing/Files/LocalDiskFixture.h"

namespace
{
// The caller owns the one reference of the returned event and must release it.
QueuedEvent* Event(const char* text, uint32_t flags = 0)
{
    QueuedEvent* entry = QueuedEvent::Create();
    entry->text = text;
    entry->eventFlags = flags;
    return entry;
}

// The record takes its own reference in AddEvent, so the local one is released at once and the
// events live as long as the record needs them.
void AddEvents(SessionRecord& record, std::initializer_list<std::pair<const char*, uint32_t>> texts)
{
    for (const auto& [text, flags] : texts)
    {
        QueuedEvent* entry = Event(text, flags);
        record.AddEvent(entry);
        entry->Release();
    }
}

// Names come in the order of readdir, which is unspecified, so a caller comparing more than one
// sorts them. Names starting with a dot are skipped, and a folder that cannot be opened gives an
// empty list.
std::vector<std::string> FolderNames(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str()))
    {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

class SessionRecordTest : public LocalDiskFixture
{
protected:
    void SetUp() override
    {
        LocalDiskFixture::SetUp();
        record.rootPath = At("ArchivedEvents").c_str();
        ASSERT_EQ(mkdir(At("ArchivedEvents").c_str(), 0755), 0);
        record.headerText = "{\"appid\":\"abc\",\"userid\":\"u\"}";
        // Tells Save that the header still has to be written to "s"; Save clears the mark.
        record.headerChanged = true;
    }
    // Save fills in the folder name, so the path is meaningful only after the first Save.
    std::string InFolder(const char* file) const { return "ArchivedEvents/" + std::string(record.folderName.c_str()) + "/" + file; }

    SessionRecord record;
};
}

TEST(AnalyticsSessionHeader, MembersInWireOrder)
{
    AnalyticsSessionHeader header;
    header.appId = "app";
    header.userId = "user";
    // The largest 64-bit value, 2^64 - 1, shows that the number is written in full: a signed type
    // would turn it into -1, and a double would round it.
    header.sessionId = 18446744073709551615ull;
    header.platform = "LinuxPlayer";
    header.platformId = 4294967295u;
    header.sdkVersion = "2017.2.0b11";
    core::string text;
    header.ToJSONText(text);
    const std::string six = "\"appid\":\"app\",\"userid\":\"user\",\"sessionid\":18446744073709551615,\"platform\":\"LinuxPlayer\","
                            "\"platformid\":4294967295,\"sdk_ver\":\"2017.2.0b11\"";
    // The debug flag and the device id are still unset, so their members are left out instead of
    // being written empty.
    EXPECT_EQ(std::string(text.c_str()), "{" + six + "}");
    header.debugDevice = true;
    header.deviceId = "d";
    // Writes into the same string again, so the exact comparison also shows that the old text is
    // replaced and not appended to.
    header.ToJSONText(text);
    EXPECT_EQ(std::string(text.c_str()), "{" + six + ",\"debug_device\":true,\"deviceid\":\"d\"}");
    core::string nested;
    header.ToJSONTextUnderKey(core::string("common"), nested);
    EXPECT_EQ(std::string(nested.c_str()), "{\"common\":" + std::string(text.c_str()) + "}");
}

TEST_F(SessionRecordTest, SaveNamesTheFolderAndWritesItsFiles)
{
    AddEvents(record, {{"{\"a\":1}", 1}, {"{\"b\":2}", 0}, {"{\"c\":3}", 0}});
    const uint64_t stamp = record.stamp;
    AddEvents(record, {{"{\"d\":4}", 0}});
    // The first event stamped the record; later ones must not change the stamp, because the folder
    // is named after it.
    EXPECT_EQ(record.stamp, stamp);
    uint32_t seconds = 0;
    uint16_t counter = 0;
    SplitSessionStamp(record.stamp, seconds, counter);
    // Splitting the stamp and joining the parts must give the same value back.
    EXPECT_EQ(MakeSessionStamp(seconds, counter), record.stamp);
    EXPECT_EQ(seconds, record.creationSeconds);
    EXPECT_EQ(counter, record.counter);

    ASSERT_TRUE(record.Save());
    EXPECT_FALSE(record.unsavedEvents);
    EXPECT_FALSE(record.headerChanged);
    const std::string name = record.folderName.c_str();
    EXPECT_TRUE(std::regex_match(name, std::regex("^[0-9]+\\.[0-9a-f]{8}$"))) << name;
    // The name is the stamp in decimal, a dot and eight hex digits. The stamp is read from the
    // record, while the digits are the same in each run for this record.
    EXPECT_EQ(name, std::to_string(record.stamp) + ".727299e9");
    EXPECT_EQ(folder.ReadFile(InFolder("s")), "{\"appid\":\"abc\",\"userid\":\"u\"}");
    // One event per line; flags are written as a number in parentheses before the text, and only
    // when they are not 0.
    EXPECT_EQ(folder.ReadFile(InFolder("e")), "(1){\"a\":1}\n{\"b\":2}\n{\"c\":3}\n{\"d\":4}\n");

    // Dropping the sent events rewrites "e" shorter: no tail of the old content, no temporary left.
    record.DropSentEvents(3);
    // Three of the four events are gone, so the first call has something to write. The second
    // finds nothing changed and returns false.
    EXPECT_TRUE(record.RewriteEvents());
    EXPECT_FALSE(record.RewriteEvents());
    EXPECT_EQ(folder.ReadFile(InFolder("e")), "{\"d\":4}\n");
    std::vector<std::string> files = FolderNames(At(InFolder("")));
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"e", "s"}));
    ASSERT_TRUE(record.Save());
    // Saving again keeps the folder, even though the events have changed since it was named.
    EXPECT_EQ(std::string(record.folderName.c_str()), name);
    EXPECT_EQ(FolderNames(At("ArchivedEvents")).size(), 1u);
}

TEST_F(SessionRecordTest, LoadRefusesLinesThatAreNoObjects)
{
    AddEvents(record, {{"{\"a\":1}", 1}});
    ASSERT_TRUE(record.Save());
    const std::string name = record.folderName.c_str();
    // A line crafted to close the events array and add members of its own.
    folder.WriteFile(InFolder("e"), "(1){\"a\":1}\n{}],\"header\":{},\"x\":[{}\n{\"b\":2}\n");
    SessionRecord loaded;
    loaded.rootPath = record.rootPath;
    // Smaller than either file: the header alone has 28 characters, so loading has to join text
    // read in several pieces.
    char buffer[16];
    ASSERT_TRUE(loaded.Load(core::string(name.c_str()), buffer, sizeof(buffer)));
    EXPECT_EQ(loaded.stamp, record.stamp);
    EXPECT_STREQ(loaded.headerText.c_str(), record.headerText.c_str());
    // The file has three lines; the crafted one is dropped while loading, so it cannot reach a
    // request body.
    ASSERT_EQ(loaded.events.Size(), 2u);
    core::string body;
    uint64_t rejected = 0;
    EXPECT_EQ(loaded.BuildArrayRequestBody(10, core::string("header"), core::string("events"), body, rejected), 2u);
    EXPECT_STREQ(body.c_str(), "{\"header\":{\"appid\":\"abc\",\"userid\":\"u\"},\"events\":[{\"a\":1},{\"b\":2}]}");

    SessionRecord missing;
    missing.rootPath = record.rootPath;
    EXPECT_FALSE(missing.Load(core::string("123.00000000"), buffer, sizeof(buffer)));
}

TEST(SessionRecordBodies, BothLayoutsAreExact)
{
    SessionRecord record;
    record.headerText = "H";
    AddEvents(record, {{"{\"a\":1}", 0}, {"not json", 0}, {"{\"b\":2}", 1}});
    const core::string header("header"), events("events"), common("common");
    core::string body;
    uint64_t rejected = 0;
    // The return value counts the events written, not those looked at: of three, "not json" is
    // left out and counted in rejected. The header text is copied as it stands, which is why a
    // bare H passes through.
    EXPECT_EQ(record.BuildArrayRequestBody(3, header, events, body, rejected), 2u);
    EXPECT_EQ(rejected, 1u);
    EXPECT_STREQ(body.c_str(), "{\"header\":H,\"events\":[{\"a\":1},{\"b\":2}]}");
    // Here the header is a line of its own under the given key, and each event line ends with a
    // newline.
    EXPECT_EQ(record.BuildLinesRequestBody(3, common, body, rejected), 2u);
    EXPECT_STREQ(body.c_str(), "{\"common\":H}\n{\"a\":1}\n{\"b\":2}\n");
    // A key holding a quote and a backslash stays one JSON string.
    EXPECT_EQ(record.BuildArrayRequestBody(1, core::string("he\"ad\\er"), events, body, rejected), 1u);
    EXPECT_STREQ(body.c_str(), "{\"he\\\"ad\\\\er\":H,\"events\":[{\"a\":1}]}");
    core::string untouched("kept");
    // With no events to take, the result is 0 and the caller's string keeps its content.
    EXPECT_EQ(record.BuildArrayRequestBody(0, header, events, untouched, rejected), 0u);
    EXPECT_STREQ(untouched.c_str(), "kept");

    // Without a header text the array layout loses the whole member and the lines layout its first
    // line, so no empty value is sent.
    record.headerText.clear();
    EXPECT_EQ(record.BuildArrayRequestBody(3, header, events, body, rejected), 2u);
    EXPECT_STREQ(body.c_str(), "{\"events\":[{\"a\":1},{\"b\":2}]}");
    EXPECT_EQ(record.BuildLinesRequestBody(3, common, body, rejected), 2u);
    EXPECT_STREQ(body.c_str(), "{\"a\":1}\n{\"b\":2}\n");
}

TEST(SessionRecordBodies, ReportsCarryTheDeleteFailedEvent)
{
    SessionRecord record;
    record.rootPath = "/root";
    record.folderName = "1.00000000";
    record.headerText = "{}";
    // Shows up as result 1 for file "e", while the lock set below shows up as locked 1 for file
    // "s".
    record.eventsFileDeleted = true;
    record.headerFileLocked = true;
    const std::string event = "{\"type\":\"error\",\"ts\":0,\"name\":\"delete_failed\",\"custom_params\":{\"path\":\"Tovan/p/Analytics/ArchivedEvents\",\"folder\":\"1.00000000\","
                              "\"files\":[{\"name\":\"e\",\"result\":1,\"locked\":0},{\"name\":\"s\",\"result\":0,\"locked\":1}]}}";
    const core::string path("Tovan/p/Analytics/ArchivedEvents");
    core::string body;
    // The record holds no events; the 1 counts the event that the report itself makes up.
    EXPECT_EQ(record.BuildArrayReportBody(core::string("header"), core::string("events"), path, body), 1u);
    EXPECT_EQ(std::string(body.c_str()), "{\"header\":{},\"events\":[" + event + "]}");
    EXPECT_EQ(record.BuildLinesReportBody(core::string("common"), path, body), 1u);
    // Unlike the lines of a normal request, the report's event line has no newline at its end.
    EXPECT_EQ(std::string(body.c_str()), "{\"common\":{}}\n" + event);
}
