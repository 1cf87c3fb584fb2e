#pragma once
// The property values saved with a material: textures (with scale and offset), floats and
// colours, keyed by property name. They complete themselves from a shader's defaults, fill the
// material's runtime sheet with what the shader declares, and write in the order of the names'
// text so that stored files do not depend on run-time name ids.
#include <cstdint>
#include <map>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Transfer/InstanceID.h"

class ShaderPropertySheet;
class Texture;

struct TovanTexEnv
{
    TovanTexEnv() = default;
    PPtr<Texture> m_Texture;
    float m_Scale[2] = {1.0f, 1.0f};
    float m_Offset[2] = {0.0f, 0.0f};
};

struct TovanColor
{
    float r, g, b, a;
};

// Orders names by id as a signed 32-bit number.
struct FastPropertyNameLess
{
    bool operator()(const FastPropertyName& a, const FastPropertyName& b) const { return a.index < b.index; }
};

// By the names' text, in byte order.
bool PropertyNameTextLess(const FastPropertyName& a, const FastPropertyName& b);

// What saved texture references need of the texture class, which lives in a higher area: the
// texture behind an id (loading it when needed; null when the object is no texture) and a
// texture's id. Installed by the texture area at start; without them saved textures bind none and
// textures handed to a material are saved as no texture.
struct SavedTextureHooks
{
    const Texture* (*resolve)(InstanceID id);
    InstanceID (*getInstanceID)(const Texture& texture);
};
// The hooks must outlive their use; nullptr uninstalls them.
void SetSavedTextureHooks(const SavedTextureHooks* hooks);
const Texture* ResolveSavedTexture(const PPtr<Texture>& texture);
InstanceID GetSavedTextureInstanceID(const Texture* texture);

class TovanPropertySheet
{
public:
    typedef std::map<FastPropertyName, TovanTexEnv, FastPropertyNameLess> TexEnvMap;
    typedef std::map<FastPropertyName, float, FastPropertyNameLess> FloatMap;
    typedef std::map<FastPropertyName, TovanColor, FastPropertyNameLess> ColorMap;

    // Saved values of the properties `sheet` declares with the same kind go into it.
    void AssignDefinedPropertiesTo(ShaderPropertySheet& sheet) const;
    // Adds every property of the shader's defaults that is missing; true when any was added.
    bool AddNewShaderProperties(const ShaderPropertySheet& sheet);
    // Adds the entries of `other` this sheet lacks; present ones keep their values.
    void AddMissingProperties(const TovanPropertySheet& other);

    template<class Value>
    struct SortedEntry
    {
        FastPropertyName name;
        Value value;
    };
    void GetFloatsSortedByName(dynamic_array<SortedEntry<float>>& out) const;
    void GetColorsSortedByName(dynamic_array<SortedEntry<TovanColor>>& out) const;
    void GetTexEnvsSortedByName(dynamic_array<SortedEntry<TovanTexEnv>>& out) const;

    TexEnvMap m_TexEnvs;
    FloatMap m_Floats;
    ColorMap m_Colors;

    // Defined with the material's stored form, its only user.
    DECLARE_SERIALIZE(TovanPropertySheet)
};
