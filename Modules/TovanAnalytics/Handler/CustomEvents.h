#pragma once
// The custom events scripts build: a name and named values, written in the order they were added,
// and the two events by which the hourly limit of custom events reports itself.
// A custom event is built and sent on one thread; it has no lock.
#include <cstdint>
#include "Modules/CloudWebServices/AnalyticsEvent.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

enum CustomParamKind : int32_t
{
    kCustomParamInt32 = 0,
    kCustomParamUInt32,
    kCustomParamInt64,
    kCustomParamUInt64,
    kCustomParamDouble,
    kCustomParamBool,
    kCustomParamString,
};

struct CustomParamValue
{
    CustomParamKind kind = kCustomParamInt32;
    union
    {
        int32_t int32;
        uint32_t uint32;
        int64_t int64;
        uint64_t uint64;
        double number;
        bool boolean;
    };
    core::string text{kMemString};

    CustomParamValue() : uint64(0) {}
};

class CustomEventData final : public AnalyticsEvent
{
public:
    explicit CustomEventData(const core::string& name);

    bool HasParameter(const core::string& name) const;
    // Each answers false, changing nothing, when a parameter of that name exists (the first value
    // stays). The bytes counted are the name's UTF-8 length plus the value's size.
    bool AddString(const core::string& name, const core::string& value);
    bool AddInt32(const core::string& name, int32_t value);
    bool AddUInt32(const core::string& name, uint32_t value);
    bool AddInt64(const core::string& name, int64_t value);
    bool AddUInt64(const core::string& name, uint64_t value);
    bool AddDouble(const core::string& name, double value);
    bool AddBool(const core::string& name, bool value);

    const core::string& GetCustomName() const { return m_CustomName; }
    uint64_t GetParameterCount() const { return m_Parameters.size(); }
    uint64_t GetParameterBytes() const { return m_ParameterBytes; }
    const CustomParamValue* FindParameter(const core::string& name) const;

    // "ts", "name", then "custom_params" in insertion order when there is a parameter.
    void WriteFields(JSONWrite& writer) const override;

private:
    struct Parameter
    {
        core::string name{kMemString};
        CustomParamValue value;
    };

    // The position in the name-sorted index where name is or would go.
    size_t LowerBound(const core::string& name) const;
    bool Add(const core::string& name, Parameter&& parameter, uint64_t valueBytes);
    template<class T>
    bool AddNumber(const core::string& name, CustomParamKind kind, T CustomParamValue::*member, T value);
    static void WriteParameters(JSONWrite& writer, const void* event);

    core::string m_CustomName{kMemString};
    // Insertion order.
    dynamic_array<Parameter> m_Parameters{kMemDefault};
    // Indices into m_Parameters sorted by name, byte by byte, a shorter prefix first.
    dynamic_array<uint32_t> m_SortedIndex = dynamic_array<uint32_t>(kMemDefault);
    uint64_t m_ParameterBytes = 0;
};

class CustomLimitReachedEvent final : public AnalyticsEvent
{
public:
    CustomLimitReachedEvent(uint32_t limit, uint64_t elapsed, uint64_t remaining);
    // "time_remaining_in_msec" carries the time already spent in the window and
    // "limit_reached_in_msec" the time left: the receiving side reads them so.
    void WriteFields(JSONWrite& writer) const override;

    uint32_t limit;
    uint64_t elapsed;
    uint64_t remaining;
};

class CustomLimitResumedEvent final : public AnalyticsEvent
{
public:
    explicit CustomLimitResumedEvent(uint32_t dropped);
    void WriteFields(JSONWrite& writer) const override;

    uint32_t dropped;
};
