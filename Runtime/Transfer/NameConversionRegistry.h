#pragma once
// Renamed fields stay readable: a class registers each old name of a field once, and the safe
// binary read accepts a stored field under that old name when it looks up the new one. Lookups
// are by (type name, new field name); the type name is the class's name for its own fields and
// the record's type name for a record's fields.
#include <cstddef>

struct NameConversion
{
    const char* typeName;
    const char* newName;
    const char* oldName;

    // Ordered by (type name, new name, old name).
    static constexpr size_t kKeyCount = 3;
    const char* Key(size_t i) const { return i == 0 ? typeName : i == 1 ? newName : oldName; }
};

// The old names registered for one (type name, new name) pair, in text order; empty when none.
struct AllowedOldNames
{
    const NameConversion* entries = nullptr;
    size_t count = 0;

    bool empty() const { return count == 0; }
    bool Contains(const char* oldName) const;
};

// The texts are kept, so they must outlive the registry (literals). Registering a triple twice
// keeps one entry.
void RegisterAllowNameConversion(const char* typeName, const char* oldName, const char* newName);
// RegisterAllowNameConversionInDerivedTypes (Runtime/Objects/DerivedNameConversions.h) does the
// same for every class derived from a named one.
AllowedOldNames FindAllowedOldNames(const char* typeName, const char* newName);
