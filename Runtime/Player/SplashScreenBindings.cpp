/*
 * Binds three managed splash calls to native functions and registers them as one block. Begin and
 * the finished query pass straight through, while the draw call also decides whether to clear.
 */
#include "Runtime/Player/SplashScreenBindings.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Player/SplashScreen.h"

namespace
{
void SplashScreen_Begin()
{
    BeginSplashScreen();
}

void SplashScreen_Draw()
{
    // The flag is worked out before the draw updates the state, so the frame on which the fade
    // starts is still cleared.
    DrawSplashScreen(!IsSplashScreenFadingOrFinished());
}

bool SplashScreen_get_isFinished()
{
    return IsSplashScreenFinished();
}

const InternalCallEntry kSplashScreenCalls[] = {
    {"TovanEngine.Rendering.SplashScreen::Begin", reinterpret_cast<const void*>(SplashScreen_Begin)},
    {"TovanEngine.Rendering.SplashScreen::Draw", reinterpret_cast<const void*>(SplashScreen_Draw)},
    {"TovanEngine.Rendering.SplashScreen::get_isFinished", reinterpret_cast<const void*>(SplashScreen_get_isFinished)},
    {nullptr, nullptr},
};
} // namespace

void RegisterSplashScreenBindings()
{
    RegisterInternalCallBlock(kSplashScreenCalls);
}
