#pragma once
// The colour gamut of the display output, as scripts read it.
#include <cstdint>

// This player always presents sRGB, gamut 0, whatever the scene or quality level.
int32_t GetActiveColorGamut();

