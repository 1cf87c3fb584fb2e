#pragma once
// Internal: fills a document from a NUL-terminated text (see JSONParse.h for the rules).
#include "Runtime/Transfer/JSON/JSONParse.h"
#include "Runtime/Transfer/JSON/RapidJSON.h"

// Parses `text` into `document`: NaN, Inf and Infinity accepted, no comments, no trailing commas,
// only white space after the root. With `inPlace` the text is modified and the document's strings
// point into it, so it must outlive the document; otherwise every string is copied. On failure
// the document is left null.
JSONParseResult ParseJSONDocument(JSONDocument& document, char* text, bool inPlace);
