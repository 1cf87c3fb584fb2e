#pragma once
// The realtime GI library's one wiring row: the Meta pass's property names, the kit allocator, the runtime manager and
// its publication, the output-format choice once the graphics device exists, the frame update
// in the rendering stage before skinning, the hooks scene loading calls, and the realtime GI
// interface that the scene, the lightmap settings, the camera library and material animation ask.
void InstallRealtimeGIWiring();
void RemoveRealtimeGIWiring();

// The rendering-stage player-loop slot of the GI frame update, before mesh skinning.
const int kRealtimeGIPlayerLoopSlot = 88;
