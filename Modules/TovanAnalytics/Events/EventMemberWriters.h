#pragma once
// The typed members every analytics event writes into its JSON object. Strings and signed
// numbers use the cloud services' own writers; these add the other kinds.
#include <cstdint>
#include "Modules/CloudWebServices/AnalyticsEvent.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Vector3f.h"

void WriteUInt32Member(JSONWrite& writer, uint32_t value, const char* name);
void WriteInt32Member(JSONWrite& writer, int32_t value, const char* name);
void WriteUInt64Member(JSONWrite& writer, uint64_t value, const char* name);
void WriteInt64Member(JSONWrite& writer, int64_t value, const char* name);
void WriteDoubleMember(JSONWrite& writer, double value, const char* name);
// The float widened to a double number.
void WriteFloatMember(JSONWrite& writer, float value, const char* name);
void WriteBoolMember(JSONWrite& writer, bool value, const char* name);
// An object with the members "x", "y" and "z".
void WriteVector3Member(JSONWrite& writer, const Vector3f& value, const char* name);
void WriteStringArrayMember(JSONWrite& writer, const dynamic_array<core::string>& values, const char* name);
void WriteVector3ArrayMember(JSONWrite& writer, const dynamic_array<Vector3f, 16>& values, const char* name);
// A nested object whose members write(writer, data) adds.
typedef void (*ObjectMemberWriter)(JSONWrite& writer, const void* data);
void WriteObjectMember(JSONWrite& writer, const char* name, ObjectMemberWriter write, const void* data);
