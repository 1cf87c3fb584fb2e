#pragma once
// Shared steps of the fuzz targets that read animation constants.
#include <cstring>
#include <string>
#include "Runtime/Testing/Animation/BlobTransferHelpers.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

// The rest of the input, as the readers take it.
inline dynamic_array<uint8_t> RemainingBytes(fuzzsupport::FuzzInput& input)
{
    std::string rest = input.Rest();
    dynamic_array<uint8_t> bytes;
    bytes.resize_uninitialized(rest.size());
    if (!rest.empty())
        memcpy(bytes.data(), rest.data(), rest.size());
    return bytes;
}

// What was read writes a stream that reads back to the same bytes.
template<class T>
void CheckRewritesAlike(T& record, AnimationAllocator& allocator, bool swap)
{
    dynamic_array<uint8_t> written = Write(record, allocator, swap);
    T again;
    FUZZ_CHECK(Read(written, again, allocator, swap));
    dynamic_array<uint8_t> rewritten = Write(again, allocator, swap);
    FUZZ_CHECK(rewritten.size() == written.size() && memcmp(rewritten.data(), written.data(), written.size()) == 0);
}
