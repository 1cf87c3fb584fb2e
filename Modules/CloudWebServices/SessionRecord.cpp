/*
 * Holds one session's events in memory, stores them in a folder and turns them into request
 * bodies. The folder has a file "e" with the event lines, "s" with the header text and, for typed
 * sessions, "g" with the type text. AddEvent and Save fill a new session, and Load restores a
 * stored one. The build methods leave the record unchanged: the caller drops events with
 * DropSentEvents or DropAllEvents, and RewriteEvents then brings the stored file up to date. Two
 * flags, unsavedEvents and headerChanged, tell which files are out of date.
 */
#include "Modules/CloudWebServices/SessionRecord.h"
#include <cstdlib>
#include <cstring>
#include "Modules/CloudWebServices/AnalyticsEvent.h"
#include "Modules/CloudWebServices/ChunkedTextBuilder.h"
#include "Modules/CloudWebServices/SessionFolderName.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileHelpers.h"
#include "Runtime/Transfer/JSON/JSONPrint.h"
#include "Runtime/Transfer/JSON/RapidJSON.h"

namespace
{
const size_t kRequestBodyBlockSize = 512;

core::string JoinFolder(const core::string& folder, const char* name)
{
    core::string path(kMemString);
    JoinPathInto(folder, core::string(name, kMemString), path);
    return path;
}

// Replaces text with the whole file; false (text unchanged) for a missing or empty file.
bool ReadSessionFile(const core::string& folder, const char* name, core::string& text)
{
    File file;
    if (!file.Open(JoinFolder(folder, name).c_str(), kFileOpenRead))
    {
        file.Close();
        return false;
    }
    const uint64_t size = file.GetSize();
    bool read = false;
    // The upper bound keeps a damaged or foreign file from causing a huge allocation; such a file
    // counts as unreadable. The text is replaced only after a complete read.
    if (size > 0 && size <= QueuedEventList::kMaxLineLength * 4)
    {
        core::string content(size_t(size), '\0', kMemString);
        uint64_t delivered = 0;
        read = file.Read(size, const_cast<char*>(content.data()), &delivered) && delivered == size;
        if (read)
            text = content;
    }
    file.Close();
    return read;
}

// A configured key as a JSON string: quotes, backslashes and control characters escaped.
void AppendQuotedKey(ChunkedTextBuilder& builder, char*& cursor, char*& limit, const core::string& key)
{
    // StringRef points at the key's own characters without copying them, so the key has to outlive
    // the value, which ends with this call.
    const JSONValue value(rapidjson::StringRef(key.c_str(), rapidjson::SizeType(key.size())));
    core::string quoted(kMemTempAlloc);
    PrintJSONValue(value, quoted, false);
    builder.Append(cursor, limit, quoted.c_str(), quoted.size());
}

void Append(ChunkedTextBuilder& builder, char*& cursor, char*& limit, const char* text)
{
    builder.Append(cursor, limit, text, strlen(text));
}

void Join(ChunkedTextBuilder& builder, char*& cursor, core::string& out)
{
    if (cursor != nullptr)
        builder.NextSpan(cursor, false);
    builder.ToString(out);
}

// With keys "h" and "e", header {"a":1} and events [2], the body is {"h":{"a":1},"e":[2]}. Header
// and events are inserted as they are, so both must already be valid JSON; only the keys are
// quoted and escaped. An empty part is left out with its key, and the comma appears only between
// two parts.
void ComposeObjectBody(const SessionRecord& record, const core::string& firstKey, const core::string& secondKey, const core::string& events,
                       core::string& body)
{
    ChunkedTextBuilder builder(kRequestBodyBlockSize, kMemTempAlloc);
    char* cursor = nullptr;
    char* limit = nullptr;
    Append(builder, cursor, limit, "{");
    const bool header = !record.headerText.empty();
    if (header)
    {
        AppendQuotedKey(builder, cursor, limit, firstKey);
        Append(builder, cursor, limit, ":");
        builder.Append(cursor, limit, record.headerText.c_str(), record.headerText.size());
    }
    if (!events.empty())
    {
        if (header)
            Append(builder, cursor, limit, ",");
        AppendQuotedKey(builder, cursor, limit, secondKey);
        Append(builder, cursor, limit, ":");
        builder.Append(cursor, limit, events.c_str(), events.size());
    }
    Append(builder, cursor, limit, "}");
    Join(builder, cursor, body);
}

// The header becomes a line of its own before the events: key "k" and header {"a":1} give
// {"k":{"a":1}} and a line break. Without a header the body is the event text alone.
void ComposeLinesBody(const SessionRecord& record, const core::string& key, const core::string& events, core::string& body)
{
    ChunkedTextBuilder builder(kRequestBodyBlockSize, kMemTempAlloc);
    char* cursor = nullptr;
    char* limit = nullptr;
    if (!record.headerText.empty())
    {
        Append(builder, cursor, limit, "{");
        AppendQuotedKey(builder, cursor, limit, key);
        Append(builder, cursor, limit, ":");
        builder.Append(cursor, limit, record.headerText.c_str(), record.headerText.size());
        Append(builder, cursor, limit, "}\n");
    }
    builder.Append(cursor, limit, events.c_str(), events.size());
    Join(builder, cursor, body);
}
}

