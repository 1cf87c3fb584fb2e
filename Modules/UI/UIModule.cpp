// The UI module's registration. Its three classes come with their own records; the canvas class's
// initialiser makes the canvas manager. The module's internal calls and its start-up and shut-down
// work join the three callbacks below as the canvas's drawing and script side is built.
#include "Runtime/Core/Modules/EngineModules.h"

namespace
{
void UIRegisterInternalCalls() {}
void UIStartUp() {}
void UIShutdown() {}
} // namespace

DEFINE_ENGINE_MODULE(UI, UIRegisterInternalCalls, UIStartUp, UIShutdown)
