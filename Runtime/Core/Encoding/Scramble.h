#pragma once
// Keyed byte scrambling carried as hex text: byte i becomes ((i + key[i mod keyLength]) mod 256)
// XOR data[i]. This is obfuscation only; it protects no secret.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

// An empty key is refused with an error (false, output untouched): the key length divides.
[[nodiscard]] bool ScrambleBytes(const void* key, size_t keyLength, const void* data, size_t length, void* out);
// out receives two lower-case hex characters per data byte and keeps its own memory label.
[[nodiscard]] bool ScrambleToHex(const core::string& key, const core::string& data, core::string& out);
// Reverses ScrambleToHex with the same key; a final odd hex character is ignored.
[[nodiscard]] bool UnscrambleFromHex(const core::string& key, const core::string& hex, core::string& out);
