#pragma once
// The two animation handlers of renderers: one swaps the material in a slot (object-reference
// curves on "m_Materials.Array.data[N]"), the other animates material properties as the renderer
// draws them (float curves on "material.<name>" or "material.<name>.<component>"). Property values
// go into the renderer's own property sheet, so shared materials stay untouched.
//
// Renderers live in a higher library, which makes the handlers with its lookup of the renderer
// behind a curve's target and registers them for renderers under the numbers
// kRendererMaterialSlotHandlerNumber and kRendererMaterialPropertyHandlerNumber. Materials are read
// directly, and an animated emission colour goes to realtime GI through its interface.
#include <cstdint>
#include "Runtime/Animation/AnimatedPropertyHandler.h"

class ShaderPropertySheet;
struct ColorRGBAf;
struct FastPropertyName;
struct Vector4f;

const int32_t kRendererMaterialSlotHandlerNumber = 21;
const int32_t kRendererMaterialPropertyHandlerNumber = 22;

// What the handlers need of one renderer.
class AnimatedRendererAccess
{
public:
    virtual ~AnimatedRendererAccess() = default;
    virtual uint32_t GetMaterialCount() const = 0;
    virtual InstanceID GetMaterialInstanceID(uint32_t slot) const = 0;
    virtual void SetMaterial(uint32_t slot, InstanceID material) = 0;
    // The renderer's own sheet, or null when it has none.
    virtual const ShaderPropertySheet* GetCustomProperties() const = 0;
    // Created, or unshared, as needed.
    virtual ShaderPropertySheet& GetWritableCustomProperties() = 0;
    // 0xFFFE and 0xFFFF: the renderer takes no part in realtime global illumination.
    virtual uint16_t GetLightmapIndexDynamic() const = 0;
};

// The renderer behind a curve's target, valid until the lookup's next call on the same thread;
// null when the target is not a renderer.
using AnimatedRendererLookup = AnimatedRendererAccess* (*)(Object& target);

// A material-property curve's attribute: bits 0-27 a name hash (parsed) or the low 28 bits of the
// property name id (resolved), bits 28-29 the component, bits 30-31 the kind.
enum MaterialPropertyKind : uint32_t
{
    kMaterialPropertyVector = 0,
    kMaterialPropertyColor = 1,
    kMaterialPropertyFloat = 2,
};
const uint32_t kMaterialPropertyNameMask = 0x0FFFFFFFu;
// The resolved name bits of a property name that was never registered.
const uint32_t kUnresolvedMaterialPropertyName = kMaterialPropertyNameMask;

inline uint32_t MaterialPropertyAttribute(uint32_t nameBits, uint32_t component, MaterialPropertyKind kind)
{
    return (nameBits & kMaterialPropertyNameMask) | (component << 28) | (uint32_t(kind) << 30);
}
inline uint32_t MaterialPropertyComponent(uint32_t attribute) { return (attribute >> 28) & 3u; }
inline MaterialPropertyKind MaterialPropertyKindOf(uint32_t attribute) { return MaterialPropertyKind(attribute >> 30); }

class RendererMaterialSlotHandler final : public AnimatedPropertyHandler
{
public:
    explicit RendererMaterialSlotHandler(AnimatedRendererLookup rendererOf) : m_RendererOf(rendererOf) {}
    float GetFloatValue(const ResolvedCurve&) override { return 0.0f; }
    void SetFloatValue(const ResolvedCurve&, float) override {}
    void SetObjectReferenceValue(const ResolvedCurve& curve, InstanceID value) override;
    InstanceID GetObjectReferenceValue(const ResolvedCurve& curve) override;
    bool ParseAttribute(const char* attributePath, bool isObjectReferenceCurve, PropertyCurveBinding& binding) override;
    const RTTI* ResolveAttribute(const PropertyCurveBinding& binding, uint32_t& resolvedAttribute) override;

private:
    AnimatedRendererLookup m_RendererOf;
};

class RendererMaterialPropertyHandler final : public AnimatedPropertyHandler
{
public:
    explicit RendererMaterialPropertyHandler(AnimatedRendererLookup rendererOf) : m_RendererOf(rendererOf) {}
    float GetFloatValue(const ResolvedCurve& curve) override;
    void SetFloatValue(const ResolvedCurve& curve, float value) override;
    void SetObjectReferenceValue(const ResolvedCurve&, InstanceID) override {}
    InstanceID GetObjectReferenceValue(const ResolvedCurve&) override { return kInstanceIDNone; }
    bool ParseAttribute(const char* attributePath, bool isObjectReferenceCurve, PropertyCurveBinding& binding) override;
    const RTTI* ResolveAttribute(const PropertyCurveBinding& binding, uint32_t& resolvedAttribute) override;

private:
    AnimatedRendererLookup m_RendererOf;
};
