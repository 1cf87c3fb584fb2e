#pragma once
// The script calls of "TovanEngine.Rendering.SplashScreen". Registered once the scripting
// runtime is loaded, before any managed code runs.
void RegisterSplashScreenBindings();
