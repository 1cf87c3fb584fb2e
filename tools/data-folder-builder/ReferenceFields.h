#pragma once
// Sets an object's reference fields by their names, as its type tree calls them, so that a
// description of what to write does not depend on the order in which a class visits its fields.
#include "Runtime/Transfer/InstanceID.h"

class Object;

namespace databuilder
{
// Whether the object has a reference field of that name ("m_Next", or a dotted path into a nested
// field) that SetReferenceField can set.
bool HasReferenceField(Object& object, const char* field);

// Points the named reference field at the object of the id (none clears it). False, with an error
// logged, when the object has no such field, or when a list of references comes before it: the
// tree does not tell how many entries such a list holds, so the field could not be told apart.
[[nodiscard]] bool SetReferenceField(Object& object, const char* field, InstanceID target);
}
