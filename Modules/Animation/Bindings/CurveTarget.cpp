#include "Modules/Animation/Bindings/CurveTarget.h"
#include <cstring>
#include "Runtime/Animation/AnimatedPropertyHandler.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/ShaderRuntime/Material.h"

namespace
{
// The awake mode of an object whose fields an animation just wrote.
const AwakeFromLoadMode kAnimationAwakeMode = AwakeFromLoadMode(16);

// Values within this distance of zero are false.
bool FloatToBool(float value) { return value > 0.001f || value < -0.001f; }

ResolvedCurve Resolved(const CurveTarget& target) { return ResolvedCurve{target.customAttribute, target.targetObject}; }

// Reference fields of native classes are PPtrs (an instance id); those of scripts live in the
// managed instance.
bool IsNativeReferenceField(const CurveTarget& target)
{
    static_assert(sizeof(PPtr<Object>) == sizeof(InstanceID), "a native reference field is its instance id");
    return target.targetObject != nullptr && !target.targetObject->Is<MonoBehaviour>();
}

// The renderer's own copy of the material at `index`, stored back into the renderer when it had to
// be made; null when the slot is past the list.
Material* InstantiatedMaterial(Renderer& renderer, int32_t index)
{
    if (index < 0 || index >= renderer.GetMaterialCount())
        return nullptr;
    Material* shared = PPtr<Material>::FromInstanceID(renderer.GetMaterial(index).GetInstanceID()).Get();
    Material* own = Material::GetInstantiatedMaterial(shared, &renderer, true);
    if (own != nullptr && own != shared)
        renderer.SetMaterial(MaterialReference::FromInstanceID(own->GetInstanceID()), index);
    return own;
}
}

bool CurveTarget::SetFloatValue(float value)
{
    // A handler may be registered under any number, small ones included: it decides before the kind.
    if (customBinding != nullptr)
    {
        customBinding->SetFloatValue(Resolved(*this), value);
        return false;
    }
    switch (kind)
    {
    case kCurveTargetFloat:
    {
        float& field = *static_cast<float*>(targetPtr);
        // Compared as stored bits, so that rewriting a NaN is no change either.
        const bool changed = std::memcmp(&field, &value, sizeof(float)) != 0;
        field = value;
        return changed;
    }
    case kCurveTargetBool:
    {
        uint8_t& field = *static_cast<uint8_t*>(targetPtr);
        const uint8_t stored = FloatToBool(value) ? 1 : 0;
        const bool changed = field != stored;
        field = stored;
        return changed;
    }
    case kCurveTargetGameObjectActive:
        static_cast<GameObject*>(targetObject)->SetActive(FloatToBool(value));
        return false;
    default:
        return false;
    }
}

float CurveTarget::GetFloatValue() const
{
    if (customBinding != nullptr)
        return customBinding->GetFloatValue(Resolved(*this));
    switch (kind)
    {
    case kCurveTargetFloat:
        return *static_cast<const float*>(targetPtr);
    case kCurveTargetBool:
        return *static_cast<const uint8_t*>(targetPtr) != 0 ? 1.0f : 0.0f;
    case kCurveTargetGameObjectActive:
        return static_cast<GameObject*>(targetObject)->IsSelfActive() ? 1.0f : 0.0f;
    default:
        return 0.0f;
    }
}

bool CurveTarget::SetObjectReference(InstanceID id)
{
    if (customBinding != nullptr)
    {
        customBinding->SetObjectReferenceValue(Resolved(*this), id);
        return false;
    }
    if (kind != kCurveTargetObjectReference || targetPtr == nullptr)
        return false;
    // A native "PPtr<Sprite>" field holds the instance id itself; only a script's field holds the
    // managed wrapper.
    if (IsNativeReferenceField(*this))
    {
        InstanceID* field = static_cast<InstanceID*>(targetPtr);
        const bool changed = *field != id;
        *field = id;
        return changed;
    }
    ScriptingObjectPtr* slot = static_cast<ScriptingObjectPtr*>(targetPtr);
    ScriptingObjectPtr wrapper = id != kInstanceIDNone ? GetScriptingWrapper(DereferenceInstanceID(id)) : nullptr;
    const bool changed = *slot != wrapper;
    StoreScriptingReference(slot, wrapper);
    return changed;
}

InstanceID CurveTarget::GetObjectReference() const
{
    if (customBinding != nullptr)
        return customBinding->GetObjectReferenceValue(Resolved(*this));
    if (kind != kCurveTargetObjectReference || targetPtr == nullptr)
        return kInstanceIDNone;
    if (IsNativeReferenceField(*this))
        return *static_cast<const InstanceID*>(targetPtr);
    return GetInstanceIDFromScriptingObject(*static_cast<ScriptingObjectPtr*>(targetPtr));
}

void CurveTarget::AwakeTarget(Object& object)
{
    object.AwakeFromLoad(kAnimationAwakeMode);
}

bool SetCurveTargetValue(CurveTarget& target, float value)
{
    if (target.kind < kCurveTargetMaterialFloat || target.customBinding != nullptr)
    {
        target.SetFloatValue(value);
        return true;
    }
    if (target.targetObject == nullptr || !target.targetObject->Is<Renderer>())
        return false;
    // The index was stored in the pointer field as an integer; anything past int32 is no slot.
    const intptr_t index = reinterpret_cast<intptr_t>(target.targetPtr);
    if (index < 0 || index > INT32_MAX)
        return false;
    Material* material = InstantiatedMaterial(*static_cast<Renderer*>(target.targetObject), int32_t(index));
    if (material == nullptr)
        return false;
    const FastPropertyName name(MaterialPropertyIdOf(target.kind));
    const int32_t component = MaterialComponentOf(target.kind);
    switch (MaterialKindOf(target.kind))
    {
    case kCurveTargetMaterialFloat:
        material->SetFloat(name, value);
        return true;
    case kCurveTargetMaterialVector:
        material->SetVectorComponent(name, component, value);
        return true;
    case kCurveTargetMaterialScaleOffset:
        material->SetTextureScaleOrOffsetComponent(name, component, value);
        return true;
    default:
        return false;
    }
}

void NotifyCurveTargetWritten(const CurveTarget& target)
{
    if ((target.kind == kCurveTargetFloat || target.kind == kCurveTargetBool) && target.targetObject != nullptr)
        CurveTarget::AwakeTarget(*target.targetObject);
}
