#pragma once
// The internal calls of the AudioSettings script class: thin adapters over the AudioManager.
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"

extern const InternalCallEntry kAudioSettingsCalls[];
