#include "Runtime/Objects/EditorExtension.h"

IMPLEMENT_ABSTRACT_OBJECT_CLASS(EditorExtension, 18)
