/*
 * Turns a parsed JSON value into the value of a number field. Integers stay exact when the field's
 * own representation holds them and otherwise pass through double and saturation; floats are
 * narrowed from the double result. Strings go to the engine's text readers, and other kinds give
 * zero.
 */
#include "Runtime/Transfer/JSON/JSONValueConversion.h"
#include <cfloat>
#include <limits>
#include "Runtime/Core/Text/Format.h"

int64_t SaturatingDoubleToInt64(double value)
{
    // 2^63 is exact as a double; every double below it and at or above -2^63 converts defined.
    const double kLimit = 9223372036854775808.0;
    // NaN would fail both range tests below, so it has to be caught before the cast.
    if (value != value)
        return 0;
    if (value >= kLimit)
        return std::numeric_limits<int64_t>::max();
    if (value < -kLimit)
        return std::numeric_limits<int64_t>::min();
    return int64_t(value);
}

static bool IsHeldAs(const JSONValue& value, JSONHeldInteger held)
{
    switch (held)
    {
        case kJSONHeldInt32: return value.IsInt();
        case kJSONHeldUInt32: return value.IsUint();
        case kJSONHeldInt64: return value.IsInt64();
        case kJSONHeldUInt64: return value.IsUint64();
    }
    return false;
}

int64_t JSONValueToInteger(const JSONValue& value, JSONHeldInteger held)
{
    if (value.IsNumber())
    {
        if (IsHeldAs(value, held))
            return held == kJSONHeldUInt64 ? int64_t(value.GetUint64()) : held == kJSONHeldUInt32 ? int64_t(value.GetUint()) : value.GetInt64();
        // For example, 18446744073709551615 read as kJSONHeldInt64 becomes 2^64 as a double and
        // ends at the int64 maximum, while -1 read as kJSONHeldUInt32 stays -1.
        return SaturatingDoubleToInt64(value.GetDouble());
    }
    if (value.IsString())
        return StringToInt(value.GetString());
    return 0;
}

double JSONValueToDouble(const JSONValue& value)
{
    if (value.IsNumber())
        return value.GetDouble();
    if (value.IsString())
        return StringToFloat(value.GetString());
    return 0.0;
}

float JSONValueToFloat(const JSONValue& value)
{
    double d = JSONValueToDouble(value);
    if (d > FLT_MAX)
        return std::numeric_limits<float>::infinity();
    if (d < -FLT_MAX)
        return -std::numeric_limits<float>::infinity();
    return float(d);
}
