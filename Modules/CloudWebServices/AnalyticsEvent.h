#pragma once
// The base of every analytics, performance and service event, and its envelope: one line of
// compact JSON. Plain form (version 0): {"type":name,"ts":...,<fields>}; versioned form:
// {"type":"[prefix.]name.vN","msg":{"ts":...,<fields>}}.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

class JSONWrite;

// Bit 24 of the writer's meta flags: 64-bit values as hexadecimal text.
const uint32_t kJSONWriteHex64Flag = 1u << 24;

class AnalyticsEvent
{
public:
    // flags: bit 0 flush the session record after this event, bit 1 save it after this event.
    AnalyticsEvent(const char* name, int32_t flags);
    virtual ~AnalyticsEvent() = default;

    // Replaces out with the envelope text; prefix (may be null) only counts when version is not 0.
    void ToJson(core::string& out, uint32_t version, const char* prefix) const;
    // Adds the event's members to the writer's current object: "ts" first, then the derived ones.
    virtual void WriteFields(JSONWrite& writer) const;

    const core::string& GetName() const { return m_Name; }
    int32_t GetFlags() const { return m_Flags; }
    uint64_t GetTimestamp() const { return m_Timestamp; }
    void SetTimestamp(uint64_t milliseconds) { m_Timestamp = milliseconds; }

private:
    core::string m_Name;
    int32_t m_Flags;
    uint64_t m_Timestamp = 0;
    core::string m_SecondText;
};

void WriteStringMember(JSONWrite& writer, const core::string& text, const char* name);
void WriteIntMember(JSONWrite& writer, int32_t value, const char* name);

// Raised by the cloud services when a folder of stored events cannot be removed.
class FolderDeleteErrorEvent final : public AnalyticsEvent
{
public:
    struct FileEntry
    {
        core::string name;
        int32_t result = 0;
        int32_t locked = 0;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };

    FolderDeleteErrorEvent();
    void WriteFields(JSONWrite& writer) const override;

    core::string path;
    core::string folder;
    // Entry 0 the events file "e", entry 1 the session header file "s".
    dynamic_array<FileEntry> files;
};
