/*
 * Keeps one process-wide sorted table of field renames and answers which old names a field may be
 * stored under. The initialize callback or a registration creates the table, whichever runs first,
 * and cleanup destroys it. Lookups return a pointer into the table's own array, so use a result
 * before registering more names.
 */
#include "Runtime/Transfer/NameConversionRegistry.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Transfer/TextKeyedTable.h"
#include <cstring>

// Ordered by (type, new name, old name): the old names of one pair are contiguous, so a lookup is
// one binary search and the set is a range of the array.
typedef TextKeyedTable<NameConversion> NameConversionTable;
static NameConversionTable* s_NameConversions = nullptr;

static void CreateNameConversions(void*)
{
    // Registrations may already have made and filled the table when the callback runs; a second
    // one would lose them.
    if (s_NameConversions == nullptr)
        s_NameConversions = TOVAN_NEW(NameConversionTable, kMemSerialization)();
}

static void DestroyNameConversions(void*)
{
    TOVAN_DELETE(s_NameConversions, kMemSerialization);
    s_NameConversions = nullptr;
}

static RegisterRuntimeInitializeAndCleanup s_NameConversionsRegistration(CreateNameConversions, DestroyNameConversions);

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
    // The initializer follows the struct's order, new name before old, unlike the parameters.
    s_NameConversions->FindOrInsert(NameConversion{typeName, newName, oldName});
}

AllowedOldNames FindAllowedOldNames(const char* typeName, const char* newName)
{
    AllowedOldNames result;
    if (s_NameConversions == nullptr || typeName == nullptr)
        return result;
    const char* keys[] = {typeName, newName};
    size_t first = 0, end = 0;
    // Comparing only two of the three keys makes the range cover every old name of the pair.
    s_NameConversions->EqualRange(keys, 2, first, end);
    if (end > first)
    {
        result.entries = s_NameConversions->data() + first;
        result.count = end - first;
    }
    return result;
}
