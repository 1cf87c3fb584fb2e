#pragma once
// The Sprites library's row of the engine wiring: what it provides to the layers below.

// Registers the sprite vertex formats with the vertex format registry, before the graphics start.
void InstallSpritesWiring();
