#pragma once
// Gives the texture code below the camera library the blits it draws with (texture conversion,
// custom render textures); installed and removed with the camera library's wiring.
void InstallTextureBlits();
void RemoveTextureBlits();
