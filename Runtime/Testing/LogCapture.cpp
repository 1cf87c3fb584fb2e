/*
 * Collects log records through the global observer list for as long as the object lives. The
 * constructor registers Observe together with the object's address, and the destructor unregisters
 * the same pair. Observe, Count, CountOfType and All share one mutex across all captures, so a
 * record logged on another thread cannot disturb a search.
 */
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include <mutex>

static std::mutex s_CaptureMutex;

LogCapture::LogCapture()
{
    GetGlobalCallbacks().logMessageObservers.Register(&LogCapture::Observe, this);
}

LogCapture::~LogCapture()
{
    GetGlobalCallbacks().logMessageObservers.Unregister(&LogCapture::Observe, this);
}

void LogCapture::Observe(const void* self, const LogRecord& record, int32_t type, bool)
{
    std::lock_guard<std::mutex> lock(s_CaptureMutex);
    // Observers get their user pointer as const; casting it away is valid because the constructor
    // registered a non-const this.
    const_cast<LogCapture*>(static_cast<const LogCapture*>(self))->m_Entries.push_back(
        Entry{record.message, record.mode, LogType(type), record.instanceId});
}

bool LogCapture::Contains(const char* text) const { return Count(text) != 0; }

size_t LogCapture::Count(const char* text) const
{
    std::lock_guard<std::mutex> lock(s_CaptureMutex);
    size_t n = 0;
    // Counts entries, not occurrences: a message holding the text twice adds one.
    for (const Entry& e : m_Entries)
        if (e.message.find(text) != std::string::npos)
            ++n;
    return n;
}

size_t LogCapture::CountOfType(LogType type) const
{
    std::lock_guard<std::mutex> lock(s_CaptureMutex);
    size_t n = 0;
    for (const Entry& e : m_Entries)
        if (e.type == type)
            ++n;
    return n;
}

std::string LogCapture::All() const
{
    std::lock_guard<std::mutex> lock(s_CaptureMutex);
    std::string all;
    for (const Entry& e : m_Entries)
        all += e.message + "\n";
    return all;
}
