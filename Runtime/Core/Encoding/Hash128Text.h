#pragma once
// Hash128 as text: 32 lower-case hex characters in byte order, high nibble first. This is not
// the GUID text form (which writes each word least significant nibble first); never mix them.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Hash/Hash128.h"

core::string Hash128ToString(const Hash128& hash);
// The four little-endian 32-bit words that scripts see (word k holds bytes 4k .. 4k+3).
core::string Hash128WordsToString(uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3);

// Never fails: at most the first 32 characters are read, pairs from the start; an odd last
// character is ignored, a non-hex character counts as 0 and bytes not given stay 0.
Hash128 HexToHash128(const char* text, size_t length);
Hash128 StringToHash128(const core::string& text);
