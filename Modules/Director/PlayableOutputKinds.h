#pragma once
// The managed struct that stands for each kind of graph output, so that scripts can ask for the
// outputs of one type and for an output's type.
#include <cstdint>
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

const int32_t kUnknownPlayableOutputKind = -1;
// The output kinds the director binds (GetOutputKind); script outputs are kPlayableOutputKindAny.
const int32_t kDirectorAnimationOutputKind = 0;
const int32_t kDirectorAudioOutputKind = 1;

// The kind whose managed struct the type is; kUnknownPlayableOutputKind for any other type.
int32_t PlayableOutputKindOfType(ScriptingSystemTypeObjectPtr type);
// The managed struct's type object; null for a kind without one or when its assembly is not loaded.
ScriptingSystemTypeObjectPtr PlayableOutputTypeOfKind(int32_t kind);
