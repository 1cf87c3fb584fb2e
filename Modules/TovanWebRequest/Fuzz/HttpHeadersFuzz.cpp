// libFuzzer target: received header text parsed into a store, and every stored pair offered to the
// checked setter. The parser may not read past the input; a pair the setter accepts has a name
// and a value that cannot break a request line (no CR or LF outside a folded line).
#include <cstring>
#include "Modules/TovanWebRequest/HttpHeaders.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

namespace
{
void WriteSeeds(const char* folder)
{
    using fuzzsupport::WriteSeed;
    WriteSeed(folder, "response", "HTTP/1.1 200 OK\r\nContent-Type:  text/html\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\n\r\n");
    WriteSeed(folder, "empty-value", "X-Empty:\r\nName : v  \r\n");
    WriteSeed(folder, "folded", "X: a\r\n b\r\nUser-Agent: a (b (c))\r\nFrom: \"x (y\"\r\n");
    WriteSeed(folder, "no-colon", "status line\nline without colon\r\r\n:\n");
    WriteSeed(folder, "reserved", "host: h\r\nSec-Foo: 1\r\nproxy-x: 1\r\n");
}

bool HasBareLineBreak(const char* text)
{
    for (const char* c = text; *c != '\0'; ++c)
    {
        if (*c == '\n' && (c == text || c[-1] != '\r'))
            return true;
        if (*c == '\r' && (c[1] != '\n' || (c[2] != ' ' && c[2] != '\t')))
            return true;
    }
    return false;
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HttpHeaders received;
    FUZZ_CHECK(received.ParseBlock(reinterpret_cast<const char*>(data), size) == 0);
    HttpHeaders checked;
    for (size_t i = 0; i < received.Count(); ++i)
    {
        const HttpHeaders::Pair& pair = received.At(i);
        if (checked.SetChecked(pair.name.c_str(), pair.value.c_str(), false) != 0)
            continue;
        FUZZ_CHECK(strpbrk(pair.name.c_str(), "\r\n :") == nullptr);
        FUZZ_CHECK(!HasBareLineBreak(pair.value.c_str()));
        FUZZ_CHECK(!IsReservedHeaderName(pair.name.c_str()));
    }
    // The whole input as one value: accepted only without a bare line break.
    std::string text(reinterpret_cast<const char*>(data), size);
    if (IsValidHeaderValue(text.c_str(), true))
        FUZZ_CHECK(!HasBareLineBreak(text.c_str()));
    return 0;
}
