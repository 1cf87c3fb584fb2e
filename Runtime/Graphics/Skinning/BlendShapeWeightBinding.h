#pragma once
// Animation of a skinned renderer's blend-shape weights: float curves whose attribute is
// "blendShape." followed by the channel name, hashed with CRC-32. The channel is found by that
// hash on the renderer's current mesh whenever a value is read or written, so a curve follows a
// mesh change and reads 0 (writes nothing) where the mesh lacks the channel.
#include <cstdint>
#include "Runtime/Animation/AnimatedPropertyHandler.h"
#include "Runtime/Core/Containers/String.h"

class SkinnedMeshRenderer;

const int32_t kBlendShapeWeightBindingIndex = 20;

class BlendShapeWeightBinding final : public AnimatedPropertyHandler
{
public:
    float GetFloatValue(const ResolvedCurve& curve) override;
    void SetFloatValue(const ResolvedCurve& curve, float value) override;
    void SetObjectReferenceValue(const ResolvedCurve&, InstanceID) override {}
    InstanceID GetObjectReferenceValue(const ResolvedCurve&) override { return kInstanceIDNone; }
    bool ParseAttribute(const char* attributePath, bool isObjectReferenceCurve, PropertyCurveBinding& binding) override;
    const RTTI* ResolveAttribute(const PropertyCurveBinding& binding, uint32_t& resolvedAttribute) override;
};

// The channel of the renderer's mesh whose name hash is `hash`, or -1.
int32_t FindBlendShapeChannel(const SkinnedMeshRenderer& renderer, uint32_t hash);
// "m_BlendShapeWeights.Array.data[<index>]".
core::string BlendShapeIndexToPath(int32_t index);
// "blendShape.<channel name>" for a weight path naming a channel of the renderer's mesh, else "".
core::string BlendShapePathToAttribute(const SkinnedMeshRenderer* renderer, const char* path);

void RegisterBlendShapeWeightBinding();
void UnregisterBlendShapeWeightBinding();
