#pragma once
// The compact SPIR-V stream the Vulkan programs of the shader data store their stages in. Layout
// (little-endian): six 32-bit words, the magic 0x534D4F4C, the stream version (0x00010000 or
// 0x00010100, read alike), the SPIR-V version, generator and id bound, and the size in bytes of
// the SPIR-V it decodes to; then, as varints (seven bits a byte, low bits first, the top bit set
// on every byte but the last), the SPIR-V schema word and, per instruction, its opcode mapped
// through a swap table that gives the commonest opcodes one-byte codes, its word count and its
// operand words. Decoding gives back the SPIR-V module word for word.
//
// The decoder reads outside bytes: every read is bounded by the stream, every write by the
// capacity, and the words written must fill the announced size exactly.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

const uint32_t kSmolvMagic = 0x534D4F4C;
const uint32_t kSmolvVersion = 0x00010100;
const uint32_t kSmolvVersionFirst = 0x00010000;
const uint32_t kSpirvMagic = 0x07230203;

// The SPIR-V size in bytes: the word at offset 20 when the stream holds at least 24 bytes and
// starts with the magic and a known version; 0 otherwise.
uint32_t SmolvDecodedSize(const void* stream, size_t size);

// Decodes into words (capacity in bytes). False, having written nothing, when the stream is not
// this format or the capacity is below the decoded size; false when the stream is malformed
// (words written up to the fault may then be garbage).
bool SmolvDecode(const void* stream, size_t size, uint32_t* words, size_t capacity);

// Appends the encoding of a SPIR-V module to out. False (out unchanged) for bytes that are not a
// well-formed SPIR-V module: a size not a multiple of 4, no magic, or an instruction whose word
// count is 0 or runs past the end.
bool SmolvEncode(const uint32_t* words, size_t size, dynamic_array<uint8_t>& out);
