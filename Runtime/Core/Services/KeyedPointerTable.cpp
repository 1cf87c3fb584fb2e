/*
 * Scans the key array front to back, so the earliest duplicate wins.
 */
#include "Runtime/Core/Services/KeyedPointerTable.h"

void* FindPointerByIntKey(const KeyedPointerTable& table, int32_t key)
{
    for (int32_t i = 0; i < table.count; ++i)
        if (table.keys[i] == key)
            return table.pointers[i];
    return nullptr;
}
