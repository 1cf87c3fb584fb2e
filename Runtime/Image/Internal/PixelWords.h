#pragma once
// Little-endian loads and stores of pixel words at any alignment.
#include <cstdint>
#include "Runtime/Core/Utilities/UnalignedAccess.h"

inline uint16_t Load16(const uint8_t* p) { return LoadUnaligned<uint16_t>(p); }
inline void Store16(uint8_t* p, uint32_t v) { StoreUnaligned(p, uint16_t(v)); }
inline uint32_t Load32(const uint8_t* p) { return LoadUnaligned<uint32_t>(p); }
inline void Store32(uint8_t* p, uint32_t v) { StoreUnaligned(p, v); }
