#pragma once
// The one way engine code includes RapidJSON; only .cpp files include it. RapidJSON's assertions
// become the engine's (logged, never an abort), and its documents live on the engine allocator.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Transfer/JSON/JSONAllocator.h"

#define RAPIDJSON_ASSERT(condition) DebugAssert(condition)
#define RAPIDJSON_HAS_STDSTRING 0
// Writers print NaN and the infinities as bare words. A default rather than a writer argument:
// the pretty writer ignores its flags argument for its base.
#define RAPIDJSON_WRITE_DEFAULT_FLAGS kWriteNanAndInfFlag

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/writer.h>

typedef rapidjson::GenericValue<rapidjson::UTF8<>, JSONAllocator> JSONValue;
typedef rapidjson::GenericDocument<rapidjson::UTF8<>, JSONAllocator, JSONAllocator> JSONDocument;

// Nodes cross the light transfer headers as opaque handles; these turn them back into values.
struct JSONNode;
inline JSONValue* ToJSONValue(JSONNode* node) { return reinterpret_cast<JSONValue*>(node); }
inline const JSONValue* ToJSONValue(const JSONNode* node) { return reinterpret_cast<const JSONValue*>(node); }
inline JSONNode* ToJSONNode(JSONValue* value) { return reinterpret_cast<JSONNode*>(value); }
inline const JSONNode* ToJSONNode(const JSONValue* value) { return reinterpret_cast<const JSONNode*>(value); }
