#pragma once
// The script internal calls of the legacy particle components, and the renderer type's
// registration with the renderer update manager.
void RegisterLegacyParticleBindings();
void RegisterLegacyParticleRendererType();
