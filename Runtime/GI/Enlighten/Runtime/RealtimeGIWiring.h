#pragma once
// The realtime GI runtime's start-up and shut-down: the kit allocator, the runtime manager and
// its publication, the output-format choice once the graphics device exists, the frame update
// in the rendering stage before skinning, and the hooks scene loading, the environment and the
// lightmap settings call.
void InstallRealtimeGIWiring();
void RemoveRealtimeGIWiring();

// The rendering-stage player-loop slot of the GI frame update, before mesh skinning.
const int kRealtimeGIPlayerLoopSlot = 88;
