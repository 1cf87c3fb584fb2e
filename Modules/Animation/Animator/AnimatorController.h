#pragma once
// The controller asset an Animator plays: one ControllerConstant block (layers, state machines,
// parameters and their defaults) drawn from the controller's own chunk memory, the clips its states
// play in stored order, the table that turns the block's name hashes back into names, and the
// state machine behaviours attached to states. Awakening makes it a user of its clips and builds
// the clip set of its clip list once; a clip's change reaches the controller's users as
// "OnDidModifyAnimatorController". Nothing writes the block, the set or the lists between an
// awake and the next clean-up or read, so other threads may read them then.
#include "Modules/Animation/Animator/Internal/AssetBlobTransfer.h"
#include "Modules/Animation/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animation/AnimationAllocator.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

struct MessageData;

class AnimatorController final : public RuntimeAnimatorController
{
    DECLARE_OBJECT_CLASS(AnimatorController, RuntimeAnimatorController)
public:
    static constexpr size_t kBlobChunkSize = 4096;

    AnimatorController(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AnimatorController() override;

    // Clears the data, then the base tells the users and unlinks both lists.
    void MainThreadCleanup() override;
    // With a constant and no clip set yet: links the clips and builds the clip set.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override {}

    const ControllerConstant* GetControllerConstant(bool) override { return m_Controller; }
    AnimatorClipSet* GetClipSet() override { return m_ClipSet; }
    const AnimationClipPPtrVector& GetAnimationClips() override { return m_AnimationClips; }
    // Always a copy of the stored characters, under the string label; "" for an unknown id.
    core::string StringFromID(uint32_t id) const override;
    const StateMachineBehaviourVector& GetBehaviours() override { return m_StateMachineBehaviours; }
    const StateMachineBehaviourVectorDescription& GetBehaviourRanges() override { return m_StateMachineBehaviourVectorDescription; }
    bool IsMultiThreaded() const override { return m_MultiThreadedStateMachine; }
    AnimationClipPPtrVector CopyAnimationClips() override;

    // The behaviours whose script class is `klass` or derives from it, in stored order; ids of
    // objects that are gone are left out. A class outside the state machine behaviour hierarchy
    // logs one error and answers nothing.
    dynamic_array<InstanceID> GetBehavioursOfClass(ScriptingClassPtr klass);

    // Back to the constructed state but for the name and the stored size: no constant, no clip
    // set, empty lists and table, chunks freed.
    void ClearData();

    uint32_t GetControllerSize() const { return m_ControllerSize; }
    const NameHashTable& GetTOS() const { return m_TOS; }
    ChainedBlockAllocator& GetBlobMemory() { return m_BlobMemory; }

    static void InitializeClass();

private:
    template<class TransferFunction> void TransferConstant(TransferFunction& transfer);
    // A constant header to read into, after one chunk sized from the stored size when the object's
    // data can hold it. False without memory.
    bool PrepareConstantForRead(uint64_t bytesLeft);
    // A constant whose read failed or that fails its checks is dropped, so that no awake uses it.
    void ValidateReadConstant(bool readFailed);

    static void OnDidModifyMotion(Object* receiver, int32_t, MessageData&);

    AnimationClipPPtrVector m_AnimationClips;
    ChainedBlockAllocator m_BlobMemory;
    ControllerConstant* m_Controller = nullptr;
    uint32_t m_ControllerSize = 0;
    AnimatorClipSet* m_ClipSet = nullptr;
    NameHashTable m_TOS;
    bool m_MultiThreadedStateMachine = true;
    StateMachineBehaviourVectorDescription m_StateMachineBehaviourVectorDescription;
    StateMachineBehaviourVector m_StateMachineBehaviours;
};

// Tells the controller's users that it changed (after a parameter change made by an Animator).
void NotifyAnimatorControllerModified(RuntimeAnimatorController& controller);
