#pragma once
// Parallel arrays of int keys and pointers, searched from the front.
#include <cstdint>

struct KeyedPointerTable
{
    int32_t count;
    const int32_t* keys;
    void* const* pointers;
};

// The pointer of the first entry whose key equals key, or null.
void* FindPointerByIntKey(const KeyedPointerTable& table, int32_t key);
