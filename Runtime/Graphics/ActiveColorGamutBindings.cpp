/*
 * Ties a managed method name to its native function in a table closed by a null pair, and hands
 * that table to the registrar.
 */
#include "Runtime/Graphics/ActiveColorGamutBindings.h"
#include "Runtime/Graphics/ActiveColorGamut.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"

namespace
{
const InternalCallEntry kActiveColorGamutCalls[] = {
    {"TovanEngine.Graphics::get_activeColorGamut", reinterpret_cast<const void*>(GetActiveColorGamut)},
    {nullptr, nullptr},
};
} // namespace

void RegisterActiveColorGamutBindings()
{
    RegisterInternalCallBlock(kActiveColorGamutCalls);
}
