#include "Modules/SpriteMask/SpriteMaskBindings.h"

void RegisterSpriteMaskBindings() {}
