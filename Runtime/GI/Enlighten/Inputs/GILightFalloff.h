#pragma once
// The realtime-GI light falloff table: the kit's 16 entries filled with the engine's own light
// attenuation at the kit's sample distances (entries 0 and 1 at the range are 0, entry 15 keeps
// the kit's 1.0), so that the solver attenuates light the way the renderer does. It is held in the
// lights' shared falloff record: lights without a falloff of their own reference it.
class SharedFalloffTable;

// The table, created on the first call and kept until ReleaseGILightFalloffTable; the same object
// every time. No reference is added for the caller.
SharedFalloffTable& GetLightFalloffTable();
// Drops the GI runtime's reference; lights still holding the table keep it alive.
void ReleaseGILightFalloffTable();
// The realtime GI interface's form: the table with one reference added for the caller.
SharedFalloffTable* AcquireLightFalloffTable();
