#pragma once
// Small helpers of the realtime-GI code: whether a material's emission reaches GI, the lightmap
// data of renderers and terrains, collecting their materials, a material texture with its scale
// and offset, and colours for debug views.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Shaders/FastPropertyName.h"

class Material;
class Object;
class Renderer;
class Texture;

// Baked emission always; realtime emission only with includeRealtime; never when it is black.
bool MaterialContributesEmissionToGI(const Material& material, bool includeRealtime);

// For exactly a mesh renderer or a terrain: its lightmap index of that kind (0 baked, 1 realtime),
// -1 when none is stored. False for null and any other class.
bool GetLightmapIndex(Object* object, int32_t which, int32_t& index);
bool GetLightmapScaleOffset(Object* object, int32_t which, Vector4f& scaleOffset);

// Append the materials that resolve (loading them when needed); answer how many were appended.
int32_t CollectRendererMaterials(Renderer* renderer, dynamic_array<Material*>& materials);
int32_t CollectTerrainMaterials(Object* terrain, dynamic_array<Material*>& materials);

struct GITextureProperty
{
    Texture* texture;
    float scale[2];
    float offset[2];
};
void InitGITextureProperty(GITextureProperty& property, Texture* texture = nullptr);
// The material's texture, scale and offset of the property, with the offset's y negated (the GI
// lightmap space runs the other way); the defaults when the material has no such property.
void GetGITextureProperty(GITextureProperty& property, Material& material, FastPropertyName name);
void GetGITextureProperty(GITextureProperty& property, Material& material, const char* name);

// The 50/50 mix of the bytes (as fractions of 255) and the colour, with alpha 1.
ColorRGBAf AverageColorWithBytes(const uint8_t bytes[4], const ColorRGBAf& color);

struct XorshiftColorState
{
    uint32_t x, y, z, w;
};
// Three xorshift steps give the blue, green and red fractions (low 23 bits); with a colour each is
// mixed 50/50 with it. Alpha 1.
ColorRGBAf NextRandomDebugColor(XorshiftColorState& state, const ColorRGBAf* mixWith = nullptr);

// The optional auxiliary module's notification; this player has no such module, so there is
// nothing to call and the answer is always null.
void* NotifyAuxiliaryModule();
