#pragma once
// The error report for an object whose read consumed another number of bytes than the object
// table gives it.
#include <cstdint>

class Object;
struct RTTI;

void ReportSerializationSizeMismatch(const RTTI* type, int32_t expectedSize, int32_t readSize, Object& object);
