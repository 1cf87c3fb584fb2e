/*
 * Builds custom events from a name and uniquely named, typed values, and writes them as JSON
 * together with two small events about the hourly limit. The typed Add calls meet in Add, which
 * refuses a known name, appends to m_Parameters and keeps m_SortedIndex and m_ParameterBytes in
 * step. Lookups go through the sorted index while writing walks the array, so searches are binary
 * and output keeps insertion order. Limits are left to the sender.
 */
#include "Modules/TovanAnalytics/Handler/CustomEvents.h"
#include <utility>
#include "Modules/TovanAnalytics/Events/EventMemberWriters.h"
#include "Modules/TovanConnect/RemoteConfigRegistry.h"

CustomEventData::CustomEventData(const core::string& name) : AnalyticsEvent("custom", 0), m_CustomName(name) {}

// Binary search: entries before low sort below name, entries from high on do not. With "a" and "c"
// stored and "b" sought, middle 1 is "c", so high becomes 1; middle 0 is "a", so low becomes 1,
// where "b" belongs. When all names sort lower the result is the index size, which callers must
// test before using it.
size_t CustomEventData::LowerBound(const core::string& name) const
{
    size_t low = 0;
    size_t high = m_SortedIndex.size();
    while (low < high)
    {
        const size_t middle = (low + high) / 2;
        const core::string& probe = m_Parameters[m_SortedIndex[middle]].name;
        if (CompareConfigKeys(probe.c_str(), probe.size(), name.c_str(), name.size()) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// The pointer leads into m_Parameters, so a later Add, which may move the array, can leave it
// dangling.
const CustomParamValue* CustomEventData::FindParameter(const core::string& name) const
{
    const size_t at = LowerBound(name);
    if (at == m_SortedIndex.size())
        return nullptr;
    const Parameter& found = m_Parameters[m_SortedIndex[at]];
    // LowerBound gives only a place: a search for "b" can land on "c", so the names must still be
    // compared.
    return found.name == name ? &found.value : nullptr;
}

bool CustomEventData::HasParameter(const core::string& name) const { return FindParameter(name) != nullptr; }

bool CustomEventData::Add(const core::string& name, Parameter&& parameter, uint64_t valueBytes)
{
    const size_t at = LowerBound(name);
    if (at != m_SortedIndex.size() && m_Parameters[m_SortedIndex[at]].name == name)
        return false;
    parameter.name = name;
    // The size is read before push_back, so it is the position the new parameter is about to take.
    // Adding "b" and then "a" leaves the array as b, a and the index as 1, 0.
    m_SortedIndex.insert(m_SortedIndex.begin() + at, uint32_t(m_Parameters.size()));
    m_Parameters.push_back(std::move(parameter));
    // An int32 named "hp" adds 2 + 4 = 6 bytes; the string "abc" under that name adds 2 + 3 = 5.
    m_ParameterBytes += uint64_t(name.size()) + valueBytes;
    return true;
}

bool CustomEventData::AddString(const core::string& name, const core::string& value)
{
    Parameter parameter;
    parameter.value.kind = kCustomParamString;
    parameter.value.text = value;
    return Add(name, std::move(parameter), value.size());
}

// kind and member must name the same union field, because WriteParameters later picks the field by
// kind alone. T also sets the bytes counted: 4 for the 32-bit types, 8 for the 64-bit ones and
// double.
template<class T>
bool CustomEventData::AddNumber(const core::string& name, CustomParamKind kind, T CustomParamValue::*member, T value)
{
    Parameter parameter;
    parameter.value.kind = kind;
    parameter.value.*member = value;
    return Add(name, std::move(parameter), sizeof(T));
}

bool CustomEventData::AddInt32(const core::string& name, int32_t value) { return AddNumber(name, kCustomParamInt32, &CustomParamValue::int32, value); }
bool CustomEventData::AddUInt32(const core::string& name, uint32_t value) { return AddNumber(name, kCustomParamUInt32, &CustomParamValue::uint32, value); }
bool CustomEventData::AddInt64(const core::string& name, int64_t value) { return AddNumber(name, kCustomParamInt64, &CustomParamValue::int64, value); }
bool CustomEventData::AddUInt64(const core::string& name, uint64_t value) { return AddNumber(name, kCustomParamUInt64, &CustomParamValue::uint64, value); }
bool CustomEventData::AddDouble(const core::string& name, double value) { return AddNumber(name, kCustomParamDouble, &CustomParamValue::number, value); }
// A bool counts one byte.
bool CustomEventData::AddBool(const core::string& name, bool value) { return AddNumber(name, kCustomParamBool, &CustomParamValue::boolean, value); }

// Static with an untyped pointer so that it can serve as WriteObjectMember's callback; data is the
// event that WriteFields passes as this. A new kind needs a case here, or its values are left out
// of the output.
void CustomEventData::WriteParameters(JSONWrite& writer, const void* data)
{
    const CustomEventData& event = *static_cast<const CustomEventData*>(data);
    for (const Parameter& parameter : event.m_Parameters)
    {
        const char* name = parameter.name.c_str();
        const CustomParamValue& value = parameter.value;
        switch (value.kind)
        {
            case kCustomParamInt32: WriteInt32Member(writer, value.int32, name); break;
            case kCustomParamUInt32: WriteUInt32Member(writer, value.uint32, name); break;
            case kCustomParamInt64: WriteInt64Member(writer, value.int64, name); break;
            case kCustomParamUInt64: WriteUInt64Member(writer, value.uint64, name); break;
            case kCustomParamDouble: WriteDoubleMember(writer, value.number, name); break;
            case kCustomParamBool: WriteBoolMember(writer, value.boolean, name); break;
            case kCustomParamString: WriteStringMember(writer, value.text, name); break;
        }
    }
}

void CustomEventData::WriteFields(JSONWrite& writer) const
{
    AnalyticsEvent::WriteFields(writer);
    WriteStringMember(writer, m_CustomName, "name");
    if (!m_Parameters.empty())
        WriteObjectMember(writer, "custom_params", &CustomEventData::WriteParameters, this);
}

CustomLimitReachedEvent::CustomLimitReachedEvent(uint32_t limit, uint64_t elapsed, uint64_t remaining)
    : AnalyticsEvent("customLimitReached", 0), limit(limit), elapsed(elapsed), remaining(remaining)
{
}

void CustomLimitReachedEvent::WriteFields(JSONWrite& writer) const
{
    AnalyticsEvent::WriteFields(writer);
    WriteUInt32Member(writer, limit, "limit");
    WriteUInt64Member(writer, elapsed, "time_remaining_in_msec");
    WriteUInt64Member(writer, remaining, "limit_reached_in_msec");
}

// dropped is the number of custom events the handler refused since its previous report of this
// kind.
CustomLimitResumedEvent::CustomLimitResumedEvent(uint32_t dropped) : AnalyticsEvent("customLimitResumed", 0), dropped(dropped) {}

void CustomLimitResumedEvent::WriteFields(JSONWrite& writer) const
{
    AnalyticsEvent::WriteFields(writer);
    WriteUInt32Member(writer, dropped, "dropped_events");
}
