/*
 * Registers the occlusion settings class under persistent type ID 29.
 */
#include "Runtime/Scene/SceneSettingsObjects.h"

IMPLEMENT_OBJECT_CLASS(OcclusionCullingSettings, {.persistentTypeID = 29})
