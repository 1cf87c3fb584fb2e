#include "Runtime/Graphics/ActiveColorGamut.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"

namespace
{
const int32_t kColorGamutSRGB = 0;

const InternalCallEntry kActiveColorGamutCalls[] = {
    {"TovanEngine.Graphics::get_activeColorGamut", reinterpret_cast<const void*>(GetActiveColorGamut)},
    {nullptr, nullptr},
};
} // namespace

int32_t GetActiveColorGamut()
{
    // No output of this player can switch to a wider gamut, so there is nothing to recompute.
    return kColorGamutSRGB;
}

void RegisterActiveColorGamutBindings()
{
    RegisterInternalCallBlock(kActiveColorGamutCalls);
}