uint64_t MakeSessionStamp(uint32_t seconds, uint16_t counter) { return uint64_t(seconds) * 100000u + counter; }

// The inverse of MakeSessionStamp: 1200345 gives 1200345 / 100000 = 12 seconds and the remainder
// 345 as counter.
void SplitSessionStamp(uint64_t stamp, uint32_t& seconds, uint16_t& counter)
{
    seconds = uint32_t(stamp / 100000u);
    counter = uint16_t(stamp % 100000u);
}

// Writes beside the target and moves the result over it, so a failed or interrupted write leaves
// the earlier file as it was. Close is checked too, since buffered data may fail to reach the disk
// only then. A length of zero is valid and gives an empty file.
bool WriteFileReplacing(const core::string& path, const char* data, size_t length)
{
    const core::string temporary = path + ".tmp";
    File file;
    if (!file.Open(temporary.c_str(), kFileOpenWrite))
    {
        file.Close();
        return false;
    }
    uint64_t written = 0;
    const bool wrote = length == 0 || (file.Write(length, data, &written) && written == length);
    const bool closed = file.Close();
    if (!wrote || !closed)
    {
        DeletePathIfExists(temporary.c_str(), false);
        return false;
    }
    return MoveFileNotDirectory(temporary, path);
}

SessionRecord::SessionRecord() : rootPath(kMemString), folderName(kMemString), typeText(kMemString), headerText(kMemString) {}

// Keeps rootPath, slotIndex and owner, which belong to the slot and not to the session. The
// cleared stamp and folder name make the next session take its own.
void SessionRecord::Reset()
{
    folderName = core::string(kMemString);
    headerText.clear();
    typeText.clear();
    events.Clear();
    inUse = unsavedEvents = headerChanged = heldByDispatcher = flushPending = flushRequested = false;
    stamp = 0;
    creationSeconds = 0;
    counter = 0;
}

void SessionRecord::AssignStamp()
{
    const SessionStamp taken = TakeSessionStamp();
    stamp = taken.stamp;
    creationSeconds = taken.seconds;
    counter = taken.counter;
}

bool SessionRecord::AddEvent(QueuedEvent* event)
{
    events.PushShared(event);
    // The stamp is taken with the first event, so a session's age counts from there and not from
    // when the record was chosen. The queue's timer identity also relies on creationSeconds being
    // set by now.
    if (stamp == 0)
        AssignStamp();
    unsavedEvents = true;
    return true;
}

void SessionRecord::DropSentEvents(size_t n)
{
    if (events.Size() == 0)
        return;
    // Marked as unsaved because the stored file still lists the removed events; until
    // RewriteEvents runs, a new Load would bring them back.
    events.RemoveFirst(n);
    unsavedEvents = true;
}

void SessionRecord::DropAllEvents()
{
    if (events.Size() == 0)
        return;
    events.Clear();
    unsavedEvents = true;
}

uint32_t SessionRecord::HeaderHash() const { return HashSessionHeader(headerText); }

core::string SessionRecord::FolderPath() const
{
    core::string path(kMemString);
    JoinPathInto(rootPath, folderName, path);
    return path;
}

// An empty list still replaces the file, but the result is false, because no event was stored.
bool SessionRecord::WriteEventsFile(const core::string& folder) const
{
    core::string lines(kMemTempAlloc);
    events.ToLines(lines);
    const bool written = WriteFileReplacing(JoinFolder(folder, "e"), lines.c_str(), lines.size());
    return written && events.Size() > 0;
}

bool SessionRecord::Save()
{
    // The name is fixed at the first save. Later saves go to the same folder, even if the header
    // text, whose hash is part of the name, has changed since.
    if (folderName.empty())
    {
        if (stamp == 0)
            AssignStamp();
        folderName = MakeSessionFolderName(stamp, headerText);
    }
    const core::string folder = FolderPath();
    if (!CreateDirectoryIfMissing(folder.c_str(), false))
        return false;
    bool headerResult = true;
    // Header and type text are written only when they changed, so repeated saves of an open record
    // rewrite just the events file.
    if (headerChanged)
    {
        headerResult = WriteFileReplacing(JoinFolder(folder, "s"), headerText.c_str(), headerText.size());
        if (!typeText.empty())
            WriteFileReplacing(JoinFolder(folder, "g"), typeText.c_str(), typeText.size());
    }
    const bool eventsResult = WriteEventsFile(folder);
    if (!headerResult && !eventsResult)
        return false;
    unsavedEvents = false;
    headerChanged = false;
    return true;
}

