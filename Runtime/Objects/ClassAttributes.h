#pragma once
// Class attributes: facts a class states in its registration that code elsewhere asks about by
// record, not by class. Each attribute is a small type with a record of its own; a class lists
// the attributes it carries in its registration:
//   IMPLEMENT_OBJECT_CLASS_WITH_ATTRIBUTES(PreloadData, (UnloadIgnoresReferencesAttribute), {.persistentTypeID = 150})
#include "Runtime/Objects/RTTI.h"

#define TOVAN_DECLARE_CLASS_ATTRIBUTE(Name)                                                    \
    struct Name                                                                                \
    {                                                                                          \
        static constexpr RTTI ms_AttributeType = {.className = #Name, .isNonObjectType = true}; \
    };

// The unused-asset collection marks objects of such a class but never follows their
// references: textures, meshes, scripts, the registries. Not inherited by subclasses.
TOVAN_DECLARE_CLASS_ATTRIBUTE(UnloadIgnoresReferencesAttribute)

template<class Attribute>
bool HasTypeAttribute(const RTTI* type)
{
    return FindTypeAttribute(type, &Attribute::ms_AttributeType) != nullptr;
}
