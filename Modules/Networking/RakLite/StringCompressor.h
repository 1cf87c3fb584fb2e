#pragma once
// Texts on the wire: a compressed 32-bit count of code bits, then the text's bytes as a Huffman
// code. The code is built once from this kit's own table of byte frequencies (English text
// weighted), so both peers of this engine agree; every byte value has a code.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

namespace raklite
{
class BitStream;

// Writes the text's first bytes: all of them when fewer than characterLimit, otherwise the first
// characterLimit - 1. A null text is sent as a bit count of 0.
void EncodeString(const char* text, uint32_t length, uint32_t characterLimit, BitStream& stream);
// Reads one text, keeping at most characterLimit - 1 bytes of it. Fails, with the stream's read
// position where it was, when the bit count cannot be read or exceeds the bits left.
[[nodiscard]] bool DecodeString(BitStream& stream, uint32_t characterLimit, core::string& text);
// The same, appending the text's bytes to the array (nothing is appended when it fails); length
// gets their count.
[[nodiscard]] bool DecodeStringAppend(BitStream& stream, uint32_t characterLimit, dynamic_array<char>& bytes, uint32_t& length);
// The same over the first bitsUsed bits of a stream's bytes, for readers that hold the read
// position themselves: position moves past the text, or stays where it was when it fails.
[[nodiscard]] bool DecodeStringAppendAt(const uint8_t* data, uint32_t bitsUsed, uint32_t& position, uint32_t characterLimit,
                                        dynamic_array<char>& bytes, uint32_t& length);
} // namespace raklite
