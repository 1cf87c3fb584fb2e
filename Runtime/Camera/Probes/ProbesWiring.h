#pragma once
// The script calls of reflection probes and proxy volumes; the camera library's wiring calls these
// once.
void InstallProbesWiring();
void RemoveProbesWiring();
