#pragma once
// Drawing one texture into another through a material: the built-in copy materials, the blits the
// scripts, command buffers and render loops ask for, and the multi-tap blit. A blit changes the
// calling thread's device state and puts it back before it returns. Main thread.
#include <cstdint>

class Material;
class RenderTexture;
class Shader;
class SharedMaterialData;
class Texture;
struct ShaderPassContext;
struct Vector2f;

enum BuiltinBlitMaterial : int32_t
{
    kBlitMaterialCopy = 0,
    kBlitMaterialTexArraySlice = 1,
    kBlitMaterialCopyDepth = 2,
    kBlitMaterialConvertTexture = 3,
    kBlitMaterialCount = 4,
};

enum BlitFlags : uint32_t
{
    kBlitSetRenderTarget = 1,
    kBlitSetMainTexture = 2,
    kBlitKeepViewport = 4,
};

// The cached built-in material; made on first use from the shader of that name. Null (with an
// error) while the shader is missing: the next call looks again.
Material* GetBlitMaterial(int32_t index);
// Destroys the cached materials.
void CleanupBlitMaterials();
// Forgets them without destroying (final teardown, when objects go with everything else).
void ForgetBlitMaterials();

// Blit through every pass (-1) or one pass of the material. A pass outside the shader's active
// sub-shader is refused with an error and draws nothing.
void BlitTextureWithMaterial(ShaderPassContext& context, Texture* source, RenderTexture* destination, int32_t depthSlice, Material& material,
                             int32_t pass, uint32_t flags, int32_t cubeFace, const float scale[2], const float offset[2]);
// The same with a material's built runtime data (command buffers); `name` names it in messages.
void BlitTextureWithMaterialData(ShaderPassContext& context, Texture* source, RenderTexture* destination, int32_t depthSlice,
                                 SharedMaterialData& data, const char* name, Shader* shader, int32_t pass, uint32_t flags, int32_t cubeFace,
                                 const float scale[2], const float offset[2]);
// Copies with the built-in copy material (the depth copy for depth sources). A null source grabs
// the current target's pixels into the destination; a source equal to the destination does nothing.
void BlitTexture(ShaderPassContext& context, Texture* source, RenderTexture* destination, int32_t depthSlice, const float scale[2],
                 const float offset[2], bool keepViewport);
// The copy of the image-effect chain: unit scale, zero offset, every pass.
void BlitTextureForImageEffects(ShaderPassContext& context, Texture* source, RenderTexture* destination, int32_t depthSlice, bool keepViewport);
// One quad per pass whose corners carry one texture coordinate per tap, offset by the tap in
// source texels. Taps beyond the immediate vertex's coordinate units are dropped with an error.
// Afterwards the material's own "_MainTex" is none.
void BlitMultiTap(ShaderPassContext& context, RenderTexture* destination, Texture* source, int32_t depthSlice, Material& material,
                  int32_t tapCount, const Vector2f* taps, int32_t cubeFace);
