/*
 * Connects animation curves to blend-shape weights and converts between the two spellings of a
 * weight: the indexed property path and the channel-name attribute. Parsing reduces the attribute
 * to a name hash, resolving passes that hash on, and reads and writes look the channel up by it on
 * the target's mesh. One shared binding object is created on registration and must be unregistered
 * before it is freed.
 */
#include "Runtime/Graphics/Skinning/BlendShapeWeightBinding.h"
#include <cstring>
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/MessageIdentifier.h"

namespace
{
const char kAttributePrefix[] = "blendShape.";
const char kPathPrefix[] = "m_BlendShapeWeights.Array.data[";
BlendShapeWeightBinding* s_Binding = nullptr;

SkinnedMeshRenderer* AsRenderer(Object* target)
{
    // The type check comes before the cast, so a null target or one of another type gives null,
    // and the accessors then read 0 or write nothing.
    return target != nullptr && target->Is<SkinnedMeshRenderer>() ? static_cast<SkinnedMeshRenderer*>(target) : nullptr;
}
}

int32_t FindBlendShapeChannel(const SkinnedMeshRenderer& renderer, uint32_t hash)
{
    Mesh* mesh = renderer.GetMesh();
    return mesh != nullptr ? mesh->GetBlendShapeData().FindChannelByNameHash(hash) : -1;
}

float BlendShapeWeightBinding::GetFloatValue(const ResolvedCurve& curve)
{
    SkinnedMeshRenderer* renderer = AsRenderer(curve.target);
    if (renderer == nullptr)
        return 0.0f;
    // The attribute is a name hash, not a channel index, so it needs this lookup on each access.
    const int32_t channel = FindBlendShapeChannel(*renderer, curve.attribute);
    return channel >= 0 ? renderer->GetBlendShapeWeight(channel) : 0.0f;
}

void BlendShapeWeightBinding::SetFloatValue(const ResolvedCurve& curve, float value)
{
    SkinnedMeshRenderer* renderer = AsRenderer(curve.target);
    if (renderer == nullptr)
        return;
    const int32_t channel = FindBlendShapeChannel(*renderer, curve.attribute);
    if (channel >= 0)
        renderer->SetBlendShapeWeight(channel, value);
}

bool BlendShapeWeightBinding::ParseAttribute(const char* attributePath, bool isObjectReferenceCurve, PropertyCurveBinding& binding)
{
    // sizeof counts the terminating zero, hence the minus one: the prefix is 11 characters long.
    const size_t prefix = sizeof(kAttributePrefix) - 1;
    if (isObjectReferenceCurve || attributePath == nullptr || std::strncmp(attributePath, kAttributePrefix, prefix) != 0)
        return false;
    const char* name = attributePath + prefix;
    const size_t length = std::strlen(name);
    // For "blendShape.Smile" the hash covers "Smile" alone; a bare prefix is accepted with
    // attribute 0.
    binding.attribute = length == 0 ? 0u : ComputeCRC32(name, length);
    binding.isObjectReferenceCurve = false;
    return true;
}

const RTTI* BlendShapeWeightBinding::ResolveAttribute(const PropertyCurveBinding& binding, uint32_t& resolvedAttribute)
{
    // The hash is not turned into a channel index here, because an index would go stale when the
    // mesh changes.
    resolvedAttribute = binding.attribute;
    return GetFloatMessageParameterType();
}

core::string BlendShapeIndexToPath(int32_t index)
{
    core::string path(kPathPrefix);
    path += IntToString(index);
    path += "]";
    return path;
}

core::string BlendShapePathToAttribute(const SkinnedMeshRenderer* renderer, const char* path)
{
    const size_t prefix = sizeof(kPathPrefix) - 1;
    if (renderer == nullptr || path == nullptr || std::strncmp(path, kPathPrefix, prefix) != 0)
        return core::string();
    // The index stays 64-bit until it is checked against the channel count, so a huge number
    // cannot wrap into a valid channel when narrowed.
    const int64_t index = StringToInt(path + prefix);
    Mesh* mesh = renderer->GetMesh();
    if (mesh == nullptr || index < 0 || index >= int64_t(mesh->GetBlendShapeData().channels.size()))
        return core::string();
    core::string attribute(kAttributePrefix);
    attribute += mesh->GetBlendShapeData().GetChannelName(int32_t(index));
    return attribute;
}

void RegisterBlendShapeWeightBinding()
{
    AnimationInterface* animation = GetAnimationInterface();
    // A repeated call does nothing; without the animation interface no binding is made, and a
    // later call can still register it.
    if (animation == nullptr || s_Binding != nullptr)
        return;
    s_Binding = TOVAN_NEW_ALIGNED(BlendShapeWeightBinding, kMemAnimation, 16)();
    animation->RegisterCustomBinding(*SkinnedMeshRenderer::GetTypeStatic(), kBlendShapeWeightBindingIndex, s_Binding);
}

void UnregisterBlendShapeWeightBinding()
{
    if (s_Binding == nullptr)
        return;
    // The animation side must drop its pointer before the object is deleted.
    GetAnimationModule().UnregisterCustomBinding(kBlendShapeWeightBindingIndex);
    TOVAN_DELETE(s_Binding, kMemAnimation);
    s_Binding = nullptr;
}
