#pragma once
// Values read from and written to addresses of any alignment. Stored layouts (vertex channels of an
// odd stride, index ranges at an odd byte, records packed in a blob) place values where a pointer
// of their type may not point; going through a copy is the defined way to touch them, and compiles
// to a plain load or store on this target.
#include <cstring>
#include <type_traits>

template<class T>
[[nodiscard]] inline T LoadUnaligned(const void* address)
{
    static_assert(std::is_trivially_copyable_v<T>, "only plain values can be copied out of bytes");
    T value;
    std::memcpy(&value, address, sizeof(T));
    return value;
}

template<class T>
inline void StoreUnaligned(void* address, const T& value)
{
    static_assert(std::is_trivially_copyable_v<T>, "only plain values can be copied into bytes");
    std::memcpy(address, &value, sizeof(T));
}
