#pragma once
// A stored AnimatorController composed field by field, in the stored order, so that tests and fuzz
// seeds can store what the engine itself would never write (duplicate names, any stored size, any
// constant).
#include <utility>
#include "Modules/Animation/Animator/AnimatorController.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/BlobTransfer.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/Transfer.h"

namespace controllertest
{
// The stored form of an AnimatorController, in its field order.
struct StoredController
{
    core::string m_Name;
    uint32_t m_ControllerSize = 0;
    ControllerConstant* constant = nullptr;
    // Stored in this order, duplicates included.
    dynamic_array<std::pair<uint32_t, core::string>> m_TOS = dynamic_array<std::pair<uint32_t, core::string>>(kMemTempAlloc);
    dynamic_array<PPtr<AnimationClip>> m_AnimationClips = dynamic_array<PPtr<AnimationClip>>(kMemTempAlloc);
    // (state id, layer, first, count) per range.
    dynamic_array<uint32_t> ranges = dynamic_array<uint32_t>(kMemTempAlloc);
    dynamic_array<uint32_t> m_StateMachineBehaviourIndices = dynamic_array<uint32_t>(kMemTempAlloc);
    dynamic_array<PPtr<MonoBehaviour>> m_StateMachineBehaviours = dynamic_array<PPtr<MonoBehaviour>>(kMemTempAlloc);
    bool m_MultiThreadedStateMachine = true;

    DECLARE_SERIALIZE(StoredController)
};

template<class TransferFunction>
void StoredController::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    TRANSFER(m_ControllerSize);
    ControllerConstant empty;
    transfer.Transfer(constant != nullptr ? *constant : empty, "m_Controller");
    TRANSFER(m_TOS);
    TRANSFER_WITH_FLAGS(m_AnimationClips, kAlignBytesFlag);
    uint32_t rangeCount = uint32_t(ranges.size() / 4);
    transfer.TransferBasicData(rangeCount);
    for (uint32_t& word : ranges)
        transfer.TransferBasicData(word);
    TRANSFER_WITH_FLAGS(m_StateMachineBehaviourIndices, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_StateMachineBehaviours, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_MultiThreadedStateMachine, kAlignBytesFlag);
}

inline dynamic_array<uint8_t> WriteStored(StoredController& stored, AnimationAllocator& allocator)
{
    dynamic_array<uint8_t> bytes;
    ByteArrayCacheWriter target(bytes);
    StreamedBinaryWrite transfer(kIgnoreHierarchyLinks);
    transfer.SetUserData(&allocator);
    transfer.GetCachedWriter().InitWrite(target);
    stored.Transfer(transfer);
    (void)transfer.GetCachedWriter().CompleteWriting();
    return bytes;
}

}
