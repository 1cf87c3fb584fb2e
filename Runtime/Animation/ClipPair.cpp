/*
 * Chooses between two clip ids by resolving the override pointer, not merely its id.
 */
#include "Runtime/Animation/ClipPair.h"
#include "Runtime/Animation/AnimationClip.h"

InstanceID ClipPair::GetEffective() const
{
    if (!m_OverrideClip.IsNull() && m_OverrideClip.Get() != nullptr)
        return m_OverrideClip.GetInstanceID();
    return m_OriginalClip.GetInstanceID();
}
