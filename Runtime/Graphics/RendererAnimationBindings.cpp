/*
 * Makes a renderer's material slots, material properties and receive-shadows switch animatable by
 * registering one handler for each under its own binding index. The two material handlers are
 * constructed with AnimatedRendererOf and reach a renderer through the view it returns, while the
 * shadow switch goes through a getter and setter pair working on floats. The three handlers are
 * shared file state: Initialize creates them, and Cleanup unregisters them before freeing them.
 * The shadow binding is created last, so its pointer also tells whether setup has run.
 */
#include "Runtime/Graphics/RendererAnimationBindings.h"
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Animation/GenericPropertyBinding.h"
#include "Runtime/Animation/RendererMaterialAnimation.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/MessageIdentifier.h"

namespace
{
// A renderer as the material animation handlers see it.
class RendererAnimationAccess final : public AnimatedRendererAccess
{
public:
    // Not owned. AnimatedRendererOf sets it before handing out the view, and the accessors
    // dereference it without a null check.
    Renderer* renderer = nullptr;

    uint32_t GetMaterialCount() const override { return uint32_t(renderer->GetMaterialCount()); }
    InstanceID GetMaterialInstanceID(uint32_t slot) const override { return renderer->GetMaterial(int32_t(slot)).GetInstanceID(); }
    void SetMaterial(uint32_t slot, InstanceID material) override
    {
        renderer->SetMaterial(MaterialReference::FromInstanceID(material), int32_t(slot));
    }
    const ShaderPropertySheet* GetCustomProperties() const override { return renderer->GetRendererData().customProperties; }
    ShaderPropertySheet& GetWritableCustomProperties() override { return renderer->GetWritableCustomProperties(); }
    uint16_t GetLightmapIndexDynamic() const override { return renderer->GetRendererData().realtimeLightmapIndex; }
};

RendererMaterialSlotHandler* s_MaterialSlots = nullptr;
RendererMaterialPropertyHandler* s_MaterialProperties = nullptr;
GenericPropertyBinding* s_ReceiveShadows = nullptr;
}

// One view per thread: a handler uses it within one call.
AnimatedRendererAccess* AnimatedRendererOf(Object& target)
{
    thread_local RendererAnimationAccess t_Access;
    // The cast below is unchecked, so the type is tested first. On a mismatch the view keeps the
    // renderer it had before.
    if (!target.Is<Renderer>())
        return nullptr;
    t_Access.renderer = static_cast<Renderer*>(&target);
    return &t_Access;
}

float GetReceiveShadowsForCurve(Object& renderer)
{
    return static_cast<Renderer&>(renderer).GetReceiveShadows() ? 1.0f : 0.0f;
}

void SetReceiveShadowsFromCurve(Object& renderer, float value)
{
    // The comparison is strict: 0.5 and -1 turn shadows on, while 0.0005 and 0.001 itself leave
    // them off.
    static_cast<Renderer&>(renderer).SetReceiveShadows(value > 0.001f || value < -0.001f);
}

void RendererAnimationBindings::Initialize()
{
    AnimationInterface* animation = GetAnimationInterface();
    // A repeated call stops here instead of replacing handlers that are still registered. Without
    // the animation interface nothing is created, and IsRegistered stays false.
    if (animation == nullptr || s_ReceiveShadows != nullptr)
        return;
    const RTTI& type = *Renderer::GetTypeStatic();
    s_MaterialSlots = TOVAN_NEW_ALIGNED(RendererMaterialSlotHandler, kMemAnimation, 16)(&AnimatedRendererOf);
    animation->RegisterCustomBinding(type, kRendererMaterialSlotBindingIndex, s_MaterialSlots);
    s_MaterialProperties = TOVAN_NEW_ALIGNED(RendererMaterialPropertyHandler, kMemAnimation, 16)(&AnimatedRendererOf);
    animation->RegisterCustomBinding(type, kRendererMaterialPropertyBindingIndex, s_MaterialProperties);
    s_ReceiveShadows = TOVAN_NEW_ALIGNED(GenericPropertyBinding, kMemAnimation, 16)();
    (void)s_ReceiveShadows->AddProperty("m_ReceiveShadows", GetBoolMessageParameterType(), &GetReceiveShadowsForCurve,
                                        &SetReceiveShadowsFromCurve);
    animation->RegisterCustomBinding(type, kRendererReceiveShadowsBindingIndex, s_ReceiveShadows);
}

void RendererAnimationBindings::Cleanup()
{
    // The module must not keep handlers that are about to be freed.
    AnimationInterface& animation = GetAnimationModule();
    if (s_MaterialSlots != nullptr)
        animation.UnregisterCustomBinding(kRendererMaterialSlotBindingIndex);
    if (s_MaterialProperties != nullptr)
        animation.UnregisterCustomBinding(kRendererMaterialPropertyBindingIndex);
    if (s_ReceiveShadows != nullptr)
        animation.UnregisterCustomBinding(kRendererReceiveShadowsBindingIndex);
    TOVAN_DELETE(s_MaterialSlots, kMemAnimation);
    TOVAN_DELETE(s_MaterialProperties, kMemAnimation);
    TOVAN_DELETE(s_ReceiveShadows, kMemAnimation);
    // Null pointers make IsRegistered answer false and let a later Initialize build and register
    // new handlers.
    s_MaterialSlots = nullptr;
    s_MaterialProperties = nullptr;
    s_ReceiveShadows = nullptr;
}

bool RendererAnimationBindings::IsRegistered()
{
    return s_ReceiveShadows != nullptr;
}
