#pragma once
// What the renderer library connects at start: the texture queries of property sheets and
// materials, the scene loads' wait for texture uploads, the script call of the colour gamut and
// the mesh and material of primitive game objects. One entry of the engine's wiring list; tests that need it call it themselves.
void InstallGraphicsWiring();
void RemoveGraphicsWiring();
