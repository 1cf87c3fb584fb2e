#pragma once
// CRC-32 (IEEE 802.3, reflected polynomial 0xEDB88320) to detect damage in stored and
// transmitted data. CRC32End(CRC32Update(CRC32Begin(), "123456789", 9)) == 0xCBF43926.
#include <cstddef>
#include <cstdint>

inline uint32_t CRC32Begin() { return 0xFFFFFFFFu; }
uint32_t CRC32Update(uint32_t crc, const void* data, size_t length);
// The text up to its terminating zero: the same as CRC32Update over strlen(text) bytes, without a
// separate pass to find the end of a short text.
uint32_t CRC32UpdateText(uint32_t crc, const char* text);
inline uint32_t CRC32End(uint32_t crc) { return ~crc; }

inline uint32_t ComputeCRC32(const void* data, size_t length) { return CRC32End(CRC32Update(CRC32Begin(), data, length)); }
