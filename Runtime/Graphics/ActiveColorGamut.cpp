#include "Runtime/Graphics/ActiveColorGamut.h"

namespace
{
const int32_t kColorGamutSRGB = 0;
} // namespace

int32_t GetActiveColorGamut()
{
    // No output of this player can switch to a wider gamut, so there is nothing to recompute.
    return kColorGamutSRGB;
}
