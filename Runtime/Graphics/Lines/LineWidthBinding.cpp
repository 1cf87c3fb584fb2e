/*
 * Exposes a line renderer's width multiplier to animation through a getter and a setter held by
 * one shared binding object. Registering creates that object and hands it to the animation
 * interface; unregistering takes it back and frees it. The static pointer records which state
 * holds, so repeating either call does nothing.
 */
#include "Runtime/Graphics/Lines/LineWidthBinding.h"
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Animation/GenericPropertyBinding.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Graphics/Lines/LineRenderer.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/MessageIdentifier.h"

namespace
{
GenericPropertyBinding* s_Binding = nullptr;

float GetWidthMultiplier(Object& renderer)
{
    return static_cast<LineRenderer&>(renderer).GetParameters().widthMultiplier;
}

void SetWidthMultiplier(Object& renderer, float value)
{
    static_cast<LineRenderer&>(renderer).GetWritableParameters().widthMultiplier = value;
}
}

void RegisterLineWidthMultiplierBinding()
{
    AnimationInterface* animation = GetAnimationInterface();
    // A second registration keeps the existing binding instead of allocating another and losing
    // the first.
    if (animation == nullptr || s_Binding != nullptr)
        return;
    s_Binding = TOVAN_NEW_ALIGNED(GenericPropertyBinding, kMemAnimation, 16)();
    (void)s_Binding->AddProperty("m_Parameters.widthMultiplier", GetFloatMessageParameterType(), &GetWidthMultiplier, &SetWidthMultiplier);
    animation->RegisterCustomBinding(*LineRenderer::GetTypeStatic(), kLineWidthMultiplierBindingIndex, s_Binding);
}

void UnregisterLineWidthMultiplierBinding()
{
    if (s_Binding == nullptr)
        return;
    // The index is unregistered before the object is freed, so the module is not left holding a
    // dangling pointer.
    GetAnimationModule().UnregisterCustomBinding(kLineWidthMultiplierBindingIndex);
    TOVAN_DELETE(s_Binding, kMemAnimation);
    s_Binding = nullptr;
}
