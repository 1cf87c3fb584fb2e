#pragma once
// Reverses the byte order of a value of 2, 4 or 8 bytes (integers, floats, enums: any trivially
// copyable type of that size); one-byte values stay as they are. For data written in the other
// byte order.
#include <cstdint>
#include <cstring>
#include <type_traits>

// The one place the compiler's byte-reversal instructions are named: every reader and writer of
// data in the other byte order goes through these.
constexpr uint16_t ByteSwap16(uint16_t v) { return __builtin_bswap16(v); }
constexpr uint32_t ByteSwap32(uint32_t v) { return __builtin_bswap32(v); }
constexpr uint64_t ByteSwap64(uint64_t v) { return __builtin_bswap64(v); }

template<class T>
inline void SwapEndianBytes(T& value)
{
    static_assert(std::is_trivially_copyable_v<T>, "bytes of a trivially copyable value only");
    if constexpr (sizeof(T) == 2)
    {
        uint16_t v; memcpy(&v, &value, 2); v = ByteSwap16(v); memcpy(&value, &v, 2);
    }
    else if constexpr (sizeof(T) == 4)
    {
        uint32_t v; memcpy(&v, &value, 4); v = ByteSwap32(v); memcpy(&value, &v, 4);
    }
    else if constexpr (sizeof(T) == 8)
    {
        uint64_t v; memcpy(&v, &value, 8); v = ByteSwap64(v); memcpy(&value, &v, 8);
    }
}

template<class T>
inline T EndianSwapped(T value)
{
    SwapEndianBytes(value);
    return value;
}
