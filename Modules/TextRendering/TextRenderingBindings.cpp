// The text module's script internal calls. The text classes' calls join this table with the
// text mesh generator; the managed Font so far only receives its texture-rebuilt callback.
#include "Modules/TextRendering/TextRenderingModule.h"

#include "Runtime/Mono/Bindings/InternalCallRegistration.h"

namespace
{
const InternalCallEntry kTextRenderingCalls[] = {
    {nullptr, nullptr},
};
} // namespace

void RegisterTextRenderingBindings()
{
    RegisterInternalCallBlock(kTextRenderingCalls);
}
