#pragma once
// The splash screen's renderer as the player draws it: the built-in engine logo sprite, sprites
// and textures resolved from the loaded objects, and quads through the GUI texture shader on the
// graphics device.

void InstallPlayerSplashScreenWiring();
void RemovePlayerSplashScreenWiring();
