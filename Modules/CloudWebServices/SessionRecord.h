#pragma once
// One session of analytics events in memory: header text, type text, events, and the folder on
// disk that holds the same ("s" the header, "g" the type text, "e" the event lines). A record is
// saved into its folder, loaded back from one, trimmed after an upload and written back, and turned
// into the request bodies of its uploads.
//
// Every file a record writes is written as "<name>.tmp" first and then moved over the file, so a
// crash in the middle of a rewrite never leaves a file that mixes old and new events.
// Threads: used by one thread at a time (the handler's worker).
#include <cstdint>
#include "Modules/CloudWebServices/QueuedEvent.h"
#include "Runtime/Core/Containers/String.h"

class SessionEventQueue;

class SessionRecord
{
public:
    SessionRecord();

    void Reset();
    void AssignStamp();
    // Takes a reference; the first event stamps the record.
    bool AddEvent(QueuedEvent* event);
    void DropSentEvents(size_t n);
    void DropAllEvents();

    // Names the folder at the first save, then writes "s" and "g" (when the header changed) and
    // "e"; true when the header or the events were written.
    bool Save();
    bool Load(const core::string& folderName, char* buffer, size_t bufferSize);
    // Writes "e" again when events were dropped or added since the last save or load.
    bool RewriteEvents();
    uint32_t HeaderHash() const;

    // Request bodies of the first n events: the object layout ({"<header key>":H,"<events key>":[...]})
    // and the lines layout ({"<common key>":H} and a line feed, then one event a line). Keys are
    // written as JSON strings. Answer the events in the body; the body is left alone without one.
    size_t BuildArrayRequestBody(size_t n, const core::string& headerKey, const core::string& eventsKey, core::string& body,
                                 uint64_t& rejected) const;
    size_t BuildLinesRequestBody(size_t n, const core::string& commonKey, core::string& body, uint64_t& rejected) const;
    // The report of a folder that could not be removed, in either layout, naming the folder's
    // parent as path; 1.
    size_t BuildArrayReportBody(const core::string& headerKey, const core::string& eventsKey, const core::string& path,
                                core::string& body) const;
    size_t BuildLinesReportBody(const core::string& commonKey, const core::string& path, core::string& body) const;
    void BuildDeleteFailedEvent(const core::string& path, core::string& text) const;

    core::string rootPath;
    core::string folderName;
    SessionEventQueue* owner = nullptr;
    core::string typeText;
    core::string headerText;
    QueuedEventList events;
    bool inUse = false;
    bool unsavedEvents = false;
    bool headerChanged = false;
    bool heldByDispatcher = false;
    bool flushPending = false;
    bool flushRequested = false;
    uint64_t stamp = 0;
    uint16_t slotIndex = 0;
    uint32_t creationSeconds = 0;
    uint16_t counter = 0;
    bool folderLocked = false;
    bool eventsFileDeleted = false;
    bool eventsFileLocked = false;
    bool headerFileDeleted = false;
    bool headerFileLocked = false;

private:
    core::string FolderPath() const;
    bool WriteEventsFile(const core::string& folder) const;
};

uint64_t MakeSessionStamp(uint32_t seconds, uint16_t counter);
void SplitSessionStamp(uint64_t stamp, uint32_t& seconds, uint16_t& counter);
// Writes a whole file as "<path>.tmp" moved over path; false when any step failed.
bool WriteFileReplacing(const core::string& path, const char* data, size_t length);
