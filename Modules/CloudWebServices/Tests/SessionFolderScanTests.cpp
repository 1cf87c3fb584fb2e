/*
 * Checks what becomes of session folders that a start or a later scan finds in the archive.
 * StoreSession writes them through SessionRecord itself, so their names and files have the real
 * layout. Most tests then start a CloudServiceHandler and pump it until the collecting server or
 * the archive shows the expected state; one asks a SessionDispatcher directly, and two stop at the
 * handler's Init. Tests that send use a collection name of their own, which keeps their requests
 * apart.
 */
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <cstring>
#include "Modules/CloudWebServices/QueuedEvent.h"
#include "Modules/CloudWebServices/Tests/CloudTestSupport.h"
#include "Runtime/Files/FileHelpers.h"
#include "Runtime/Files/PosixFileSystem.h"

namespace
{
// The local disk under one folder, where every delete fails (a folder another program holds).
class RefusingDeletes final : public PosixFileSystem
{
public:
    explicit RefusingDeletes(const std::string& prefix) : m_Prefix(prefix) {}
    // Claims the paths that begin with the prefix, so deletes elsewhere keep working while this
    // handler is mounted.
    bool IsPathHandled(const char* path) override { return strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0; }
    // Reports failure without touching the disk, so the files are still there to be looked at
    // afterwards.
    bool Delete(FileEntryData&, bool) override { return false; }

private:
    std::string m_Prefix;
};

DispatchConfig ConfigFor(const std::string& url)
{
    DispatchConfig config;
    config.typeOneUrl = url.c_str();
    config.maximumEventsPerRequest = 10;
    return config;
}

class SessionFolderScanTest : public CloudFixture
{
protected:
    // A stored session of one event, created at the given wall-clock second.
    std::string StoreSession(uint32_t seconds, uint16_t counter)
    {
        SessionRecord stored;
        stored.rootPath = ArchiveFolder().c_str();
        EXPECT_TRUE(CreateDirectoryRecursive(stored.rootPath));
        stored.headerText = "{}";
        stored.headerChanged = true;
        // Save builds the folder name from the stamp, so the stamp has to be in place before it.
        // The counter keeps two sessions of the same second apart.
        stored.stamp = MakeSessionStamp(seconds, counter);
        stored.creationSeconds = seconds;
        QueuedEvent* event = MakeEvent("{\"stored\":1}");
        stored.AddEvent(event);
        event->Release();
        EXPECT_TRUE(stored.Save());
        return stored.folderName.c_str();
    }
    CloudServiceHandler* Start(const std::string& url)
    {
        CloudServiceHandler* handler = MakeHandler();
        handler->SetDispatchConfig(ConfigFor(url), dynamic_array<CloudRequestHeader>(kMemCloudService));
        // A maximum of 1 makes each live event fill its record, so it is handed to the dispatcher
        // without waiting for the timer.
        EXPECT_TRUE(handler->StartSessionQueue(core::string("{\"h\":1}"), 1, 1000));
        return handler;
    }
    bool Idle(CloudServiceHandler* handler)
    {
        return PumpUntil(handler, [&] { return handler->GetDispatcher().IsIdle(); });
    }
    uint32_t Now() const { return uint32_t(wallClock.Now()); }
    void ExpectScanOfASessionAged(uint32_t age, size_t storedPosts, const char* dropped);
    size_t DistinctBlocks(const std::string& name) const
    {
        std::set<std::string> blocks;
        for (const CollectedRequest& request : Collected(name))
            blocks.insert(request.Header("data_block_id"));
        return blocks.size();
    }
};

// Each age runs in a test of its own: a handler released at the end of one leaves its live
// session to be written and scanned by whatever starts next in the same folders.
void SessionFolderScanTest::ExpectScanOfASessionAged(uint32_t age, size_t storedPosts, const char* dropped)
{
    const std::string name = "exp" + std::to_string(age);
    StoreSession(Now() - age, 1);
    CloudServiceHandler* handler = Start(Url("/collect/" + name));
    // An empty archive alone would not tell a sent session from one still being dealt with, so the
    // dispatcher must be idle too.
    ASSERT_TRUE(PumpUntil(handler, [&] { return SessionFolders().empty() && handler->GetDispatcher().IsIdle(); }));
    // A post the loaded server answered too late is sent again with the same block: blocks
    // are counted, not requests.
    EXPECT_EQ(DistinctBlocks(name), storedPosts);
    QueuedEvent* event = MakeEvent("{\"live\":1}");
    handler->QueueEvent(event);
    event->Release();
    // The live event adds exactly one block to those of the stored session. Its request is the
    // last one collected, and it carries the count of sessions dropped before it.
    ASSERT_TRUE(PumpUntil(handler, [&] { return DistinctBlocks(name) == storedPosts + 1; }));
    EXPECT_EQ(Collected(name).back().Header("expired_session_dropped"), dropped);
    handler->Release();
}

// 30 days of 86400 seconds each.
const uint32_t kSessionExpirySeconds = 2592000;

TEST_F(SessionFolderScanTest, AnExpiredSessionIsDroppedUnsentAndCountedInTheNextRequest)
{
    ExpectScanOfASessionAged(kSessionExpirySeconds + 1, 0, "1");
}

TEST_F(SessionFolderScanTest, ASessionJustShortOfExpiryIsSent)
{
    ExpectScanOfASessionAged(kSessionExpirySeconds - 1, 1, "0");
}

TEST_F(SessionFolderScanTest, AFolderThatWillNotGoGetsADoneFileAndOneReport)
{
    CloudServiceHandler* handler = Start(Url("/collect/stuck"));
    // Start-up work must be over before deletes begin to fail, so that the live session's folder
    // is the one that gets stuck.
    ASSERT_TRUE(Idle(handler));
    RefusingDeletes refusing(ArchiveFolder());
    ASSERT_TRUE(fileSystem->MountHandler(&refusing));
    QueuedEvent* event = MakeEvent("{\"live\":1}");
    handler->QueueEvent(event);
    event->Release();
    // Two requests are due: the live event's, and then the report that its folder could not be
    // deleted.
    ASSERT_TRUE(PumpUntil(handler, [&] { return Collected("stuck").size() == 2 && handler->GetDispatcher().IsIdle(); }));
    const std::vector<std::string> folders = SessionFolders();
    ASSERT_EQ(folders.size(), 1u);
    struct stat done;
    // The file "d" marks the folder as finished, which is how a later scan knows not to send it
    // again.
    EXPECT_EQ(stat((ArchiveFolder() + "/" + folders[0] + "/d").c_str(), &done), 0);
    const std::string report = Collected("stuck")[1].body;
    EXPECT_NE(report.find("\"name\":\"delete_failed\""), std::string::npos) << report;
    // The path in the report starts below the persistent folder; the check further down makes sure
    // that the absolute part does not leak into it.
    EXPECT_NE(report.find("\"path\":\"Tovan/proj/Analytics/ArchivedEvents\""), std::string::npos) << report;
    EXPECT_NE(report.find("\"folder\":\"" + folders[0] + "\""), std::string::npos) << report;
    // Both deletes were refused, so both files carry result 0.
    EXPECT_NE(report.find("\"files\":[{\"name\":\"e\",\"result\":0,\"locked\":0},{\"name\":\"s\",\"result\":0,\"locked\":0}]"), std::string::npos)
        << report;
    EXPECT_EQ(report.find(PersistentFolder()), std::string::npos) << report;
    // The folder is never sent again: the next scan only tries to delete it.
    handler->Flush();
    ASSERT_TRUE(Idle(handler));
    EXPECT_EQ(Collected("stuck").size(), 2u);
    // The file system holds a pointer to this local object, so it is unmounted before the object
    // goes out of scope.
    fileSystem->UnmountHandler(&refusing);
    handler->Release();
}

TEST_F(SessionFolderScanTest, AScanThatMeetsTheOpenSessionFirstYieldsNothing)
{
    StoreSession(Now(), 1);
    StoreSession(Now(), 2);
    // The order of this listing is the order in which the scan is expected to meet the folders, so
    // the test takes it from the disk instead of assuming it.
    const std::vector<std::string> listed = SessionFolders();
    ASSERT_EQ(listed.size(), 2u);
    CloudWebRequest request;
    SessionDispatcher dispatcher(&request);
    char buffer[2048];
    ASSERT_TRUE(dispatcher.Init(core::string(ArchiveFolder().c_str()), buffer, sizeof(buffer), nullptr));
    SessionRecord open;
    open.folderName = listed[0].c_str();
    dispatcher.OnSessionOpened(&open);
    // The open session is the first folder met, and the scan ends there although another stored
    // session follows.
    EXPECT_EQ(dispatcher.FindNextSession(), nullptr);
    open.folderName = listed[1].c_str();
    dispatcher.OnSessionOpened(&open);
    // Now the open session comes second, so the scan meets the other folder first and returns it.
    SessionRecord* found = dispatcher.FindNextSession();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::string(found->folderName.c_str()), listed[0]);
}

