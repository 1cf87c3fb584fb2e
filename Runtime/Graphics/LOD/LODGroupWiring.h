#pragma once
// What the LOD groups connect at start: the global manager, the renderers' questions to their
// group, and the quality level's LOD limits. One entry of the engine's wiring list; tests call it.
void InstallLODGroupWiring();
void RemoveLODGroupWiring();
