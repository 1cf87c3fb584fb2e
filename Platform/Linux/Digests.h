#pragma once
// Message digests of byte buffers (OpenSSL's, its library opened at the first digest). Reentrant.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

// Exactly 40 lowercase hexadecimal digits.
core::string ComputeSHA1HexDigest(const void* bytes, size_t length);
// Always true.
bool ComputeMD5(const void* bytes, size_t length, uint8_t (&out)[16]);
bool ComputeSHA1(const void* bytes, size_t length, uint8_t (&out)[20]);
