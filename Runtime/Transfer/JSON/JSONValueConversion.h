#pragma once
// Internal: how a JSON value becomes a number field. Every conversion is defined for every
// value: NaN, the infinities and numbers beyond 64 bits included.
#include <cstdint>
#include "Runtime/Transfer/JSON/RapidJSON.h"

// A double truncated toward zero into the 64-bit range: NaN gives 0, values beyond the range give
// its nearest end.
int64_t SaturatingDoubleToInt64(double value);

// The integer representation that a field takes as it is; every other number goes through double.
enum JSONHeldInteger
{
    kJSONHeldInt32,
    kJSONHeldUInt32,
    kJSONHeldInt64,
    kJSONHeldUInt64,
};

// The 64 bits an integer field keeps the low bits of: a number held in `held` as it is (an
// unsigned 64-bit value as its bit pattern); any other number as a double truncated toward zero
// and saturated; a string as its leading decimal number; anything else 0.
int64_t JSONValueToInteger(const JSONValue& value, JSONHeldInteger held);

// A number as double (integers converted, unsigned 64-bit values as unsigned); a string through
// the engine's text-to-float reading (sign, digits, point, digits; no exponent); anything else 0.
double JSONValueToDouble(const JSONValue& value);
// The same narrowed to float; doubles beyond the float range become the infinity of their sign.
float JSONValueToFloat(const JSONValue& value);
