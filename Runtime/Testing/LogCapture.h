#pragma once
// Captures log entries while alive instead of letting tests depend on printed output.
//   LogCapture log;
//   DoSomethingBad();
//   EXPECT_TRUE(log.Contains("Invalid serialized file"));
#include <string>
#include <vector>
#include "Runtime/Core/Logging/LogAssert.h"

class LogCapture
{
public:
    struct Entry
    {
        std::string message;
        int32_t mode;
        LogType type;
        int32_t instanceId;
    };

    LogCapture();
    ~LogCapture();

    bool Contains(const char* text) const;
    size_t Count(const char* text) const;
    size_t CountOfType(LogType type) const;
    const std::vector<Entry>& Entries() const { return m_Entries; }
    void Clear() { m_Entries.clear(); }
    std::string All() const;

private:
    static void Observe(const void* self, const LogRecord& record, int32_t type, bool onMainThread);
    std::vector<Entry> m_Entries;
};
