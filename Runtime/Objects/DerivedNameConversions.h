#pragma once
// Field renames registered for a whole class family: the transfer layer's name-conversion
// registry knows type names only, the family comes from the type registry.

// Registers the rename for every non-abstract class derived from the named class (itself
// included when it is not abstract). An unknown class name is a programming error (asserted).
void RegisterAllowNameConversionInDerivedTypes(const char* className, const char* oldName, const char* newName);
