#pragma once
// Internal: prints a document value as JSON text.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Transfer/JSON/RapidJSON.h"

// Replaces `text` (which keeps its memory label) with the JSON of `value`: compact (no white space
// at all) or pretty (four spaces per level, one member or element per line). NaN and the
// infinities print as the bare words NaN, Infinity and -Infinity; doubles in the shortest form
// that reads back to the same double; no line break at the end.
void PrintJSONValue(const JSONValue& value, core::string& text, bool pretty);
