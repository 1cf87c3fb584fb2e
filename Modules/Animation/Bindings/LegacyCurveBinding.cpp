/*
 * Turns curve keys into CurveTargets under a root Transform. The key's path selects a Transform,
 * its class selects the object to write, and its attribute becomes a pointer and a kind.
 * GameObject, Transform and Material keys are resolved here directly; other classes go through the
 * property binding cache first, with the type tree as fallback when the cache finds the object but
 * no kind. The table-wide functions run this for each live key and can also report which
 * Transforms are animated and through which channels.
 */
#include "Modules/Animation/Bindings/LegacyCurveBinding.h"
#include <algorithm>
#include <cstring>
#include "Modules/Animation/Bindings/CurveKeyTable.h"
#include "Modules/Animation/Bindings/AnimatedTypeTree.h"
#include "Modules/Animation/Bindings/CurveTarget.h"
#include "Modules/Animation/Bindings/PropertyBindingCache.h"
#include "Modules/Animation/Bindings/TypeTreeCache.h"
#include "Runtime/Animation/AnimationClipCurves.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Transfer/TransferFlags.h"
#include "Runtime/Transfer/TypeTree.h"

namespace
{
// The property id takes bits 4-27 of a material kind word.
const int32_t kMaxPackedPropertyId = 0xFFFFFF;

// Decimal digits up to the first other character; a value past int32 saturates, so that an
// over-long index is simply one no renderer has.
int32_t ReadSaturatedIndex(const char* text)
{
    // The value is at most INT32_MAX before each step, so ten times it plus a digit fits in 64
    // bits. Text without a leading digit gives 0.
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
    {
        value = value * 10 + (*text - '0');
        if (value > INT32_MAX)
            return INT32_MAX;
    }
    return int32_t(value);
}

// Field types not listed here come out as unbound, which ResolveThroughTypeTree reports as a
// failure. A plain UInt8 counts as a bool only with the boolean flag, since it would otherwise be
// an ordinary number.
int32_t TypeTreeKind(TypeTreeIterator node)
{
    const char* type = node.GetType();
    if (std::strcmp(type, "float") == 0)
        return kCurveTargetFloat;
    if (std::strcmp(type, "bool") == 0 || (std::strcmp(type, "UInt8") == 0 && (node.GetNode().m_MetaFlag & kTreatIntegerValueAsBoolean)))
        return kCurveTargetBool;
    if (std::strcmp(type, "PPtr<Material>") == 0)
        return kCurveTargetMaterialReference;
    if (std::strcmp(type, "PPtr<Sprite>") == 0)
        return kCurveTargetObjectReference;
    return kCurveTargetUnbound;
}

// The field at the dotted attribute path of the class's type tree.
bool ResolveThroughTypeTree(TypeTreeCache& cache, Object& target, const char* attribute, void*& pointer, int32_t& kind)
{
    // The outputs are written again only once everything has succeeded, so a failed call leaves a
    // null pointer and an unbound kind.
    pointer = nullptr;
    kind = kCurveTargetUnbound;
    const bool script = target.Is<MonoBehaviour>();
    // Every script has its own layout: its tree is made for this call only.
    TypeTree scriptTree(kMemTypeTree);
    if (script)
        GenerateAnimatedTypeTree(target, scriptTree);
    const TypeTree& tree = script ? scriptTree : cache.FindOrGenerate(target);
    TypeTreeIterator node = tree.Root().FindChild(attribute);
    if (!node)
        return false;
    const int32_t found = TypeTreeKind(node);
    const uint32_t offset = node.GetFieldOffset();
    if (found == kCurveTargetUnbound || offset == kNoFieldOffset)
        return false;
    // The flag bit tells which memory the offset counts from: with it, the script's managed
    // instance, once the bit is masked off; without it, the native object itself. A script without
    // an instance has no such field to point at.
    if (offset & kSecondRangeOffsetBit)
    {
        ScriptingObjectPtr instance = script ? static_cast<MonoBehaviour&>(target).GetInstance() : nullptr;
        if (instance == nullptr)
            return false;
        pointer = reinterpret_cast<uint8_t*>(instance) + (offset & ~kSecondRangeOffsetBit);
    }
    else
        pointer = reinterpret_cast<uint8_t*>(&target) + offset;
    kind = found;
    return true;
}

int32_t TransformChannelKind(const char* attribute)
{
    if (std::strcmp(attribute, "m_LocalPosition") == 0)
        return kCurveTargetLocalPosition;
    if (std::strcmp(attribute, "m_LocalScale") == 0)
        return kCurveTargetLocalScale;
    if (std::strcmp(attribute, "m_LocalRotation") == 0)
        return kCurveTargetLocalRotation;
    if (std::strcmp(attribute, "m_LocalEuler") == 0)
        return kCurveTargetLocalEuler;
    return kCurveTargetUnbound;
}

// Leaves customBinding, customAttribute and blendMask as they are, so a handler stored earlier by
// BindThroughPropertyCache survives. The result is constant so that callers can return it
// directly.
bool StoreTarget(CurveTarget& out, void* pointer, int32_t kind, Object& target)
{
    out.targetPtr = pointer;
    out.kind = kind;
    out.targetObject = &target;
    out.targetInstanceID = target.GetInstanceID();
    return true;
}

Transform* FindKeyTransform(const CurveKey& key, Transform& root)
{
    return key.path[0] == '\0' ? &root : root.FindByPath(key.path, false);
}

Renderer* FirstRenderer(GameObject& go)
{
    return static_cast<Renderer*>(go.QueryComponentByType(Renderer::GetTypeStatic()));
}

// Bits are only ever added, so the caller must start from 0. Each bit is tested before the text
// compares, which skips them once the channel is known. Euler and quaternion curves share the
// rotation bit.
void UpdateChannelMask(const char* attribute, int32_t& mask)
{
    if (!(mask & kAnimatesRotation) && (std::strcmp(attribute, "m_LocalRotation") == 0 || std::strcmp(attribute, "m_LocalEuler") == 0))
        mask |= kAnimatesRotation;
    if (!(mask & kAnimatesPosition) && std::strcmp(attribute, "m_LocalPosition") == 0)
        mask |= kAnimatesPosition;
    if (!(mask & kAnimatesScale) && std::strcmp(attribute, "m_LocalScale") == 0)
        mask |= kAnimatesScale;
}

// Depth first in child order; a marked Transform is taken and its subtree left out.
void CollectTopAnimatedTransforms(Transform& transform, const dynamic_array<const Transform*>& marked, dynamic_array<Transform*>& out)
{
    // The binary search needs `marked` sorted by address. A Transform marked twice, say by a
    // position and a scale curve, is still taken once, because the walk visits it once. With A and
    // its child A/B both marked, only A is taken.
    if (std::binary_search(marked.begin(), marked.end(), &transform))
    {
        out.push_back(&transform);
        return;
    }
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        CollectTopAnimatedTransforms(transform.GetChild(i), marked, out);
}

// Binds every live key into its slot; `marked` receives the Transforms a channel curve animates.
void BindKeys(TypeTreeCache& cache, const CurveKeyTable& table, Transform& root, dynamic_array<CurveTarget>& targets,
    dynamic_array<const Transform*>* marked, int32_t* channelMask)
{
    targets.resize_initialized(table.GetLiveCount(), CurveTarget());
    table.ForEach([&](const CurveKey& key, int32_t index) {
        // Keys arrive in bucket order, so the index decides the target's place, not the order of
        // the visits.
        if (index < 0 || size_t(index) >= targets.size())
            return;
        CurveTarget& target = targets[size_t(index)];
        if (!BindCurveKey(cache, key, target, root))
        {
            // A failed bind may already have written a handler or an object into the target.
            // Resetting it leaves a clean unbound entry, and the array keeps its length so the
            // other indices stay valid.
            target = CurveTarget();
            return;
        }
        // `marked` and `channelMask` are passed together or both null, so this test also guards
        // the use of `marked` below.
        if (channelMask == nullptr || key.type == nullptr || !key.type->IsDerivedFrom(Transform::GetTypeStatic()))
            return;
        UpdateChannelMask(key.attribute, *channelMask);
        if (*channelMask != 0 && target.targetObject != nullptr)
            marked->push_back(static_cast<const Transform*>(target.targetObject));
    });
}
}

