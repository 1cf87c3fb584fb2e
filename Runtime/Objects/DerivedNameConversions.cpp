/*
 * Spreads one field rename over a class family: the type registry yields the types and each type's
 * name goes to the name-conversion registry. The named class and its descendants must be in the
 * type registry before the call.
 */
#include "Runtime/Objects/DerivedNameConversions.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Transfer/NameConversionRegistry.h"

void RegisterAllowNameConversionInDerivedTypes(const char* className, const char* oldName, const char* newName)
{
    const RTTI* base = FindTypeByName(className);
    if (base == nullptr)
    {
        AssertFormatMsg(false, "Cannot register a field rename for the unknown class '%s'", className);
        return;
    }
    dynamic_array<const RTTI*, 16> types(kMemTempAlloc);
    TypeManager::Get()->FindAllDerivedTypes(base, types, true);
    for (const RTTI* type : types)
        RegisterAllowNameConversion(type->className, oldName, newName);
}

