#pragma once
// The light culling of a camera's cull: gathers the candidate lights, sizes the result's light
// block and index map, adds the directional lights with the main light first, runs the
// additional-light callbacks and schedules the per-light culling and the job that builds the
// visible records (and hands shadow-casting local lights to the shadow code when the current
// quality level's "shadows" setting is not 0). The completion is the result's light-culling
// fence (stage fence 2). Main thread.
struct CullResults;
struct ScriptableCullingParameters;

// No lights and no additional-light callbacks: the result reports no lights and no main light,
// and no job is scheduled.
void ScheduleLightCulling(CullResults& cull, const ScriptableCullingParameters& parameters);
// Creates shadow-caster entries for the spot and point records that have shadows and schedules
// their caster culling; runs in the visible-lights job when local lights may cast.
void ScheduleLocalLightShadowCasters(CullResults& cull);
