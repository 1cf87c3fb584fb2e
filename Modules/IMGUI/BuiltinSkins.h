#pragma once
// The built-in skin slots. Slot 0 is the built-in skin "GameSkin/GameSkin.guiskin", found among
// the built-in resources on first use (and again when its object went away); slots 1 and 2 are
// never filled in the player.
#include <cstdint>

class Object;

// Null when the skin is missing.
Object* GetBuiltinSkin(int32_t slot);
Object* GetDefaultSkin();
