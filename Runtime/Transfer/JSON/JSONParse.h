#pragma once
// Parsing a JSON text into a document. The text is outside input (scripts, downloaded settings),
// so the parse never recurses on the text's nesting and refuses nesting deeper than
// kMaxJSONNestingDepth with a parse error: the document's own walks (destruction, printing,
// lookups) recurse, and a bounded depth keeps them inside the stack.
#include <cstddef>
#include <cstdint>

// Deeper than any engine or script data nests; a text that nests deeper fails with
// kJSONParseTerminated.
const int kMaxJSONNestingDepth = 1000;

// The parse error codes; the numbers are those of the error texts below.
enum JSONParseError : int32_t
{
    kJSONParseOK = 0,
    kJSONParseDocumentEmpty = 1,
    kJSONParseRootNotSingular = 2,
    kJSONParseNumberTooBig = 13,
    kJSONParseTerminated = 16,
};

struct JSONParseResult
{
    int32_t code = kJSONParseOK;
    // Byte offset into the text where parsing stopped.
    size_t offset = 0;

    bool IsError() const { return code != kJSONParseOK; }
};

// The English text of a parse error code ("The document is empty.", ...); "Unknown error." for a
// code that has none.
const char* GetJSONParseErrorText(int32_t code);
