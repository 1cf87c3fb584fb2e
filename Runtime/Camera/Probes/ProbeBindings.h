#pragma once
// The script call blocks of reflection probes (with the renderers' closest-probe query) and of
// light probe proxy volumes; the probes' wiring registers them.
void RegisterReflectionProbeBindings();
void RegisterLightProbeProxyVolumeBindings();
