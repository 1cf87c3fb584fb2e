#pragma once
// The stencil bits of the light pre-pass path. The base pass marks every pixel it draws: 128
// always, 64 for an object that is neither lightmapped nor probe-lit, 32 for one beyond the
// shadow distance, and one of the bits 8, 4, 2, 1 for an object on one of the first four layers
// that some light excludes. Bit 16 stays free for the light-volume pre-pass. Each light then
// compares the bits it cares about, so it lights only the pixels it should.
#include <cstdint>

struct ActiveLight;

// The base pass writes every bit but the light-volume bit.
const uint32_t kBasePassStencilWriteMask = 239;
const uint32_t kStencilDrawnBit = 128;
const uint32_t kStencilNotLightmappedBit = 64;
const uint32_t kStencilBeyondShadowDistanceBit = 32;
const uint32_t kStencilLightVolumeBit = 16;
const int32_t kMaxStencilLayerChannels = 4;
const int32_t kNoStencilChannel = -1;

// Which layers the visible lights exclude, and the stencil channel (3, 2, 1, 0) of the first four
// of them by layer number.
struct LayerStencilChannels
{
    uint32_t excludedLayers = 0;
    int32_t channel[32];
    // May exceed four: only the first four get a channel, the others are lit by every light.
    int32_t excludedCount = 0;
};

// The complement of the AND of the culling masks of the lights; a light with mask 0 lights nothing
// and takes no part.
uint32_t GetLayersExcludedByLights(const ActiveLight* lights, uint32_t count);
// Channels 3, 2, 1, 0 to the lowest four excluded layers, kNoStencilChannel to every other layer.
void BuildLayerStencilChannels(uint32_t excludedLayers, LayerStencilChannels& out);
// The channel bits of the layers missing from the light's mask; 0 for an all-ones mask.
uint32_t GetLightStencilLayerBits(uint32_t cullingMask, const LayerStencilChannels& channels);

// The base pass's stencil reference of one object; a layer outside 0..31 has no channel.
uint32_t GetBasePassStencilReference(bool lightmappedOrProbeLit, bool inShadowDistance, int32_t layer, const LayerStencilChannels& channels);

// One draw of a light: the stencil reference (also the comparison value) and read mask.
struct LightStencilPass
{
    uint32_t reference;
    uint32_t readMask;
};

// The draws of a light by its bake kind (0 realtime, 1 mixed, 2 baked: two draws); the read mask
// carries the light's layer bits, and a light drawn after its volume pre-pass adds the volume bit
// to both values. Returns the number of draws written.
int32_t GetLightStencilPasses(int32_t bakeKind, uint32_t layerBits, bool volumePrePass, LightStencilPass out[2]);
