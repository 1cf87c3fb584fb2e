#pragma once
// The script calls of OcclusionArea and OcclusionPortal, registered with the module's calls.
void RegisterOcclusionBindings();
