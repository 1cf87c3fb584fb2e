#pragma once
// The header store of requests and responses: pairs in insertion order, names unique ignoring
// ASCII case (a second Set with a name that differs only in case changes the first pair, whose
// name stays as first stored). SetChecked is the gate for every header a script or an engine
// client sets: it refuses names and values that could break the request line (CR or LF outside
// a folded line, separators in names) and the headers the transfer itself owns.
// Threads: no lock; a request's store is written before sending and read by the transfer after,
// a response's store is written by the transfer and read after it completed.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

class HttpHeaders
{
public:
    struct Pair
    {
        core::string name;
        core::string value;
    };

    HttpHeaders();

    // The value stored under name (ASCII case ignored), or null.
    const core::string* Find(const char* name) const;
    // Appends a pair, or for a known name replaces its value (replace) or appends "," and the
    // value (no space after the comma). Always 0.
    int32_t Set(const char* name, const char* value, bool replace);
    // 0, or the refusal: 32 (name), 33 (value), 34 (a name the transfer owns). A refused header
    // leaves the store unchanged.
    int32_t SetChecked(const char* name, const char* value, bool replace);
    // Stores the "Name: value" lines of received header text (status lines and lines without a
    // colon are skipped; repeated names accumulate). Unchecked: these are the peer's headers.
    int32_t ParseBlock(const char* text, size_t length);
    int32_t ParseBlock(const char* text);
    // "Name: value\r\n" for every pair in order.
    core::string ToText() const;

    size_t Count() const { return m_Pairs.size(); }
    const Pair& At(size_t index) const { return m_Pairs[index]; }
    void Clear() { m_Pairs.clear(); }

private:
    Pair* FindPair(const char* name, size_t length);
    dynamic_array<Pair> m_Pairs;
};

bool IsValidHeaderName(const char* name);
bool HeaderValueAllowsComments(const char* name);
bool IsValidHeaderValue(const char* value, bool commentsAllowed);
// Whether a script may not set this header: the names the transfer owns and the "sec-" and
// "proxy-" families, all compared ignoring ASCII case (the transfer library lets a user header of
// any case replace its own, so a case-sensitive test would let "host" or "content-length" through).
bool IsReservedHeaderName(const char* name);
