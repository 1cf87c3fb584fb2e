#pragma once
// Animation of a sprite renderer's sprite: object-reference curves with the attribute "m_Sprite"
// read the renderer's sprite reference and write it through SpriteRenderer::SetSprite, so a
// keyed swap resizes and rebuilds like a script's assignment. Main thread.
#include <cstdint>
#include "Runtime/Animation/AnimatedPropertyHandler.h"

const int32_t kSpriteReferenceBindingIndex = 23;

class SpriteReferenceBinding final : public AnimatedPropertyHandler
{
public:
    float GetFloatValue(const ResolvedCurve&) override { return 0.0f; }
    void SetFloatValue(const ResolvedCurve&, float) override {}
    void SetObjectReferenceValue(const ResolvedCurve& curve, InstanceID value) override;
    InstanceID GetObjectReferenceValue(const ResolvedCurve& curve) override;
    // Only a reference curve named exactly "m_Sprite"; its attribute is 0.
    bool ParseAttribute(const char* attributePath, bool isObjectReferenceCurve, PropertyCurveBinding& binding) override;
    // The Sprite type, whatever the target.
    const RTTI* ResolveAttribute(const PropertyCurveBinding& binding, uint32_t& resolvedAttribute) override;
};

// Registered for SpriteRenderer when the animation module is present; nothing happens without it.
void RegisterSpriteReferenceBinding();
void UnregisterSpriteReferenceBinding();
