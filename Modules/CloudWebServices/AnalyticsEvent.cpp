#include "Modules/CloudWebServices/AnalyticsEvent.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Transfer/JSONWrite.h"

namespace
{
// A nested object whose members a callback writes.
template<class Writer>
struct NestedFields
{
    Writer write;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        write(transfer);
    }
};
template<class Writer>
void WriteObjectMember(JSONWrite& writer, const char* name, Writer write)
{
    NestedFields<Writer> nested{write};
    writer.Transfer(nested, name);
}

void WriteTimestamp(JSONWrite& writer, uint64_t timestamp)
{
    if ((uint32_t(writer.GetMetaFlags()) & kJSONWriteHex64Flag) == 0)
    {
        writer.Transfer(timestamp, "ts");
        return;
    }
    // The value's bytes in memory order (least significant first), two digits each.
    static const char kDigits[] = "0123456789abcdef";
    char text[17];
    for (int i = 0; i < 8; ++i)
    {
        const uint8_t byte = uint8_t(timestamp >> (8 * i));
        text[2 * i] = kDigits[byte >> 4];
        text[2 * i + 1] = kDigits[byte & 15];
    }
    text[16] = '\0';
    core::string hex(text, 16, kMemString);
    writer.Transfer(hex, "ts");
}
}

AnalyticsEvent::AnalyticsEvent(const char* name, int32_t flags) : m_Name(name, kMemString), m_Flags(flags), m_SecondText(kMemString) {}

void AnalyticsEvent::WriteFields(JSONWrite& writer) const { WriteTimestamp(writer, m_Timestamp); }

void AnalyticsEvent::ToJson(core::string& out, uint32_t version, const char* prefix) const
{
    JSONWrite writer;
    if (version == 0)
    {
        WriteStringMember(writer, m_Name, "type");
        WriteFields(writer);
    }
    else
    {
        const core::string type = prefix != nullptr ? FormatString("%s.%s.v%u", prefix, m_Name.c_str(), version)
                                                    : FormatString("%s.v%u", m_Name.c_str(), version);
        WriteStringMember(writer, type, "type");
        WriteObjectMember(writer, "msg", [this](JSONWrite& nested) { WriteFields(nested); });
    }
    writer.OutputToString(out, false);
}

void WriteStringMember(JSONWrite& writer, const core::string& text, const char* name)
{
    // A writing transfer only reads the text (the transfer interface is shared with reading, hence
    // the non-const reference): no copy of it is made per member.
    writer.Transfer(const_cast<core::string&>(text), name);
}

void WriteIntMember(JSONWrite& writer, int32_t value, const char* name) { writer.Transfer(value, name); }

template<class TransferFunction>
void FolderDeleteErrorEvent::FileEntry::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(result, "result");
    transfer.Transfer(locked, "locked");
}

FolderDeleteErrorEvent::FolderDeleteErrorEvent() : AnalyticsEvent("error", 1), path(kMemString), folder(kMemString), files(kMemDynamicArray)
{
    files.resize(2);
}

void FolderDeleteErrorEvent::WriteFields(JSONWrite& writer) const
{
    AnalyticsEvent::WriteFields(writer);
    WriteStringMember(writer, core::string("delete_failed", kMemString), "name");
    WriteObjectMember(writer, "custom_params", [this](JSONWrite& params) {
        WriteStringMember(params, path, "path");
        WriteStringMember(params, folder, "folder");
        dynamic_array<FileEntry> entries(files);
        params.Transfer(entries, "files");
    });
}
