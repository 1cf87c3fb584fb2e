/*
 * Animates the materials of a renderer and the property values it draws with. A curve's text path
 * is parsed into a number, the number is resolved, and the get and set calls work from the
 * resolved number and the renderer the lookup returns for the target. For property curves the name
 * bits change meaning on the way, from a name hash after parsing to a property name id after
 * resolving, so the two forms must not be mixed. Property writes go to the renderer's own sheet,
 * while reads try that sheet first and then the materials in slot order.
 */
#include "Runtime/Animation/RendererMaterialAnimation.h"
#include <cstring>
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Modules/RealtimeGIInterface.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{

const char kMaterialSlotPrefix[] = "m_Materials.Array.data[";
const char kMaterialPropertyPrefix[] = "material.";
const uint16_t kNoRealtimeGI = 0xFFFE;
const uint16_t kNoRealtimeGIAlso = 0xFFFF;

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The decimal slot number after "[". A sign or a number beyond int32 fails: such a slot can never
// exist, and letting it wrap would make it look like a small one.
bool ParseSlotIndex(const char* digits, uint32_t& slot)
{
    uint64_t value = 0;
    for (const char* c = digits; *c >= '0' && *c <= '9'; ++c)
    {
        value = value * 10 + uint64_t(*c - '0');
        // Tested after each digit, so the value is caught at no more than eleven digits and cannot
        // wrap 64 bits, however long the number is.
        if (value > uint64_t(INT32_MAX))
            return false;
    }
    if (*digits == '-')
        return false;
    slot = uint32_t(value);
    return true;
}

// Null when the curve has no target or the target is not a renderer; callers test for it before
// going on.
AnimatedRendererAccess* RendererOf(AnimatedRendererLookup lookup, const ResolvedCurve& curve)
{
    if (curve.target == nullptr)
        return nullptr;
    return lookup(*curve.target);
}

bool ComponentFromLetter(char letter, uint32_t& component, MaterialPropertyKind& kind)
{
    static const char kColorLetters[] = "rgba";
    static const char kVectorLetters[] = "xyzw";
    for (uint32_t i = 0; i < 4; ++i)
    {
        // The two sets share no letter, so the letter alone fixes both results: g gives component
        // 1 of a colour, z component 2 of a vector.
        if (letter == kColorLetters[i] || letter == kVectorLetters[i])
        {
            component = i;
            kind = letter == kColorLetters[i] ? kMaterialPropertyColor : kMaterialPropertyVector;
            return true;
        }
    }
    return false;
}

FastPropertyName ResolvedPropertyName(uint32_t attribute)
{
    const uint32_t nameBits = attribute & kMaterialPropertyNameMask;
    // The reserved bits mark a name that could not be resolved; they give a default name, which
    // the callers turn away with IsValid.
    return nameBits == kUnresolvedMaterialPropertyName ? FastPropertyName() : FastPropertyName(int32_t(nameBits));
}

// Writes value only on success, so a caller can try one sheet after another with the same
// variable. Colours and vectors are found under one sheet type, and the kind then picks the
// getter.
bool ReadFromSheet(const ShaderPropertySheet& sheet, FastPropertyName name, uint32_t attribute, float& value)
{
    const MaterialPropertyKind kind = MaterialPropertyKindOf(attribute);
    if (kind == kMaterialPropertyFloat)
    {
        const int32_t index = sheet.Find(name, kShaderPropFloat);
        if (index >= 0)
            value = sheet.GetFloatAt(index);
        return index >= 0;
    }
    const int32_t index = sheet.Find(name, kShaderPropVector);
    if (index < 0)
        return false;
    const Vector4f v = kind == kMaterialPropertyColor ? sheet.GetColor(index) : sheet.GetVectorAt(index);
    value = v[int(MaterialPropertyComponent(attribute))];
    return true;
}

// False when the object is not a material or the material has no property of the name and the
// curve's kind: a same-named property of another kind leaves the search to the next material.
bool ReadFromMaterial(Object& object, FastPropertyName name, uint32_t attribute, float& value)
{
    if (!object.Is<Material>())
        return false;
    Material& material = static_cast<Material&>(object);
    material.EnsureBuilt();
    const SharedMaterialData* data = material.GetSharedMaterialData();
    return data != nullptr && ReadFromSheet(data->m_Properties, name, attribute, value);
}

FastPropertyName EmissionColorName()
{
    static FastPropertyName s_Name;
    // Looked up on first use and kept; while the name is not valid, each call tries again.
    if (!s_Name.IsValid())
        s_Name = FastPropertyName::FromName("_EmissionColor");
    return s_Name;
}

// Realtime GI keeps its own copy of emissive colours; animating the blue channel (the last of the
// three a colour curve writes) hands the finished colour over once per frame.
void UpdateRealtimeGIEmission(const ResolvedCurve& curve, AnimatedRendererAccess& renderer, const ShaderPropertySheet& sheet, FastPropertyName name)
{
    if (MaterialPropertyComponent(curve.attribute) != 2 || name != EmissionColorName())
        return;
    const uint16_t lightmapIndex = renderer.GetLightmapIndexDynamic();
    if (lightmapIndex == kNoRealtimeGI || lightmapIndex == kNoRealtimeGIAlso)
        return;
    // The whole colour is read back from the sheet, so this has to run after the new component was
    // written.
    const int32_t index = sheet.Find(name, kShaderPropVector);
    if (index < 0)
        return;
    const Vector4f c = sheet.GetColor(index);
    GetRealtimeGI().UpdateRendererEmission(*curve.target, ColorRGBAf(c.x, c.y, c.z, c.w));
}
}

