#pragma once
// The forward loop's shadow step, before any object is drawn: each shadowed light's map is taken
// from the camera's shadow cache or rendered now and stored there; a directional light with
// cascaded maps stores its screen-space mask in the map's place.
struct CullResults;
class ForwardPrepareJob;

void PrepareForwardShadows(ForwardPrepareJob& job, CullResults& results);
