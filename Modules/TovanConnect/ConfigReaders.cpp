#include "Modules/TovanConnect/ConfigReaders.h"
#include <cstdio>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Transfer/JSON/JSONValueConversion.h"
#include "Runtime/Transfer/JSON/RapidJSON.h"

namespace
{
constexpr size_t kMaxConsideredListEntries = 20;

bool EqualsIgnoringAsciiCase(const char* text, const char* word)
{
    // The words are lower case, so folding both sides is the same as folding the text.
    return StrICmp(text, word) == 0;
}
} // namespace

const JSONNode* FindConfigMember(const JSONNode* object, const char* name)
{
    const JSONValue* value = ToJSONValue(object);
    if (value == nullptr || !value->IsObject())
        return nullptr;
    const JSONValue::ConstMemberIterator member = value->FindMember(name);
    if (member == value->MemberEnd())
        return nullptr;
    return ToJSONNode(&member->value);
}

bool ConfigValueToBool(const JSONNode* node)
{
    const JSONValue* value = ToJSONValue(node);
    if (value == nullptr)
        return false;
    if (value->IsBool())
        return value->GetBool();
    if (value->IsString())
        return EqualsIgnoringAsciiCase(value->GetString(), "true");
    if (value->IsNumber())
        return value->GetDouble() != 0.0;
    return false;
}

void ConfigValueToString(const JSONNode* node, core::string& out)
{
    const JSONValue* value = ToJSONValue(node);
    out.clear();
    if (value == nullptr)
        return;
    char buffer[512];
    if (value->IsString())
        out.assign(value->GetString(), value->GetStringLength());
    else if (value->IsBool())
        out = value->GetBool() ? "true" : "false";
    else if (value->IsInt())
        out = FormatString("%i", value->GetInt());
    else if (value->IsUint())
        out = FormatString("%u", value->GetUint());
    else if (value->IsInt64())
        out = FormatString("%lli", (long long)value->GetInt64());
    else if (value->IsUint64())
        out = FormatString("%llu", (unsigned long long)value->GetUint64());
    else if (value->IsNumber())
    {
        // A huge double prints hundreds of digits; snprintf cuts it to the buffer instead.
        snprintf(buffer, sizeof(buffer), "%f", value->GetDouble());
        out = buffer;
    }
}

int32_t ConfigValueToInt32(const JSONNode* node)
{
    const JSONValue* value = ToJSONValue(node);
    if (value == nullptr)
        return 0;
    return int32_t(uint32_t(uint64_t(JSONValueToInteger(*value, kJSONHeldInt32))));
}

uint32_t ConfigValueToUInt32(const JSONNode* node)
{
    const JSONValue* value = ToJSONValue(node);
    if (value == nullptr)
        return 0;
    return uint32_t(uint64_t(JSONValueToInteger(*value, kJSONHeldUInt32)));
}

bool ReadUInt32Member(const JSONNode* object, const char* name, uint32_t& out)
{
    const JSONNode* member = FindConfigMember(object, name);
    if (member == nullptr)
        return false;
    out = ConfigValueToUInt32(member);
    return true;
}

bool ReadInt32ArrayNode(const JSONNode* node, dynamic_array<int32_t>& out)
{
    const JSONValue* value = ToJSONValue(node);
    if (value == nullptr || value->IsNull())
    {
        out.clear();
        return true;
    }
    if (!value->IsArray())
    {
        ErrorString("Unexpected node type.");
        return false;
    }
    out.resize_initialized(value->Size(), 0);
    for (rapidjson::SizeType i = 0; i < value->Size(); ++i)
        out[i] = ConfigValueToInt32(ToJSONNode(&(*value)[i]));
    return true;
}

bool AssignNonZeroEntries(const dynamic_array<int32_t>& source, dynamic_array<int32_t>& destination)
{
    const size_t considered = source.size() < kMaxConsideredListEntries ? source.size() : kMaxConsideredListEntries;
    bool replaced = false;
    for (size_t i = 0; i < considered; ++i)
    {
        if (source[i] == 0)
            continue;
        if (!replaced)
        {
            destination.clear_dealloc();
            replaced = true;
        }
        destination.push_back(source[i]);
    }
    return replaced;
}
