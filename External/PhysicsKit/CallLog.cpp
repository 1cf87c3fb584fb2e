/*
 * Keeps formatted call lines in one process-wide list that tests can count, index and search by
 * prefix. Appending and reading take the same mutex, while the on/off flag is a separate atomic.
 * The flag is tested by the PK_CALL_LOG macro, not by record, so a direct call to record appends
 * even when logging is off.
 */
#include "External/PhysicsKit/CallLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

namespace pk
{
namespace calllog
{
namespace
{
std::atomic<bool> s_Enabled{false};
std::mutex s_Mutex;
// A deque keeps earlier lines where they are while later ones are appended.
std::deque<std::string>& Lines()
{
    // Built on the first call; callers hold s_Mutex while they use the reference.
    static std::deque<std::string> lines;
    return lines;
}
} // namespace

// Relaxed order is enough because the flag guards no data; the lines have the mutex.
void setEnabled(bool enabled) { s_Enabled.store(enabled, std::memory_order_relaxed); }
bool isEnabled() { return s_Enabled.load(std::memory_order_relaxed); }

void clear()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    Lines().clear();
}

uint32_t count()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    return uint32_t(Lines().size());
}

const char* entry(uint32_t index)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    return index < Lines().size() ? Lines()[index].c_str() : nullptr;
}

uint32_t countPrefix(const char* prefix)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    const size_t length = strlen(prefix);
    uint32_t n = 0;
    // A line shorter than the prefix compares unequal, and an empty prefix counts every line.
    for (const std::string& line : Lines())
        n += line.compare(0, length, prefix) == 0 ? 1 : 0;
    return n;
}

const char* lastWithPrefix(const char* prefix)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    const size_t length = strlen(prefix);
    for (auto it = Lines().rbegin(); it != Lines().rend(); ++it)
        if (it->compare(0, length, prefix) == 0)
            return it->c_str();
    return nullptr;
}

void record(const char* format, ...)
{
    // Formatted before the lock is taken, so the mutex covers only the append. Text past 255
    // characters is cut off.
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(s_Mutex);
    Lines().emplace_back(line);
}
} // namespace calllog
} // namespace pk