// "[2]._Color.g" gives material index 2, name "_Color" and vector component 1; "_Cutoff" gives
// index 0 and a plain float. On failure the kind word stays unbound, but the index may already be
// set, so callers must go by the result.
bool ParseMaterialAttribute(const char* attribute, int32_t& materialIndex, int32_t& kindWord)
{
    materialIndex = 0;
    kindWord = kCurveTargetUnbound;
    const char* rest = attribute;
    if (attribute[0] == '[')
    {
        const char* dot = std::strchr(attribute, '.');
        if (dot == nullptr)
            return false;
        materialIndex = ReadSaturatedIndex(attribute + 1);
        rest = dot + 1;
    }
    const size_t length = std::strlen(attribute);
    const char last = length > 0 ? attribute[length - 1] : '\0';
    // The search starts after the index prefix, so the dot that ends "[2]" is not taken for the
    // one before the component.
    const char* dot = std::strchr(rest, '.');
    core::string name(kMemTempAlloc);
    int32_t kind = kCurveTargetMaterialFloat;
    int32_t component = 0;
    if (dot == nullptr)
        name = rest;
    else
    {
        name.assign(rest, dot - rest);
        // Only the first letter after the dot selects the kind. For scale and offset the
        // attribute's last letter selects the axis: "_MainTex.scale.y" gives component 1 and
        // "_MainTex.offset.x" component 2.
        switch (dot[1])
        {
        case 'a': case 'w': kind = kCurveTargetMaterialVector; component = 3; break;
        case 'b': case 'z': kind = kCurveTargetMaterialVector; component = 2; break;
        case 'g': case 'y': kind = kCurveTargetMaterialVector; component = 1; break;
        case 'x': kind = kCurveTargetMaterialVector; component = 0; break;
        case 'r':
            // An "r" must be the final character: "_Color.r" is accepted, "_Color.rgb" is not.
            if (dot + 2 != attribute + length)
                return false;
            kind = kCurveTargetMaterialVector;
            component = 0;
            break;
        case 's': kind = kCurveTargetMaterialScaleOffset; component = last == 'x' ? 0 : 1; break;
        case 'o': kind = kCurveTargetMaterialScaleOffset; component = last == 'x' ? 2 : 3; break;
        default: return false;
        }
    }
    // Built-in names carry their kind in the id's top bits, which the kind word has no room for.
    const FastPropertyName property = FastPropertyName::FromName(name.c_str());
    if (property.index < 0 || property.index > kMaxPackedPropertyId)
        return false;
    // Vector component 1 of property id 5 packs to 0x1000005B. Components stop at 3, so the word
    // is never negative and stays at or above kCurveTargetMaterialFloat, the bound
    // SetCurveTargetValue uses to recognise material targets.
    kindWord = PackMaterialKind(kind, property.index, component);
    return true;
}

