#pragma once
// How the legacy renderer reaches the screen: its bounds from the emitter's box (run by the
// renderer update manager), one render node per camera pass holding a copy of the particles and
// the camera's data, and the draw that builds the quads into the device's dynamic buffer.
#include "Modules/ParticlesLegacy/LegacyParticleQuads.h"

class Camera;
class ParticleRenderer;

// The channels of the drawn quads: position, normal, colour and the first texture coordinate,
// in one stream with each channel's default format.
constexpr uint32_t kLegacyParticleChannels = 0xFu;

// The render data for one camera: size limit, matrices, velocity and rotation of the camera.
void FillLegacyParticleRenderData(LegacyParticleRenderData& data, const ParticleRenderer& renderer, Camera& camera, bool worldSpace);
// Renderer bounds: the emitter's box, the tails of mode 3, padded by the largest particle.
void UpdateLegacyParticleRendererBounds(ParticleRenderer& renderer, const Matrix4x4f& world);

// The class hook: renderer type 5 with the renderer update manager.
void RegisterLegacyParticleRendererType();
void RegisterLegacyParticleRenderNodes();
void UnregisterLegacyParticleRenderNodes();
