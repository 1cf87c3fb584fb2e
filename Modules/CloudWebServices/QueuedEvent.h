#pragma once
// The events of one session waiting to be stored and sent: each entry is the finished envelope
// text of one event (one line of JSON) with its flags. The list is written to and read back from
// a session folder's events file ("e") and turned into the two request body layouts.
// Threads: a list has no lock (it belongs to its session record); entries are counted atomically.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

class File;
class SessionEventQueue;

struct QueuedEvent
{
    QueuedEvent() : text(kMemString), groupKey(kMemString) {}
    core::string text;
    core::string groupKey;
    // Bit 0 flush after this event, bit 1 save after it.
    uint32_t eventFlags = 0;
    SessionEventQueue* owningQueue = nullptr;
    uint32_t groupKind = 0;
    std::atomic<int32_t> referenceCount{1};

    static QueuedEvent* Create();
    void AddRef() { referenceCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
};

// Whether a text is non-empty, starts with "{" and ends with "}".
bool IsJsonObjectText(const core::string& text);
// Whether a text parses as one JSON document whose root is an object. Lines read back from disk
// pass this, so that a line cannot close the array or object of a request body it lands in.
bool IsJsonObjectDocument(const char* text, size_t length);

class QueuedEventList
{
public:
    // A line longer than this is skipped when read back from disk.
    static constexpr size_t kMaxLineLength = 1u << 20;

    QueuedEventList() : m_Entries(kMemCloudService) {}
    ~QueuedEventList() { Clear(); }
    QueuedEventList(const QueuedEventList&) = delete;
    QueuedEventList& operator=(const QueuedEventList&) = delete;

    // Adopts the caller's reference.
    void Push(QueuedEvent* entry);
    // Takes a reference of its own; true.
    bool PushShared(QueuedEvent* entry);
    void Clear();
    void RemoveFirst(size_t n);

    size_t Size() const { return m_Entries.size(); }
    QueuedEvent* At(size_t index) const { return m_Entries[index]; }
    uint64_t GetFlaggedCount() const { return m_FlaggedCount; }

    // The first n entries: valid texts one per line (BuildLinesBody) or as a JSON array
    // (BuildArrayBody); the valid count is answered, flagged and rejected counts stored.
    size_t BuildLinesBody(size_t n, core::string& out, uint64_t& flagged, uint64_t& rejected) const;
    size_t BuildArrayBody(size_t n, core::string& out, uint64_t& flagged, uint64_t& rejected) const;

    // Every entry as one line, "(flags)text" for non-zero flags; true when the list has entries.
    bool WriteLines(File& file) const;
    // The same lines as text.
    void ToLines(core::string& out) const;
    // One line into a new entry: "(flags)text", or the whole line as text when it has no complete
    // "(%u)" prefix; false for an empty line.
    bool ParseLine(const char* line, size_t length);
    // Replaces the content with the lines of the file, read buffer by buffer; a last line without a
    // line feed, lines over kMaxLineLength and lines whose text is not a JSON object are dropped.
    bool ReadLines(File& file, char* buffer, size_t bufferSize);

private:
    void ParseStoredLine(const core::string& line);
    void RemoveLast();
    struct BodyLayout
    {
        const char* opening;
        const char* separator;
        const char* terminator;
        const char* closing;
    };
    size_t BuildBody(size_t n, core::string& out, uint64_t& flagged, uint64_t& rejected, const BodyLayout& layout) const;

    dynamic_array<QueuedEvent*> m_Entries;
    uint64_t m_FlaggedCount = 0;
};
