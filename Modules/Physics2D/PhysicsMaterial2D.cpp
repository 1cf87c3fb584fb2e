#include "Modules/Physics2D/PhysicsMaterial2D.h"

IMPLEMENT_OBJECT_CLASS(PhysicsMaterial2D, {.persistentTypeID = 62})
