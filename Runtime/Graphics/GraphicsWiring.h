#pragma once
// What the renderer library connects at start: the texture queries of property sheets and
// materials, the scene loads' wait for texture uploads and the script call of the colour gamut. One entry of the engine's wiring list; tests that need it call it themselves.
void InstallGraphicsWiring();
void RemoveGraphicsWiring();
