#pragma once
// The window system over SDL2; the only code of the engine that includes SDL's headers.
class WindowSystem;

// A new SDL window system; the caller owns it.
WindowSystem* CreateSdlWindowSystem();
