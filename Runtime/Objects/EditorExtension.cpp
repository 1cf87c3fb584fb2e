/*
 * Registers the abstract class EditorExtension with the object type system.
 */
#include "Runtime/Objects/EditorExtension.h"

IMPLEMENT_OBJECT_CLASS(EditorExtension, {.persistentTypeID = 18, .isAbstract = true})
