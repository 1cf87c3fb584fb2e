// The stored form of the legacy Animation component, version 3: the default clip, the clip list,
// the wrap mode, two flags and the culling type. Version 2 stored the culling as the flag
// "m_AnimateOnlyIfVisible"; culling types 2 and 3 of older data read as 1.
#include "Modules/Animation/Legacy/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
template<class TransferFunction>
constexpr bool kIsSafeRead = std::is_same_v<TransferFunction, SafeBinaryRead>;
const int kCullingAsFlagVersion = 2;
}

template<class TransferFunction>
void Animation::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    TRANSFER(m_Animation);
    TRANSFER(m_Animations);
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        return;
    else
    {
        TRANSFER(m_WrapMode);
        if constexpr (kIsSafeRead<TransferFunction>)
        {
            if (transfer.IsOldVersion(kCullingAsFlagVersion))
            {
                bool animateOnlyIfVisible = false;
                transfer.Transfer(animateOnlyIfVisible, "m_AnimateOnlyIfVisible");
                m_CullingType = animateOnlyIfVisible ? kCullingBasedOnRenderers : kCullingAlwaysAnimate;
            }
        }
        TRANSFER(m_PlayAutomatically);
        TRANSFER_WITH_FLAGS(m_AnimatePhysics, kAlignBytesFlag);
        TRANSFER(m_CullingType);
        if constexpr (TransferFunction::kIsReading)
        {
            if (m_CullingType == 2 || m_CullingType == 3)
                m_CullingType = kCullingBasedOnRenderers;
        }
    }
}

IMPLEMENT_OBJECT_CLASS(Animation, {.persistentTypeID = 111, .callbacks = {.initialize = &Animation::InitializeClass, .cleanup = &Animation::CleanupClass}})
IMPLEMENT_TRANSFERS(Animation)
