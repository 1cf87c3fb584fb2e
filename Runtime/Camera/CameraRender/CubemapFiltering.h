#pragma once
// Cube-map filtering for reflections: the convolution of a sharp cube into a mip chain of
// increasingly blurred levels (mip k for roughness k/6) and the blend of two cubes into a third.
// Both draw one full-face quad per face and mip with a hidden shader ("Hidden/CubeBlur",
// "Hidden/CubeCopy", "Hidden/CubeBlend"), found by name on first use; their materials are kept
// for the rest of the run. Main thread, with the calling thread's device; the device matrices and
// render target are put back.
#include <cstdint>

class Material;
class RenderTexture;
class Texture;
struct ShaderPassContext;

// Corner directions of each face (+X, -X, +Y, -Y, +Z, -Z) for the quad corners at screen
// positions (0, 0), (1, 0), (1, 1), (0, 1).
extern const float kCubeFaceCornerDirections[6][4][3];
// The depth of the first quad of a filtering call: 1 - 2^-16.
const float kCubeFaceFirstDepth = 0.99998474f;

// Draws the face quad with pass 0 of the material into that mip and face of the cube.
void DrawCubeFaceQuad(Material& material, ShaderPassContext& context, RenderTexture& cube, int mip, int face, float depth);

// Blurs cube A's mips into the chain described above, cube B serving as work texture. -1 when a
// cube or a hidden shader is missing (nothing drawn); else 1 when face 5 was in the mask, 0
// otherwise (a convolution spread over several calls finishes with the call that carries face 5).
int ConvolveCubemap(RenderTexture* cubeA, RenderTexture* cubeB, bool skipCopy, uint32_t faceMask, int firstMip, int lastMip, bool finish);

// Mixes A towards B by the factor (clamped to 0..1) into every face of the destination: mip 0,
// and the further mips when the destination has mipmaps it does not generate itself. False when
// "Hidden/CubeBlend" or the destination is missing.
bool BlendCubemap(Texture* cubeA, Texture* cubeB, RenderTexture* destination, float factor);

// Destroys the kept materials (clean-up and tests).
void CleanupCubemapFilterMaterials();

// The source level of cube B that mip k of the convolved cube A reads (for a cube of the given
// size whose chain ends at lastMip).
float GetConvolutionSourceLevel(int mip, int lastMip, int size);
