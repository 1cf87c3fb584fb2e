#pragma once
// The forward loop's shadow step, before any object is drawn: each shadowed light's map is taken
// from the camera's shadow cache or rendered now and stored there; a directional light with
// cascaded maps stores its screen-space mask in the map's place.
#include "Runtime/Transfer/InstanceID.h"

class Camera;
struct CachedShadowRecord;
struct CullResults;
class ForwardPrepareJob;
class ShadowCache;

// A directional light's record holds its screen-space mask in place of its map: the tier uses
// cascaded maps and the camera does not render in stereo.
bool DirectionalShadowsUseMask(const Camera* camera);

void PrepareForwardShadows(ForwardPrepareJob& job, CullResults& results);

// Stores a freshly rendered record under the light. Without a cache, or when the light already
// has a record, the record's texture goes back to the temporary pool: nobody else would give it
// back.
void StoreShadowRecord(ShadowCache* cache, const CachedShadowRecord& record, InstanceID light);
