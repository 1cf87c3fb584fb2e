/*
 * Connects animation curves to a sprite renderer's sprite reference through one handler object
 * owned by this library. ParseAttribute accepts the curve, ResolveAttribute tells which object
 * type it carries, and the get and set calls then act on the resolved target. Registration creates
 * the handler and unregistration deletes it, both on s_Binding.
 */
#include "Runtime/Sprites/SpriteReferenceBinding.h"
#include <cstring>
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Sprites/SpriteRenderer.h"

namespace
{
SpriteReferenceBinding* s_Binding = nullptr;

SpriteRenderer* AsRenderer(Object* target)
{
    // A missing target or one of another type yields null, so writes are ignored and reads return
    // kInstanceIDNone.
    return target != nullptr && target->Is<SpriteRenderer>() ? static_cast<SpriteRenderer*>(target) : nullptr;
}
}

void SpriteReferenceBinding::SetObjectReferenceValue(const ResolvedCurve& curve, InstanceID value)
{
    if (SpriteRenderer* renderer = AsRenderer(curve.target))
        renderer->SetSprite(value);
}

InstanceID SpriteReferenceBinding::GetObjectReferenceValue(const ResolvedCurve& curve)
{
    const SpriteRenderer* renderer = AsRenderer(curve.target);
    return renderer != nullptr ? renderer->GetSpriteInstanceID() : kInstanceIDNone;
}

bool SpriteReferenceBinding::ParseAttribute(const char* attributePath, bool isObjectReferenceCurve, PropertyCurveBinding& binding)
{
    if (!isObjectReferenceCurve || attributePath == nullptr || std::strcmp(attributePath, "m_Sprite") != 0)
        return false;
    binding.attribute = 0;
    binding.isObjectReferenceCurve = true;
    return true;
}

const RTTI* SpriteReferenceBinding::ResolveAttribute(const PropertyCurveBinding&, uint32_t& resolvedAttribute)
{
    resolvedAttribute = 0;
    return Sprite::GetTypeStatic();
}

void RegisterSpriteReferenceBinding()
{
    AnimationInterface* animation = GetAnimationInterface();
    // A second registration is ignored while a handler exists, so the animation module holds at
    // most one from here.
    if (animation == nullptr || s_Binding != nullptr)
        return;
    s_Binding = TOVAN_NEW_ALIGNED(SpriteReferenceBinding, kMemAnimation, 16)();
    animation->RegisterCustomBinding(*SpriteRenderer::GetTypeStatic(), kSpriteReferenceBindingIndex, s_Binding);
}

void UnregisterSpriteReferenceBinding()
{
    if (s_Binding == nullptr)
        return;
    // The module must drop its pointer before the handler is deleted, or it would keep a dangling
    // one.
    GetAnimationModule().UnregisterCustomBinding(kSpriteReferenceBindingIndex);
    TOVAN_DELETE(s_Binding, kMemAnimation);
    s_Binding = nullptr;
}
