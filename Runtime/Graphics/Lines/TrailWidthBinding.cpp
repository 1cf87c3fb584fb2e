/*
 * Exposes a trail's width multiplier to animation curves through one binding object that this code
 * owns. s_TrailBinding is both the owner and the registered flag: registering fills it once and
 * unregistering empties it, so either call can be repeated and a later registration starts afresh.
 */
#include "Runtime/Graphics/Lines/TrailWidthBinding.h"
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Animation/GenericPropertyBinding.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Graphics/Lines/TrailRenderer.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/MessageIdentifier.h"

namespace
{
GenericPropertyBinding* s_TrailBinding = nullptr;
}

float GetTrailWidthMultiplierForCurve(Object& trail)
{
    return static_cast<TrailRenderer&>(trail).GetParameters().widthMultiplier;
}

void SetTrailWidthMultiplierFromCurve(Object& trail, float value)
{
    // Writing goes through GetWritableParameters, not the GetParameters used for reading, because
    // the block may be shared.
    static_cast<TrailRenderer&>(trail).GetWritableParameters().widthMultiplier = value;
}

void RegisterTrailWidthMultiplierBinding()
{
    AnimationInterface* animation = GetAnimationInterface();
    if (animation == nullptr || s_TrailBinding != nullptr)
        return;
    s_TrailBinding = TOVAN_NEW_ALIGNED(GenericPropertyBinding, kMemAnimation, 16)();
    (void)s_TrailBinding->AddProperty("m_Parameters.widthMultiplier", GetFloatMessageParameterType(), &GetTrailWidthMultiplierForCurve,
                                 &SetTrailWidthMultiplierFromCurve);
    animation->RegisterCustomBinding(*TrailRenderer::GetTypeStatic(), kTrailWidthMultiplierBindingIndex, s_TrailBinding);
}

void UnregisterTrailWidthMultiplierBinding()
{
    if (s_TrailBinding == nullptr)
        return;
    // The animation module must drop its pointer before the binding is deleted, or it would be
    // left holding freed memory.
    GetAnimationModule().UnregisterCustomBinding(kTrailWidthMultiplierBindingIndex);
    TOVAN_DELETE(s_TrailBinding, kMemAnimation);
    s_TrailBinding = nullptr;
}
