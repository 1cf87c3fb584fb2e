#pragma once
// Base64 with the standard alphabet ("+", "/", "=" padding), optional line wrapping on output
// and a forgiving reader that skips every byte outside the alphabet.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

// Replaces out (keeping its memory label). With lineLength > 0 a line holds lineLength / 4
// groups of four characters (at least one); every line, the last one included, ends with
// separator. A lineLength of 0 or less never wraps, and no separator is written then unless
// the output is non-empty: it still ends with separator.
void Base64Encode(const void* data, size_t size, core::string& out, int32_t lineLength = 0, const core::string& separator = core::string());

// Writes at most capacity bytes and returns how many were written. A group ends after four
// values, at "=" or at the end of the text. A group of two or three values gives its one or two
// bytes and ends decoding, even when more text follows; a group of fewer than two values gives
// nothing and decoding goes on, so "QUJD=QUJD" gives six bytes (a padding "=" right after a
// full group is such an empty group).
size_t Base64Decode(const char* text, size_t length, void* out, size_t capacity);
size_t Base64Decode(const core::string& text, void* out, size_t capacity);
