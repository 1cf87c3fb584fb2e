#pragma once
// One clip of a controller played by another: the clip to replace and the one that replaces it,
// stored as "AnimationClipOverride". Main thread (the ids resolve through the object map).
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Objects/PPtr.h"

class AnimationClip;

struct ClipPair
{
    PPtr<AnimationClip> m_OriginalClip;
    PPtr<AnimationClip> m_OverrideClip;

    InstanceID GetOverride() const { return m_OverrideClip.GetInstanceID(); }
    // The override while it is set and its clip exists (loaded or loadable), else the original.
    InstanceID GetEffective() const;

    DECLARE_SERIALIZE(AnimationClipOverride)
    static constexpr uint64_t kMinStoredSize = 24;
};

template<class TransferFunction>
void ClipPair::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_OriginalClip);
    TRANSFER(m_OverrideClip);
}
