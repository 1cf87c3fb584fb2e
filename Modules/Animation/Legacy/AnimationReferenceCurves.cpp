// Object-reference curves of the legacy Animation component (a sprite renderer's sprite, a
// reference field): their values are objects, which cannot be blended, so each target takes the
// key of the first state that animates it in the states' order (highest layer first) among
// those enabled with a weight: its last key at or before the state's clip time, or its first key
// before that.
#include <cstring>
#include "Modules/Animation/Bindings/CurveKeyTable.h"
#include "Modules/Animation/Bindings/LegacyCurveBinding.h"
#include "Modules/Animation/Bindings/TypeTreeCache.h"
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Animation/Legacy/AnimationState.h"
#include "Modules/Animation/Legacy/Internal/LegacyHelpers.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Transform.h"

namespace
{
const float kMinimumReferenceWeight = 0.0001f;

// Keys are in time order.
const PPtrKeyframe* KeyAt(const dynamic_array<PPtrKeyframe>& keys, float time)
{
    if (keys.empty())
        return nullptr;
    const PPtrKeyframe* found = &keys[0];
    for (const PPtrKeyframe& key : keys)
        if (key.time <= time)
            found = &key;
    return found;
}
}

void Animation::ApplyReferenceCurves()
{
    GameObject* go = GetGameObjectPtr();
    Transform* root = go != nullptr ? go->QueryTransform() : nullptr;
    TypeTreeCache* cache = GetTypeTreeCache();
    if (root == nullptr || cache == nullptr)
        return;
    CurveKeyTable written;
    bool tableReady = false;
    for (AnimationState* state : m_AnimationStates)
    {
        AnimationClip* clip = state->GetClip();
        if (clip == nullptr || clip->GetPPtrCurves().empty() || !state->IsEnabled() || state->GetWeight() <= kMinimumReferenceWeight)
            continue;
        if (!tableReady)
        {
            written.Init();
            tableReady = true;
        }
        for (const PPtrCurve& curve : clip->GetPPtrCurves())
        {
            const PPtrKeyframe* key = KeyAt(curve.curve, state->GetClipTime());
            const CurveKey target = legacy::ClipCurveKey(curve);
            // A higher state already set this target.
            if (key == nullptr || written.Find(target) >= 0)
                continue;
            (void)written.Insert(target);
            CurveTarget bound;
            if (!BindReferenceCurveKey(*cache, target, bound, *root))
                continue;
            // A field written behind its owner's back is taken up as after any animated write; a
            // handler applies the value itself.
            if (bound.SetObjectReference(key->value.GetInstanceID()) && bound.customBinding == nullptr)
                CurveTarget::AwakeTarget(*bound.targetObject);
        }
    }
}
