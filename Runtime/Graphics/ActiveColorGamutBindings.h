#pragma once
// The script call "TovanEngine.Graphics::get_activeColorGamut". Registered once the scripting
// runtime is loaded, before any managed code runs.
void RegisterActiveColorGamutBindings();
