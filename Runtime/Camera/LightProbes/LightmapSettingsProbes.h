#pragma once
// The lightmap settings below this library ask it about their probe set: resolving the stored
// reference (it comes from data, so only a probe set counts as one) and its probe and cell counts.
void InstallLightmapSettingsProbes();
void RemoveLightmapSettingsProbes();