// Success does not imply a non-null pointer: Transform channels are described by their kind alone,
// and material index 0 is stored as a null pointer. Other Transform and GameObject attributes fall
// through to the type tree, while a material attribute that fails to parse does not.
bool ResolveCurveAttribute(TypeTreeCache& cache, const RTTI* type, Object& target, const char* attribute, void*& pointer, int32_t& kind)
{
    pointer = nullptr;
    kind = kCurveTargetUnbound;
    if (type == Transform::GetTypeStatic())
    {
        kind = TransformChannelKind(attribute);
        if (kind != kCurveTargetUnbound)
            return true;
    }
    else if (type == Material::GetTypeStatic())
    {
        int32_t index = 0;
        if (!ParseMaterialAttribute(attribute, index, kind))
            return false;
        // Not an address: SetCurveTargetValue turns it back into an integer and looks up the
        // renderer's material with it.
        pointer = reinterpret_cast<void*>(intptr_t(index));
        return true;
    }
    else if (type == GameObject::GetTypeStatic() && std::strcmp(attribute, "m_IsActive") == 0)
    {
        pointer = &target;
        kind = kCurveTargetGameObjectActive;
        return true;
    }
    return ResolveThroughTypeTree(cache, target, attribute, pointer, kind);
}

bool BindCurveKey(TypeTreeCache& cache, const CurveKey& key, CurveTarget& out, Transform& root)
{
    Transform* transform = FindKeyTransform(key, root);
    if (transform == nullptr || transform->GetGameObjectPtr() == nullptr)
        return false;
    GameObject& go = transform->GetGameObject();
    Object* target = nullptr;
    void* pointer = nullptr;
    int32_t kind = kCurveTargetUnbound;
    // Cleared here because StoreTarget does not touch it and the test further down reads it; a
    // handler left from an earlier bind would skip resolving the attribute.
    out.customBinding = nullptr;
    if (key.type == GameObject::GetTypeStatic())
        target = &go;
    else if (key.type == Transform::GetTypeStatic())
        target = transform;
    else if (key.type == Material::GetTypeStatic())
        target = FirstRenderer(go);
    else
    {
        if (!BindThroughPropertyCache(key, out, go, *transform, pointer, kind))
            return false;
        target = out.targetObject;
    }
    if (target == nullptr)
        return false;
    // With a handler the kind is not examined, since the handler serves the value. Without one, an
    // unbound kind means the field still has to be found from the attribute.
    if (out.customBinding == nullptr && kind == kCurveTargetUnbound && !ResolveCurveAttribute(cache, key.type, *target, key.attribute, pointer, kind))
        return false;
    return StoreTarget(out, pointer, kind, *target);
}

