#pragma once
// The GI debug view's one process-wide object, made and destroyed by realtime GI's start-up row,
// and its script calls.
class GIDebugVisualisation;

bool HasGIDebugVisualisation();
GIDebugVisualisation& GetGIDebugVisualisation();
void CreateGIDebugVisualisation();
void DestroyGIDebugVisualisation();
void RegisterGIDebugBindings();
