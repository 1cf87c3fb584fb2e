#include "Runtime/Scene/SceneSettingsObjects.h"

IMPLEMENT_OBJECT_CLASS(OcclusionCullingSettings, {.persistentTypeID = 29})
IMPLEMENT_OBJECT_CLASS(NavMeshSettings, {.persistentTypeID = 196})
