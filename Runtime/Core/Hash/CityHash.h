#pragma once
// CityHash64 of CityHash 1.1: fast 64-bit keys of small records. The value must equal the
// published function bit for bit, since it is compared with values stored by other builds.
#include <cstddef>
#include <cstdint>

// Any alignment; words are read little-endian.
uint64_t CityHash64(const void* data, size_t length);
