#pragma once
// The current probe set is the active lightmap settings' set: this connects the two. The stored
// reference may name any object (it comes from data), so only a probe set counts as one.
void InstallLightmapSettingsProbes();
void RemoveLightmapSettingsProbes();
