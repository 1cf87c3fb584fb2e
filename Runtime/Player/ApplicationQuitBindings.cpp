// Application.Quit and Application.CancelQuit for scripts: they set and clear the input
// manager's quit flags, which the main loop reads after each frame. The calls join the
// scripting runtime's table once its core calls are registered, since the input manager sits
// above the scripting bridge.
#include "Runtime/Player/ApplicationQuitBindings.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Player/ApplicationBindings.h"
#include "Runtime/Player/SplashScreenBindings.h"

namespace
{
void Application_Quit()
{
    if (InputManager* input = GetInputManager())
        input->RequestQuit();
}

void Application_CancelQuit()
{
    if (InputManager* input = GetInputManager())
        input->CancelQuit();
}

const InternalCallEntry kApplicationQuitCalls[] = {
    { "TovanEngine.Application::Quit", reinterpret_cast<const void*>(Application_Quit) },
    { "TovanEngine.Application::CancelQuit", reinterpret_cast<const void*>(Application_CancelQuit) },
    { nullptr, nullptr },
};

}

void RegisterApplicationQuitBindings()
{
    RegisterInternalCallBlock(kApplicationQuitCalls);
}

namespace
{
void RegisterPlayerBindingBlocks()
{
    RegisterApplicationQuitBindings();
    RegisterPlayerApplicationBindings();
    RegisterSplashScreenBindings();
}
}

void InstallPlayerBindingBlocks() { AddBindingBlockRegistration(&RegisterPlayerBindingBlocks); }
void RemovePlayerBindingBlocks() { RemoveBindingBlockRegistration(&RegisterPlayerBindingBlocks); }
