#pragma once
// Vectors of floats (Vector2f, Vector3f, Vector4f) in vertex channels. A stored layout packs its
// channels without gaps, so a value may sit at any byte (an odd stride, a channel after a
// one-byte colour): it is copied in and out, never referenced.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include "Runtime/Core/Utilities/UnalignedAccess.h"

namespace stridedview
{
template<class V, size_t... k>
V LoadComponents(const uint8_t* at, std::index_sequence<k...>)
{
    static_assert(sizeof(V) == sizeof...(k) * sizeof(float), "a vector of floats");
    return V(LoadUnaligned<float>(at + k * sizeof(float))...);
}

template<class V, size_t... k>
void StoreComponents(uint8_t* at, const V& value, std::index_sequence<k...>)
{
    (StoreUnaligned(at + k * sizeof(float), value[int(k)]), ...);
}
}

// Component by component: the compiler keeps each in a register, where one copy of the whole
// vector would go through the stack (and stall the next load of it).
template<class V>
V LoadFloatVector(const uint8_t* at)
{
    return stridedview::LoadComponents<V>(at, std::make_index_sequence<sizeof(V) / sizeof(float)>());
}

template<class V>
void StoreFloatVector(uint8_t* at, const V& value)
{
    stridedview::StoreComponents(at, value, std::make_index_sequence<sizeof(V) / sizeof(float)>());
}

// A channel as its first element and the byte stride between elements.
template<class T>
struct StridedView
{
    using Value = std::remove_const_t<T>;
    using Bytes = std::conditional_t<std::is_const_v<T>, const uint8_t*, uint8_t*>;

    Bytes first;
    uint32_t stride;

    Value Get(size_t i) const { return LoadFloatVector<Value>(first + i * stride); }
    void Set(size_t i, const Value& value) const
        requires(!std::is_const_v<T>)
    {
        StoreFloatVector(first + i * stride, value);
    }
    // A writable view serves where a read-only one is asked for.
    operator StridedView<const Value>() const
        requires(!std::is_const_v<T>)
    {
        return {first, stride};
    }
};

// A view of a plain array of values.
template<class T>
StridedView<T> PackedStridedView(T* values)
{
    return {reinterpret_cast<typename StridedView<T>::Bytes>(values), uint32_t(sizeof(T))};
}
