#pragma once
// What the script call tables generated from a list of accessors share: the value types as natives
// take them (a script bool arrives as a 32-bit word of which only the low byte counts), the
// registration entry of one call, and CallTableMacrosEnd.inc, which ends each pass over a list.
#include <cstdint>

namespace calltable
{
using ArgType_float = float;
using ArgType_int = int32_t;
using ArgType_bool = int32_t;
using RetType_float = float;
using RetType_int = int32_t;
using RetType_bool = bool;
inline float FromArg_float(float v) { return v; }
inline int32_t FromArg_int(int32_t v) { return v; }
inline bool FromArg_bool(int32_t v) { return (v & 0xFF) != 0; }
} // namespace calltable

// One registration entry: the managed "TovanEngine.Class::member" and the native function.
#define CALL_TABLE_ENTRY(Class, member, function) {"TovanEngine." #Class "::" #member, reinterpret_cast<const void*>(&function)},