void RendererMaterialSlotHandler::SetObjectReferenceValue(const ResolvedCurve& curve, InstanceID value)
{
    AnimatedRendererAccess* renderer = RendererOf(m_RendererOf, curve);
    // The attribute is the slot number. With 2 materials only slots 0 and 1 pass, and a curve for
    // a slot the renderer lacks is ignored.
    if (renderer != nullptr && curve.attribute < renderer->GetMaterialCount())
        renderer->SetMaterial(curve.attribute, value);
}

InstanceID RendererMaterialSlotHandler::GetObjectReferenceValue(const ResolvedCurve& curve)
{
    AnimatedRendererAccess* renderer = RendererOf(m_RendererOf, curve);
    if (renderer == nullptr || curve.attribute >= renderer->GetMaterialCount())
        return kInstanceIDNone;
    return renderer->GetMaterialInstanceID(curve.attribute);
}

bool RendererMaterialSlotHandler::ParseAttribute(const char* attributePath, bool isObjectReferenceCurve, PropertyCurveBinding& binding)
{
    if (std::strchr(attributePath, ']') == nullptr || !StartsWith(attributePath, kMaterialSlotPrefix))
        return false;
    uint32_t slot;
    // The prefix test above ensures there is a '[' to find. "m_Materials.Array.data[12]" leaves
    // "12]", and the digits stop at the bracket with slot 12. On failure the binding stays as it
    // was.
    if (!ParseSlotIndex(std::strchr(attributePath, '[') + 1, slot) || !isObjectReferenceCurve)
        return false;
    binding.attribute = slot;
    binding.isObjectReferenceCurve = true;
    return true;
}

const RTTI* RendererMaterialSlotHandler::ResolveAttribute(const PropertyCurveBinding& binding, uint32_t& resolvedAttribute)
{
    // A slot number needs no translation; the type returned is that of the objects the curve puts
    // into the slot.
    resolvedAttribute = binding.attribute;
    return Material::GetTypeStatic();
}

