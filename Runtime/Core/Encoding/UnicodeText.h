#pragma once
// Whole-text conversions between UTF-8 engine text and UTF-16 or UTF-32 units, over the steps of
// UnicodeConversion.h. Each answers true on success. Ill-formed source text answers false with a
// count or size of 0; a source cut inside its last sequence converts everything before that
// sequence and still answers true. Output buffers are the caller's, sized as stated.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

// target holds at least `length` units (one per source byte is always enough).
[[nodiscard]] bool UTF8ToUTF16(const char* source, size_t length, uint16_t* target, size_t& outCount);
// target holds at least 4 * count bytes.
[[nodiscard]] bool UTF16ToUTF8(const uint16_t* source, size_t count, char* target, size_t& outLength);
// target holds at least `length` units.
[[nodiscard]] bool UTF8ToUTF32(const char* source, size_t length, uint32_t* target, size_t& outCount);
// target holds at least 4 * count bytes.
[[nodiscard]] bool UTF32ToUTF8(const uint32_t* source, size_t count, char* target, size_t& outLength);

// The containers below keep their memory labels and end up exactly as long as the converted text
// (empty on failure).
[[nodiscard]] bool UTF16ToUTF8String(const uint16_t* source, size_t count, core::string& out);
[[nodiscard]] bool UTF32ArrayToUTF8String(const dynamic_array<uint32_t>& source, core::string& out);
[[nodiscard]] bool UTF8ToUTF32Array(const core::string& source, dynamic_array<uint32_t>& out);
[[nodiscard]] bool UTF8ToUTF16Array(const char* source, size_t length, dynamic_array<uint16_t>& out);
[[nodiscard]] bool UTF8ToUTF16Array(const core::string& source, dynamic_array<uint16_t>& out);
