// libFuzzer target: #ifdef block extraction over program text from stored shader data. The first
// byte picks the stage name, the rest is the text. Whatever the directives, extraction ends, the
// result and the rest together are never longer than the text, a text without the opening
// directive comes back whole, and leaving out the rest changes nothing in the result.
#include "Runtime/GfxDevice/Interface/IfdefBlocks.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

namespace
{
const char* const kStageNames[] = {"VERTEX", "FRAGMENT", "GEOMETRY", "HULL", "DOMAIN"};

void WriteSeeds(const char* folder)
{
    using fuzzsupport::WriteSeed;
    WriteSeed(folder, "two-stages", std::string("\0#version 150\n#ifdef VERTEX\nvoid main(){}\n#endif\n#ifdef FRAGMENT\nout vec4 c;\n#endif\n", 77));
    WriteSeed(folder, "nested", std::string("\0X\n#ifdef VERTEX\n#if A\n#ifndef B\n#endif\n#endif\nC\n#endif\nD", 55));
    // Once gave the text between two blocks a negative length.
    WriteSeed(folder, "endif-then-ifdef", std::string("\0#ifdef VERTEX\nA\n#endif#ifdef VERTEX\nB\n#endif", 44));
    WriteSeed(folder, "unmatched", std::string("\1#ifdef FRAGMENT\n#if\n#endif", 27));
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const core::string name(kStageNames[data[0] % 5]);
    const core::string source(reinterpret_cast<const char*>(data + 1), size - 1);
    core::string result, rest;
    ExtractIfdefBlocks(result, name, source, &rest);
    FUZZ_CHECK(result.size() + rest.size() <= source.size());

    core::string opening("#ifdef ");
    opening.append(name);
    if (source.find(opening) == core::string::npos)
        FUZZ_CHECK(result.empty() && rest.size() == source.size() && memcmp(rest.data(), source.data(), source.size()) == 0);

    core::string withoutRest;
    ExtractIfdefBlocks(withoutRest, name, source, nullptr);
    FUZZ_CHECK(withoutRest.size() == result.size() && memcmp(withoutRest.data(), result.data(), result.size()) == 0);
    return 0;
}