bool RendererMaterialPropertyHandler::ParseAttribute(const char* attributePath, bool isObjectReferenceCurve, PropertyCurveBinding& binding)
{
    if (isObjectReferenceCurve || !StartsWith(attributePath, kMaterialPropertyPrefix))
        return false;
    const char* rest = attributePath + sizeof(kMaterialPropertyPrefix) - 1;
    const char* dot = std::strchr(rest, '.');
    uint32_t component = 0;
    MaterialPropertyKind kind = kMaterialPropertyFloat;
    // Exactly one known letter must follow the first dot: "_Color.g" passes, while "_Color.",
    // "_Color.gb" and "_Color.q" fail. The empty suffix is tested first so that dot[2] is not read
    // past the terminator. Without a dot the curve is a plain float.
    if (dot != nullptr && (dot[1] == '\0' || dot[2] != '\0' || !ComponentFromLetter(dot[1], component, kind)))
        return false;

    const size_t nameLength = dot != nullptr ? size_t(dot - rest) : std::strlen(rest);
    const core::string name(rest, nameLength, kMemTempAlloc);
    // Registered now so that resolving can find the name from its hash.
    (void)FastPropertyName::FromName(name.c_str());
    // For "material._Color.g" the bits above the hash are component 1 and kind 1, together
    // 0x50000000; the hash keeps its low 28 bits.
    binding.attribute = MaterialPropertyAttribute(FastPropertyName::ComputeNameHash(name.c_str()), component, kind);
    binding.isObjectReferenceCurve = false;
    return true;
}

const RTTI* RendererMaterialPropertyHandler::ResolveAttribute(const PropertyCurveBinding& binding, uint32_t& resolvedAttribute)
{
    FastPropertyName name;
    // The binding holds just 28 bits of the hash, so the search goes by those. An unregistered
    // name ends up with the reserved bits, and its curve then reads 0 and writes nothing.
    name.InitFromNameHash(binding.attribute & kMaterialPropertyNameMask);
    const uint32_t nameBits = name.IsValid() ? uint32_t(name.index) & kMaterialPropertyNameMask : kUnresolvedMaterialPropertyName;
    resolvedAttribute = (binding.attribute & ~kMaterialPropertyNameMask) | nameBits;
    return GetFloatMessageParameterType();
}

void RendererMaterialPropertyHandler::SetFloatValue(const ResolvedCurve& curve, float value)
{
    AnimatedRendererAccess* renderer = RendererOf(m_RendererOf, curve);
    const FastPropertyName name = ResolvedPropertyName(curve.attribute);
    // Tested before the sheet is requested, because that request may create or unshare one, which
    // a curve that writes nothing should not cause.
    if (renderer == nullptr || !name.IsValid())
        return;
    ShaderPropertySheet& sheet = renderer->GetWritableCustomProperties();
    const MaterialPropertyKind kind = MaterialPropertyKindOf(curve.attribute);
    const uint32_t component = MaterialPropertyComponent(curve.attribute);
    if (kind == kMaterialPropertyFloat)
        sheet.SetFloat(name, value, kShaderPropFlagNone);
    else
    {
        // Colours are authored in gamma space; alpha is a plain value.
        const uint32_t flags = kind == kMaterialPropertyColor && component < 3 ? kShaderPropFlagGamma : kShaderPropFlagNone;
        const Vector4f zero(0.0f, 0.0f, 0.0f, 0.0f);
        sheet.SetVectorComponent(name, int(component), &zero, flags, value);
    }
    // Follows the write so that the hash covers the new value.
    sheet.ComputeHash();
    UpdateRealtimeGIEmission(curve, *renderer, sheet, name);
}

float RendererMaterialPropertyHandler::GetFloatValue(const ResolvedCurve& curve)
{
    AnimatedRendererAccess* renderer = RendererOf(m_RendererOf, curve);
    const FastPropertyName name = ResolvedPropertyName(curve.attribute);
    if (renderer == nullptr || !name.IsValid())
        return 0.0f;
    float value = 0.0f;
    const ShaderPropertySheet* sheet = renderer->GetCustomProperties();
    // A value in the renderer's own sheet wins over the materials; a sheet without this property
    // and kind falls through to them.
    if (sheet != nullptr && ReadFromSheet(*sheet, name, curve.attribute, value))
        return value;
    const uint32_t count = renderer->GetMaterialCount();
    for (uint32_t slot = 0; slot < count; ++slot)
    {
        const InstanceID id = renderer->GetMaterialInstanceID(slot);
        // An empty slot, or an id with no object in the map, is skipped and the next slot is
        // tried.
        Object* material = id != kInstanceIDNone ? FindObjectInIdMap(id) : nullptr;
        if (material != nullptr && ReadFromMaterial(*material, name, curve.attribute, value))
            return value;
    }
    return 0.0f;
}
