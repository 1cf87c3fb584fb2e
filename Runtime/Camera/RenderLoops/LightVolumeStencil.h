#pragma once
// The device state that flags a light's volume in the stencil buffer before the light is shaded,
// and the order of reflection probes by size.
//
// Flagging: with colour writes off and depth tested but not written, drawing both faces of a
// closed light volume inverts stencil bit 0x10 once per face behind the scene depth. A scene
// surface inside the volume lies behind the back face only and ends with the bit set; surfaces in
// front of or behind the volume end with it clear. With non-zero stencil bits, pixels whose
// stencil value equals the reference are left alone: that excludes the layers the light ignores.
#include <cstdint>

class GfxDevice;
struct AABB;
struct GfxBlendStateDesc;
struct GfxDepthStateDesc;
struct GfxRasterStateDesc;
struct GfxStencilStateDesc;
struct ShaderPassContext;

// The bit the light-volume pass inverts.
const uint8_t kLightVolumeStencilBit = 0x10;

// The descriptions of the light-volume state; zeroed first, since devices compare every byte.
void MakeLightVolumeBlendState(GfxBlendStateDesc& out);
void MakeLightVolumeRasterState(GfxRasterStateDesc& out);
void MakeLightVolumeDepthState(GfxDepthStateDesc& out);
void MakeLightVolumeStencilState(GfxStencilStateDesc& out, uint32_t stencilBits);

// Applies pass 0 of the stencil-write material (sub-shader 0) with the context, then sets the
// blend, raster, depth and stencil states above, the stencil reference being stencilBits |
// extraReferenceBits. Answers what applying the pass answered.
int32_t SetLightVolumeStencilState(GfxDevice& device, ShaderPassContext& context, uint32_t stencilBits, uint32_t extraReferenceBits);

// Larger probes first: true when a's half box size is longer than b's (squared lengths of the
// absolute half sizes); a missing probe counts as size 0.
bool ReflectionProbeSizeGreater(const AABB* a, const AABB* b);
