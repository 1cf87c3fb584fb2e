#pragma once
// Which engine component classes need other components on their game object, which cannot share
// a game object, and which may occur more than once on one. Filled from fixed lists on the first
// query (classes this program does not register are skipped) and kept until freed. Main thread only.
#include <cstddef>

struct RTTI;

// A sorted set of classes (by record address), read-only.
struct ComponentClassSet
{
    const RTTI* const* data = nullptr;
    size_t count = 0;

    const RTTI* const* begin() const { return data; }
    const RTTI* const* end() const { return data + count; }
    size_t size() const { return count; }
    bool Contains(const RTTI* type) const;
};

// The classes a component of `type` requires (exact classes; any derived component satisfies one).
ComponentClassSet GetRequiredClasses(const RTTI* type);
// A component of `type` cannot join a game object holding a component derived from one of these.
ComponentClassSet GetConflictingClasses(const RTTI* type);
// True only for exactly the listed classes, not for classes derived from them.
bool AllowsSeveralPerGameObject(const RTTI* type);
// Forgets the tables; the next query builds them again from the classes registered then.
void FreeComponentRelationTables();