TEST_F(SessionFolderScanTest, OwnersThatAreNoPlainFolderNameAreRefused)
{
    // The last owner holds a null byte and is built with its length of 3. Passed on as a C string
    // it would shrink to "a", an acceptable name, so the size goes along to Init below.
    const std::string owners[] = {"../x", "..", ".", "", "a/b", "a\\b", std::string("a\0b", 3)};
    for (const std::string& owner : owners)
    {
        SCOPED_TRACE(owner);
        CloudServiceHandler* handler = TOVAN_NEW(CloudServiceHandler, kMemCloudService)();
        handler->SetServiceType(kCloudServiceAnalytics);
        // Init is asked to delete the service folder, so a name such as "../x" has to be refused
        // before a path is formed from it.
        EXPECT_FALSE(handler->Init(core::string(owner.data(), owner.size()), CloudServiceHandler::kDeleteServiceFolder));
        EXPECT_FALSE(handler->IsInitialized());
        handler->Release();
        struct stat folder;
        // Not even the top folder may have been created for a refused owner.
        EXPECT_NE(stat((PersistentFolder() + "/Tovan").c_str(), &folder), 0);
    }
}

TEST_F(SessionFolderScanTest, DeleteFlagsRemoveTheServiceFolderOrOnlyItsSessions)
{
    struct Case
    {
        uint32_t flags;
        bool valuesKept;
        bool sessionKept;
    };
    // Flag value 1 removes the stored sessions but leaves "values" in place; value 3 removes the
    // service folder with both.
    const Case cases[] = {{0, true, true}, {1, true, false}, {3, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        const std::string service = PersistentFolder() + "/Tovan/proj/Analytics";
        // Built anew for each case, because the case before may have removed it.
        ASSERT_TRUE(CreateDirectoryRecursive(core::string(service.c_str())));
        ASSERT_TRUE(WriteBytesToFile("v", 1, core::string((service + "/values").c_str())));
        StoreSession(Now(), 1);
        CloudServiceHandler* handler = MakeHandler(c.flags);
        EXPECT_EQ(std::string(handler->GetServiceFolder().c_str()), service);
        EXPECT_EQ(std::string(handler->GetArchiveFolder().c_str()), ArchiveFolder());
        struct stat entry;
        EXPECT_EQ(stat((service + "/values").c_str(), &entry) == 0, c.valuesKept);
        EXPECT_EQ(SessionFolders().size(), c.sessionKept ? 1u : 0u);
        // The archive folder exists after Init in each case, even when the service folder around
        // it was just deleted.
        EXPECT_EQ(stat(ArchiveFolder().c_str(), &entry), 0);
        handler->Release();
        DeletePathIfExists(service.c_str(), true);
    }
}
}