// Expects a record that was reset: a missing "g" file leaves typeText as it was, so an earlier
// session's type would otherwise remain. The stamp comes from the digits before the point in the
// name.
bool SessionRecord::Load(const core::string& name, char* buffer, size_t bufferSize)
{
    folderName = name;
    const core::string folder = FolderPath();
    stamp = strtoull(name.c_str(), nullptr, 10);
    SplitSessionStamp(stamp, creationSeconds, counter);
    bool eventsLoaded = false;
    File file;
    if (file.Open(JoinFolder(folder, "e").c_str(), kFileOpenRead))
        eventsLoaded = events.ReadLines(file, buffer, bufferSize);
    file.Close();
    const bool headerLoaded = ReadSessionFile(folder, "s", headerText);
    ReadSessionFile(folder, "g", typeText);
    // Either events or a header is enough for a session; the type text is optional and does not
    // count.
    if (!eventsLoaded && !headerLoaded)
        return false;
    unsavedEvents = false;
    headerChanged = false;
    return true;
}

// Does nothing when the stored events are current. The folder must already exist, since this
// method, unlike Save, neither names nor creates it.
bool SessionRecord::RewriteEvents()
{
    if (!unsavedEvents)
        return false;
    const bool written = WriteEventsFile(FolderPath());
    if (written)
        unsavedEvents = false;
    return written;
}

// Takes up to n events and returns how many valid ones went into the body. At 0 the body is left
// untouched and may still hold an earlier request, so the caller must check the result before
// posting.
size_t SessionRecord::BuildArrayRequestBody(size_t n, const core::string& headerKey, const core::string& eventsKey, core::string& body,
                                            uint64_t& rejected) const
{
    rejected = 0;
    if (n == 0)
        return 0;
    core::string eventsText(kMemTempAlloc);
    uint64_t flagged = 0;
    const size_t valid = events.BuildArrayBody(n, eventsText, flagged, rejected);
    if (valid > 0)
        ComposeObjectBody(*this, headerKey, eventsKey, eventsText, body);
    return valid;
}

// Follows the same contract as BuildArrayRequestBody, but puts the events as lines after a header
// line.
size_t SessionRecord::BuildLinesRequestBody(size_t n, const core::string& commonKey, core::string& body, uint64_t& rejected) const
{
    rejected = 0;
    if (n == 0)
        return 0;
    core::string eventsText(kMemTempAlloc);
    uint64_t flagged = 0;
    const size_t valid = events.BuildLinesBody(n, eventsText, flagged, rejected);
    if (valid > 0)
        ComposeLinesBody(*this, commonKey, eventsText, body);
    return valid;
}

// The deletion flags come from the last RemoveSessionFolder on this record, so that call has to
// come first. For each file, result 1 means it was deleted or already missing.
void SessionRecord::BuildDeleteFailedEvent(const core::string& path, core::string& text) const
{
    FolderDeleteErrorEvent event;
    event.path = path;
    event.folder = folderName;
    event.files[0].name = "e";
    event.files[0].result = eventsFileDeleted ? 1 : 0;
    event.files[0].locked = eventsFileLocked ? 1 : 0;
    event.files[1].name = "s";
    event.files[1].result = headerFileDeleted ? 1 : 0;
    event.files[1].locked = headerFileLocked ? 1 : 0;
    event.ToJson(text, 0, nullptr);
}

size_t SessionRecord::BuildArrayReportBody(const core::string& headerKey, const core::string& eventsKey, const core::string& path,
                                           core::string& body) const
{
    core::string event(kMemTempAlloc);
    BuildDeleteFailedEvent(path, event);
    // The brackets turn the single event into the array that the events key holds in normal
    // requests. The failed session's own header goes with it, and the report counts as one event.
    ComposeObjectBody(*this, headerKey, eventsKey, FormatString("[%s]", event.c_str()), body);
    return 1;
}

size_t SessionRecord::BuildLinesReportBody(const core::string& commonKey, const core::string& path, core::string& body) const
{
    core::string event(kMemTempAlloc);
    BuildDeleteFailedEvent(path, event);
    ComposeLinesBody(*this, commonKey, event, body);
    return 1;
}
