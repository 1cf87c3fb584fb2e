/*
 * Registers AudioBehaviour as an abstract class with persistent type ID 180.
 */
#include "Modules/Audio/AudioBehaviour.h"

IMPLEMENT_OBJECT_CLASS(AudioBehaviour, {.persistentTypeID = 180, .isAbstract = true})