bool BindReferenceCurveKey(TypeTreeCache& cache, const CurveKey& key, CurveTarget& out, Transform& root)
{
    out = CurveTarget();
    Transform* transform = FindKeyTransform(key, root);
    if (transform == nullptr || transform->GetGameObjectPtr() == nullptr || key.type == nullptr)
        return false;
    // The cache binds into a local target, so an unsuccessful attempt leaves `out` in its default
    // state for the fallback. The instance id is filled in here because the cache does not set it.
    if (PropertyBindingCache* bindings = GetPropertyBindingCache())
    {
        GenericBinding binding;
        bindings->CreateGenericBinding(key.path, key.type, key.script != nullptr ? key.script->GetInstanceID() : kInstanceIDNone, key.attribute, true,
                                       binding);
        CurveTarget bound;
        if (bindings->Bind(binding, *transform, bound) != nullptr && bound.targetObject != nullptr)
        {
            out = bound;
            out.targetInstanceID = bound.targetObject->GetInstanceID();
            return true;
        }
    }
    Object* component = transform->GetGameObject().QueryComponentByType(key.type);
    void* pointer = nullptr;
    int32_t kind = kCurveTargetUnbound;
    // The fallback accepts reference fields only; a float or bool field that resolves is refused,
    // as an instance id cannot be stored there.
    if (component == nullptr || !ResolveCurveAttribute(cache, key.type, *component, key.attribute, pointer, kind) || kind != kCurveTargetObjectReference)
        return false;
    return StoreTarget(out, pointer, kind, *component);
}

void BindCurveKeyTable(TypeTreeCache& cache, const CurveKeyTable& table, Transform& root, dynamic_array<CurveTarget>& targets,
    dynamic_array<Transform*>& topAnimatedTransforms, int32_t& channelMask)
{
    topAnimatedTransforms.clear();
    channelMask = 0;
    dynamic_array<const Transform*> marked(kMemTempAlloc);
    BindKeys(cache, table, root, targets, &marked, &channelMask);
    // Sorted by address for the binary search in the walk below; the resulting list still follows
    // the hierarchy's order.
    std::sort(marked.begin(), marked.end());
    CollectTopAnimatedTransforms(root, marked, topAnimatedTransforms);
}

void BindCurveKeyTableToGameObject(TypeTreeCache& cache, const CurveKeyTable& table, GameObject& go, dynamic_array<CurveTarget>& targets)
{
    Transform* root = go.QueryComponent<Transform>();
    if (root == nullptr)
    {
        // Without a Transform no path can be followed, yet there is still one unbound target per
        // live key, so indices from the table remain usable.
        targets.resize_initialized(table.GetLiveCount(), CurveTarget());
        for (CurveTarget& target : targets)
            target = CurveTarget();
        return;
    }
    BindKeys(cache, table, *root, targets, nullptr, nullptr);
}

// Pointer and kind are returned apart from `out` because BindCurveKey may still replace them
// through the type tree before StoreTarget writes them. Success can come with a null target
// object, which the caller has to check.
bool BindThroughPropertyCache(const CurveKey& key, CurveTarget& out, GameObject& go, Transform& found, void*& pointer, int32_t& kind)
{
    PropertyBindingCache* cache = GetPropertyBindingCache();
    if (cache == nullptr)
        return false;
    GenericBinding binding;
    cache->CreateGenericBinding(key.path, key.type, key.script != nullptr ? key.script->GetInstanceID() : kInstanceIDNone, key.attribute, false, binding);
    CurveTarget bound;
    if (cache->Bind(binding, found, bound) == nullptr)
        return false;
    pointer = bound.targetPtr;
    kind = bound.kind;
    out.customBinding = bound.customBinding;
    out.customAttribute = bound.customAttribute;
    out.targetObject = bound.targetObject;
    return true;
}
