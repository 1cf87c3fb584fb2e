#pragma once
// How the remote configuration's values become fields. Remote JSON is read leniently: numbers
// given as doubles or strings are accepted, a value of an unusable kind gives 0, false or an empty
// text, and an all-zero list never replaces the current one. Values are opaque JSON nodes (see
// RapidJSON.h); null stands for a missing member.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

struct JSONNode;

// The member of an object node, or null when the node is not an object or has no such member.
const JSONNode* FindConfigMember(const JSONNode* object, const char* name);

// true/false themselves; a string equal to "true" ignoring case; a non-zero number; else false.
bool ConfigValueToBool(const JSONNode* value);
// A string's text; "true"/"false"; integers in decimal; other numbers with six decimals; null,
// objects and arrays the empty text.
void ConfigValueToString(const JSONNode* value, core::string& out);
// Numbers that fit 32 bits as their 32-bit pattern; other numbers truncated toward zero through a
// saturating double conversion, low 32 bits kept; a string's leading decimal integer; else 0.
int32_t ConfigValueToInt32(const JSONNode* value);
// As ConfigValueToInt32, but numbers held as unsigned 32-bit keep their value.
uint32_t ConfigValueToUInt32(const JSONNode* value);

// Reads a named member of an object node; a missing member leaves out unchanged. True when found.
bool ReadUInt32Member(const JSONNode* object, const char* name, uint32_t& out);
// null empties the list; any other non-array logs "Unexpected node type." and leaves the list;
// an array gives one converted entry per element. False when the node was of the wrong kind.
bool ReadInt32ArrayNode(const JSONNode* node, dynamic_array<int32_t>& out);
// The non-zero entries among the first 20 of the source replace the destination; when there is
// none the destination keeps its contents. True when it was replaced.
bool AssignNonZeroEntries(const dynamic_array<int32_t>& source, dynamic_array<int32_t>& destination);
