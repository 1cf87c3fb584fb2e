// The stored settings of the Animator (class version 3): two references, the culling and update
// modes and four flags, 40 bytes after the Behaviour part. Version 2 and older data stored the
// update mode as the flag "m_AnimatePhysics".
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/Avatar.h"
#include "Modules/Animation/Animator/RuntimeAnimatorController.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
template<class TransferFunction>
constexpr bool kIsSafeRead = std::is_same_v<TransferFunction, SafeBinaryRead>;
}

template<class TransferFunction>
void Animator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    TRANSFER(m_Avatar);
    TRANSFER(m_Controller);
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        return;
    else
    {
        TRANSFER(m_CullingMode);
        TRANSFER(m_UpdateMode);
        TRANSFER_WITH_FLAGS(m_ApplyRootMotion, kDontAnimate);
        TRANSFER_WITH_FLAGS(m_LinearVelocityBlending, TransferMetaFlags(kDontAnimate | kAlignBytesFlag));
        if constexpr (kIsSafeRead<TransferFunction>)
        {
            if (transfer.IsVersionSmallerOrEqual(2))
            {
                // The old flag decides the mode, whatever mode the data also holds.
                bool animatePhysics = false;
                transfer.Transfer(animatePhysics, "m_AnimatePhysics");
                m_UpdateMode = animatePhysics ? kUpdateModeAnimatePhysics : kUpdateModeNormal;
            }
        }
        TRANSFER_WITH_FLAGS(m_HasTransformHierarchy, kDontAnimate);
        TRANSFER_WITH_FLAGS(m_AllowConstantClipSamplingOptimization, TransferMetaFlags(kDontAnimate | kAlignBytesFlag));
    }
}

IMPLEMENT_OBJECT_CLASS(Animator, {.persistentTypeID = 95, .awakeQueueList = kAwakeQueueAnimators,
                                  .callbacks = {.initialize = &Animator::InitializeClass, .cleanup = &Animator::CleanupClass}})
IMPLEMENT_TRANSFERS(Animator)
