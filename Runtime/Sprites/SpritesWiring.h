#pragma once
// The Sprites library's row of the engine wiring: what it provides to the layers below.

// Registers the sprite vertex formats with the vertex format registry (before the graphics
// start), refreshes sprites after texture reloads, and gives 2D polygons the sprites' physics
// shapes and traced outlines, and rect transforms the layout of the sprite drawn beside them;
// creates the sorting group registry and gives renderers, culling and the render loops its groups.
void InstallSpritesWiring();
void RemoveSpritesWiring();
