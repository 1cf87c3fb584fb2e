#pragma once
// The reflection probes' and proxy volumes' connections into the camera library: their managers
// made with the render settings' class, the default reflection, the probe data a cull copies, the
// per-node probe queries, the per-frame steps and the script calls. The engine's wiring list calls
// these once.
void InstallProbesWiring();
void RemoveProbesWiring();
