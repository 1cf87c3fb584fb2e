#include "Runtime/Transfer/NameConversionRegistry.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <cstring>

// One flat array of (type, new name, old name) in text order: the old names of one pair are
// contiguous, so a lookup is one binary search and the set is a range of the array.
typedef dynamic_array<NameConversion> NameConversionTable;
static NameConversionTable* s_NameConversions = nullptr;

static void CreateNameConversions(void*)
{
    if (s_NameConversions == nullptr)
        s_NameConversions = TOVAN_NEW(NameConversionTable, kMemSerialization)(kMemSerialization);
}

static void DestroyNameConversions(void*)
{
    TOVAN_DELETE(s_NameConversions, kMemSerialization);
    s_NameConversions = nullptr;
}

static RegisterRuntimeInitializeAndCleanup s_NameConversionsRegistration(CreateNameConversions, DestroyNameConversions);

static int ComparePair(const NameConversion& entry, const char* typeName, const char* newName)
{
    int result = strcmp(entry.typeName, typeName);
    return result != 0 ? result : strcmp(entry.newName, newName);
}

static int CompareTriple(const NameConversion& a, const NameConversion& b)
{
    int result = ComparePair(a, b.typeName, b.newName);
    return result != 0 ? result : strcmp(a.oldName, b.oldName);
}

bool AllowedOldNames::Contains(const char* oldName) const
{
    for (size_t i = 0; i < count; ++i)
        if (entries[i].oldName == oldName || strcmp(entries[i].oldName, oldName) == 0)
            return true;
    return false;
}

void RegisterAllowNameConversion(const char* typeName, const char* oldName, const char* newName)
{
    CreateNameConversions(nullptr);
    NameConversion entry{typeName, newName, oldName};
    NameConversionTable& table = *s_NameConversions;
    size_t low = 0, high = table.size();
    while (low < high)
    {
        size_t middle = (low + high) / 2;
        if (CompareTriple(table[middle], entry) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < table.size() && CompareTriple(table[low], entry) == 0)
        return;
    table.insert(table.begin() + low, entry);
}

AllowedOldNames FindAllowedOldNames(const char* typeName, const char* newName)
{
    AllowedOldNames result;
    if (s_NameConversions == nullptr || typeName == nullptr)
        return result;
    const NameConversionTable& table = *s_NameConversions;
    size_t low = 0, high = table.size();
    while (low < high)
    {
        size_t middle = (low + high) / 2;
        if (ComparePair(table[middle], typeName, newName) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    size_t end = low;
    while (end < table.size() && ComparePair(table[end], typeName, newName) == 0)
        ++end;
    if (end > low)
    {
        result.entries = table.data() + low;
        result.count = end - low;
    }
    return result;
}
