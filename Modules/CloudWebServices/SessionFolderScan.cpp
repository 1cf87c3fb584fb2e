// The dispatcher's disk side: choosing the next stored session, removing finished session
// folders (three tries, with a diagnosis of what held them), done files for folders that would
// not go, and the report of such a folder.
#include <cstdlib>
#include <cstring>
#include "Modules/CloudWebServices/CloudEnvironment.h"
#include "Modules/CloudWebServices/CloudWebRequest.h"
#include "Modules/CloudWebServices/SessionDispatcher.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/FileHelpers.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemEntry.h"

namespace
{
// Only folders can be sessions, so loose files in the archive folder are left out of the listing.
const uint32_t kSessionListingFilter = kEnumerateSkipFiles | kEnumerateSkipHiddenFiles;

bool ListSessionFolders(const core::string& archiveFolder, dynamic_array<FileSystemEntry>& entries)
{
    entries.clear();
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr || !fileSystem->EnumerateShallow(archiveFolder.c_str(), entries, kSessionListingFilter))
        return false;
    return !entries.empty();
}

core::string LastComponent(const char* path)
{
    const char* slash = strrchr(path, '/');
    return core::string(slash != nullptr ? slash + 1 : path, kMemString);
}

bool IsExistingDirectory(const core::string& path)
{
    FileEntryData entry(path.c_str());
    return entry.Exists() && entry.IsDirectory();
}

// Success is judged by whether the folder is still there, not by the result of the delete call, so
// a folder that was already missing counts as removed.
bool DeleteFolderAndCheck(const core::string& path)
{
    DeletePathIfExists(path.c_str(), true);
    return !IsExistingDirectory(path);
}

void WriteNewlineAtStart(const core::string& path)
{
    File file;
    if (file.Open(path.c_str(), kFileOpenReadWrite))
    {
        uint64_t written = 0;
        (void)file.Write(1, "\n", &written);
    }
    file.Close();
}

// A missing file counts as deleted and not locked. After a failed delete the lock state is read
// first, then the file is written to and deleted once more; "deleted" ends up with the result of
// that second attempt.
void DeleteSessionFile(const core::string& folder, const char* name, bool& deleted, bool& locked)
{
    const core::string path = JoinPath(folder, core::string(name, kMemString));
    locked = false;
    deleted = true;
    FileEntryData entry(path.c_str());
    if (!entry.Exists() || entry.Delete(false))
        return;
    locked = entry.IsLocked();
    WriteNewlineAtStart(path);
    FileEntryData again(path.c_str());
    deleted = again.Delete(false);
}

bool CreateFileForWriting(const core::string& folder, const char* name, File& file)
{
    const core::string path = JoinPath(folder, core::string(name, kMemString));
    if (!CreateEmptyFile(path.c_str()))
        return false;
    FileEntryData entry(path.c_str());
    entry.SetFileFlags(10, 10);
    return file.OpenEntry(entry, kFileOpenReadWrite, 1);
}
}

// Reads the leading digits and stops at the point: "1200345.0000abcd" gives stamp 1200345, seconds
// 12 and counter 345. A name that starts with no digit gives zeros, which ScanListing treats as
// having no age.
void SessionDispatcher::ParseSessionStamp(const char* folderName, uint64_t& stamp, uint32_t& seconds, uint16_t& counter)
{
    stamp = 0;
    for (const char* c = folderName; *c >= '0' && *c <= '9'; ++c)
        stamp = stamp * 10u + uint64_t(*c - '0');
    SplitSessionStamp(stamp, seconds, counter);
}

// The result points to m_ScanRecord, which the next scan resets and fills again, so the caller
// must be done with it before scanning anew.
SessionRecord* SessionDispatcher::FindNextSession()
{
    const uint32_t now = GetCloudWallSeconds();
    SessionRecord* found = nullptr;
    // The second listing catches folders saved while the first was walked.
    for (int pass = 0; pass < 2; ++pass)
    {
        if (!ScanListing(now, found))
            return nullptr;
        if (found != nullptr)
            return found;
    }
    return nullptr;
}

