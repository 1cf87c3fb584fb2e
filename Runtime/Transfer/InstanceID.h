#pragma once
// The run-time id of an engine object: what every reference field holds in memory. Objects are
// numbered by the object layer; the transfer kinds only carry the number.
#include <cstdint>

typedef int32_t InstanceID;
const InstanceID kInstanceIDNone = 0;
