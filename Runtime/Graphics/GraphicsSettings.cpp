#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Objects/Object.h"

IMPLEMENT_OBJECT_CLASS(GraphicsSettings, {.persistentTypeID = 30})
