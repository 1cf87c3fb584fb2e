#pragma once
// The textured draws that texture conversion and custom render textures make: the blits belong
// to the camera rendering library above this one, which fills the table when it starts. Until it
// does, the null object draws nothing and knows no material.
// Main thread only.
#include <cstdint>

class Material;
class RenderTexture;
class Texture;

// The built-in blit materials texture code asks for (the camera library's numbering).
enum TextureBlitMaterial : int32_t
{
    kTextureBlitMaterialCopy = 0,
    kTextureBlitMaterialConvert = 3,
};

struct TextureBlitHooks
{
    // The whole source copied into the destination (unit scale, no offset) with the copy material.
    void (*blitTexture)(Texture* source, RenderTexture* destination) = nullptr;
    // One pass of the material drawn into the destination (or into one of its cube faces) with
    // the source as its main texture.
    void (*blitTextureWithMaterial)(Texture* source, RenderTexture* destination, Material& material, int32_t pass, uint32_t flags,
                                    int32_t cubeFace) = nullptr;
    // The cached built-in material, null (with an error) while its shader is missing.
    Material* (*blitMaterial)(int32_t index) = nullptr;
};
TextureBlitHooks& GetTextureBlitHooks();