// False when the scan must end without a session (a failed or empty listing, the open session).
bool SessionDispatcher::ScanListing(uint32_t now, SessionRecord*& found)
{
    dynamic_array<FileSystemEntry> entries(kMemCloudService);
    if (!ListSessionFolders(m_ArchiveFolder, entries))
        return false;
    // Without a configuration the expiry is 0, which turns the age check off.
    const uint32_t expiry = m_Config.load() != nullptr ? Config().expirySeconds : 0;
    for (const FileSystemEntry& entry : entries)
    {
        const core::string name = LastComponent(entry.path);
        // Reaching the open session's folder ends the whole search, including the second pass; the
        // queue may still be adding events to that folder.
        if (!m_OpenSessionName.empty() && name == m_OpenSessionName)
            return false;
        m_ScanRecord.Reset();
        const auto undeletable = m_Undeletable.find(name);
        // A folder listed here has failed to go before. It is only tried again for removal and not
        // loaded, so its events are not posted a second time.
        if (undeletable != m_Undeletable.end())
        {
            m_ScanRecord.folderName = name;
            if (RemoveSessionFolder(m_ScanRecord))
                m_Undeletable.erase(undeletable);
            else
                ++undeletable->second;
            continue;
        }
        uint64_t stamp = 0;
        uint32_t seconds = 0;
        uint16_t counter = 0;
        ParseSessionStamp(name.c_str(), stamp, seconds, counter);
        // Checking now >= seconds first keeps the unsigned difference from wrapping when a stamp
        // lies in the future. With now 1000, a stamp of second 400 and an expiry of 500, the age
        // is 600 and the folder is dropped unsent.
        if (seconds != 0 && expiry != 0 && now >= seconds && now - seconds >= expiry)
        {
            ++m_ExpiredSessionsDropped;
            m_ScanRecord.folderName = name;
            if (!RemoveSessionFolder(m_ScanRecord))
                m_Undeletable[name] = 1;
            continue;
        }
        m_ScanRecord.folderName = name;
        // A done file marks a session whose folder outlived its sending, so it goes straight to
        // removal. A folder from which neither events nor header can be loaded ends there as well.
        if (!HasDoneFile(m_ScanRecord) && m_ScanRecord.Load(name, m_ScratchBuffer, m_ScratchSize))
        {
            found = &m_ScanRecord;
            return true;
        }
        m_ScanRecord.folderName = name;
        if (!RemoveSessionFolder(m_ScanRecord))
            m_Undeletable[name] = 1;
    }
    return true;
}

bool SessionDispatcher::RemoveSessionFolder(SessionRecord& record)
{
    // The flags are cleared so that a later report describes this removal and not an earlier one.
    record.folderLocked = record.eventsFileDeleted = record.eventsFileLocked = false;
    record.headerFileDeleted = record.headerFileLocked = false;
    // A record that was never saved has no folder; its root must not be taken for one.
    if (record.folderName.empty())
        return true;
    const core::string path = JoinPath(record.rootPath, record.folderName);
    if (DeleteFolderAndCheck(path) || DeleteFolderAndCheck(path))
        return true;
    // Two plain tries come first. The diagnosis then also deletes the event and header files one
    // by one, which gives the third try a better chance.
    DiagnoseSessionFolder(record, path);
    return DeleteFolderAndCheck(path);
}

void SessionDispatcher::DiagnoseSessionFolder(SessionRecord& record, const core::string& path)
{
    // If the folder has gone in the meantime, there is nothing to examine and all flags stay
    // false.
    if (!IsExistingDirectory(path))
        return;
    FileEntryData folder(path.c_str());
    record.folderLocked = folder.IsLocked();
    DeleteSessionFile(path, "e", record.eventsFileDeleted, record.eventsFileLocked);
    DeleteSessionFile(path, "s", record.headerFileDeleted, record.headerFileLocked);
}

bool SessionDispatcher::HasDoneFile(const SessionRecord& record) const
{
    FileEntryData done(JoinPath(JoinPath(record.rootPath, record.folderName), core::string("d", kMemString)).c_str());
    return done.Exists();
}

// The map of undeletable folders lives in memory only. The empty "d" file carries the same
// knowledge over a restart, where HasDoneFile finds it and the folder is removed instead of sent
// again.
void SessionDispatcher::CreateDoneFile(const SessionRecord& record)
{
    File file;
    if (CreateFileForWriting(JoinPath(record.rootPath, record.folderName), "d", file))
        file.Close();
}

core::string SessionDispatcher::ReportedPath(const core::string& folder) const
{
    // The report names the folder relative to the persistent-data folder: the absolute path
    // would send the user's home folder to the server.
    const size_t baseLength = m_ReportBase.size();
    // The test for the slash stops a base of "/data/app" from matching "/data/app2". With that
    // base, "/data/app/x/y" is reported as "x/y".
    if (baseLength != 0 && folder.size() > baseLength && memcmp(folder.c_str(), m_ReportBase.c_str(), baseLength) == 0 && folder[baseLength] == '/')
        return folder.substr(baseLength + 1);
    if (baseLength != 0 && folder == m_ReportBase)
        return core::string(kMemString);
    // A folder outside the base is reported by its last component alone, which again keeps the
    // absolute path out of the report.
    return LastComponent(folder.c_str());
}

// Posts one event about the folder in place of the session's own events. The map entry made first
// is what lets later scans retry the removal.
void SessionDispatcher::ReportUndeletableSession(SessionRecord& record)
{
    const DispatchConfig& config = Config();
    const int32_t type = SessionTypeOf(record);
    m_Undeletable[record.folderName] = 1;
    m_RejectedEvents = 0;
    // A type-3 session has no report layout; its folder stays in the map and is retried.
    if (type == 3)
    {
        m_EventsInRequest = 0;
        ReleaseSession(record);
        return;
    }
    const core::string path = ReportedPath(record.rootPath);
    if (type == 1)
    {
        m_Request->SetUrl(config.typeOneUrl);
        m_EventsInRequest = record.BuildArrayReportBody(config.headerKey, config.eventsKey, path, m_RequestBody);
    }
    else
    {
        m_Request->SetUrl(config.otherTypesUrl);
        m_EventsInRequest = record.BuildLinesReportBody(config.commonKey, path, m_RequestBody);
    }
    // The body must be complete by now, since it is built from the header, folder name and
    // deletion flags of the record that is released here.
    ReleaseSession(record);
    SetRequestHeaders();
    PostRequest();
}
