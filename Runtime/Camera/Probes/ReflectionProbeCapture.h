#pragma once
// The rendering work of a realtime reflection probe: its surroundings rendered into a pooled
// render target with the one shared probes camera (six cube faces around the probe, or one
// orthographic view for a planar probe), and the convolution of the target's mip chain. Each
// render sets again every camera setting it depends on, since renders leave the camera changed;
// the quality level's shadow distance is the probe's during a render and put back after it.
//
// Main thread only.
#include <cstdint>
#include "Runtime/Math/ColorRGBAf.h"

class ReflectionProbe;
class RenderTexture;
struct ProbeRenderTargets;

// Cube probes render the masked faces, planar probes their one view, other types nothing. False
// when nothing was rendered (an unknown type, no camera, a refused cube render).
bool RenderReflectionProbeFaces(ProbeRenderTargets& targets, ReflectionProbe& probe, int32_t faceMask, bool useOcclusion);
bool RenderReflectionProbeCube(ReflectionProbe& probe, RenderTexture* target, int32_t faceMask, bool useOcclusion);
bool RenderReflectionProbeOrthographic(ReflectionProbe& probe, RenderTexture* target, bool useOcclusion);

// Convolves mips first to last (-1: the chain's last) when the render target has a mip chain.
void ConvolveReflectionProbeMips(ProbeRenderTargets& targets, bool skipCopy, int32_t faceMask, int32_t firstMip, int32_t lastMip, bool finish);

// The background the capture camera clears to: each colour channel clamped to 0..1 and
// quantised to 8 bits, alpha 1.
ColorRGBAf QuantizeProbeBackground(const ColorRGBAf& color);
