/*
 * Loads, stores and wakes a controller asset, and passes changes of its clips on to its users. A
 * read goes through Transfer, which empties a live controller, reads the constant into the blob
 * chunks, reads the names and lists, and ends by checking the constant. AwakeFromLoad later links
 * the clips and builds the clip set in those same chunks. Because the constant and the clip set
 * are raw pointers into chunk memory, both have to be null before the chunks are released or
 * filled again. The helpers at the top convert the behaviour ranges between their flat form in
 * memory and their nested stored form.
 */
#include "Modules/Animation/Animator/AnimatorController.h"
#include "Modules/Animation/Bindings/AnimatorClipSet.h"
#include "Modules/Animation/Scripting/AnimationScriptingClasses.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/MessageHandler.h"

using assetblob::kReadsBinary;
using assetblob::RemainingObjectBytes;

namespace
{
// The constant block has binary and type-tree forms only.
template<class TransferFunction>
constexpr bool kVisitsConstant = kReadsBinary<TransferFunction> || std::is_same_v<TransferFunction, StreamedBinaryWrite> ||
    std::is_same_v<TransferFunction, GenerateTypeTreeTransfer>;

// The stored shapes of one behaviour range: a "pair" of the state key and the range.
struct StateKey
{
    uint32_t m_StateID = 0;
    int32_t m_LayerIndex = -1;
    DECLARE_SERIALIZE_NO_PPTR(StateKey)
};
struct StateRange
{
    uint32_t m_StartIndex = 0;
    uint32_t m_Count = 0;
    DECLARE_SERIALIZE_NO_PPTR(StateRange)
};
// Four fields of 4 bytes each (state, layer, start, count) make up the 16 of kMinStoredSize, so
// adding a field means raising that constant too.
struct StoredBehaviourRange
{
    StateKey first;
    StateRange second;
    DECLARE_SERIALIZE_NO_PPTR(pair)
    static constexpr uint64_t kMinStoredSize = 16;
};

// The ranges are stored as a "map" but kept, read and written in stored order like an array.
class StoredBehaviourRanges : public dynamic_array<StoredBehaviourRange>
{
public:
    // The temporary label fits because the list lives no longer than one
    // TransferBehaviourDescription call.
    StoredBehaviourRanges() : dynamic_array<StoredBehaviourRange>(kMemTempAlloc) {}
};
}

template<>
struct SerializeTraits<StoredBehaviourRanges>
{
    static const char* GetTypeString(const StoredBehaviourRanges*) { return "map"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr bool kIsBlittable = false;
    static constexpr uint64_t kMinStoredSize = 4;
    template<class TransferFunction>
    static void Transfer(StoredBehaviourRanges& data, TransferFunction& transfer) { transfer.TransferSTLStyleArray(data, kNoTransferFlags); }
};

namespace
{
template<class TransferFunction>
void StateKey::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_StateID);
    TRANSFER(m_LayerIndex);
}

template<class TransferFunction>
void StateRange::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_StartIndex);
    TRANSFER(m_Count);
}

template<class TransferFunction>
void StoredBehaviourRange::Transfer(TransferFunction& transfer)
{
    TRANSFER(first);
    TRANSFER(second);
}

// The description in its stored shape; what was read comes back into the table.
struct StoredBehaviourDescription
{
    StoredBehaviourRanges m_StateMachineBehaviourRanges;
    // Borrowed from the description and dereferenced without a check, so it must be set before
    // Transfer runs. A read fills the caller's array directly, which is why just the ranges need
    // copying back.
    dynamic_array<uint32_t>* indices = nullptr;
    DECLARE_SERIALIZE_NO_PPTR(StateMachineBehaviourVectorDescription)
};

template<class TransferFunction>
void StoredBehaviourDescription::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_StateMachineBehaviourRanges);
    transfer.Transfer(*indices, "m_StateMachineBehaviourIndices", kAlignBytesFlag);
}

// Converts on the way in and on the way out. A range with stateKey 7, layerKey 0, first 2 and
// count 3 is stored as {{7, 0}, {2, 3}}, and a read turns that back into the flat form.
template<class TransferFunction>
void TransferBehaviourDescription(TransferFunction& transfer, StateMachineBehaviourVectorDescription& description)
{
    StoredBehaviourDescription stored;
    stored.indices = &description.m_StateMachineBehaviourIndices;
    for (const BehaviourRange& range : description.m_StateMachineBehaviourRanges)
        stored.m_StateMachineBehaviourRanges.push_back({{range.stateKey, range.layerKey}, {range.first, range.count}});
    transfer.Transfer(stored, "m_StateMachineBehaviourVectorDescription");
    if constexpr (TransferFunction::kIsReading)
    {
        dynamic_array<BehaviourRange>& ranges = description.m_StateMachineBehaviourRanges;
        // Emptied first so that a read replaces the old ranges instead of appending to them. The
        // initializer below is positional and relies on the field order of BehaviourRange.
        ranges.clear();
        for (const StoredBehaviourRange& pair : stored.m_StateMachineBehaviourRanges)
            ranges.push_back(BehaviourRange{pair.first.m_StateID, pair.first.m_LayerIndex, pair.second.m_StartIndex, pair.second.m_Count});
    }
}
}

AnimatorController::AnimatorController(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_AnimationClips(kMemDynamicArray), m_BlobMemory(label, kBlobChunkSize), m_StateMachineBehaviours(kMemDynamicArray)
{
}

AnimatorController::~AnimatorController()
{
    // The constant and the clip set live in the chunks.
    m_Controller = nullptr;
    m_ClipSet = nullptr;
    m_BlobMemory.Release();
}

// Both pointers are nulled before the release so that neither is left pointing into freed chunks.
// Users are not told from here; a caller that clears a live controller has to notify them itself,
// as Transfer does.
void AnimatorController::ClearData()
{
    m_ClipSet = nullptr;
    m_Controller = nullptr;
    m_TOS.clear();
    m_BlobMemory.Release();
    m_AnimationClips.clear_dealloc();
    m_StateMachineBehaviours.clear_dealloc();
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourIndices.clear_dealloc();
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges.clear_dealloc();
    m_MultiThreadedStateMachine = true;
}

void AnimatorController::MainThreadCleanup()
{
    // By the time the base tells the users, the constant and clip set getters already answer null,
    // so nobody picks up a pointer into the freed chunks.
    ClearData();
    Super::MainThreadCleanup();
}

void AnimatorController::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A second awake finds the clip set and changes nothing. A controller whose constant was
    // dropped after a bad read stops here as well, with no clip links and no clip set.
    if (m_ClipSet != nullptr || m_Controller == nullptr)
        return;
    RegisterClipDependencies();
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    // Null references are not filtered out, so position i in the ids is still clip i of the stored
    // list.
    ids.reserve(m_AnimationClips.size());
    for (const PPtr<AnimationClip>& clip : m_AnimationClips)
        ids.push_back(clip.GetInstanceID());
    // Drawn from the same chunks as the constant, so the set is never freed on its own and goes
    // with the next release.
    m_ClipSet = CreateAnimatorClipSetFromIds(ids.data(), ids.size(), m_BlobMemory);
}

core::string AnimatorController::StringFromID(uint32_t id) const
{
    NameHashTable::const_iterator found = m_TOS.find(id);
    if (found == m_TOS.end())
        return core::string(kMemString);
    // A copy of the characters: a stored string may refer to characters that ClearData frees.
    return core::string(found->second.c_str(), found->second.size(), kMemString);
}

AnimationClipPPtrVector AnimatorController::CopyAnimationClips()
{
    // The caller gets its own list under the same memory label and may change it without touching
    // the one that other threads may be reading.
    AnimationClipPPtrVector copy(m_AnimationClips.get_memory_label());
    copy.assign(m_AnimationClips.data(), m_AnimationClips.data() + m_AnimationClips.size());
    return copy;
}

dynamic_array<InstanceID> AnimatorController::GetBehavioursOfClass(ScriptingClassPtr klass)
{
    dynamic_array<InstanceID> found(kMemDynamicArray);
    ScriptingClassPtr base = GetAnimationScriptingClasses().stateMachineBehaviour;
    // The base class can itself be null, in which case nothing can match and the message falls
    // back to a literal name for it.
    if (klass == nullptr || base == nullptr || !IsScriptingSubclassOf(klass, base))
    {
        ErrorStringObjectFormat(GetInstanceID(), "'%s' is not a sub class of '%s'", klass != nullptr ? GetScriptingClassName(klass) : "null",
            base != nullptr ? GetScriptingClassName(base) : "StateMachineBehaviour");
        return found;
    }
    for (const PPtr<MonoBehaviour>& reference : m_StateMachineBehaviours)
    {
        if (reference.IsNull())
            continue;
        MonoBehaviour* behaviour = reference.Get();
        // An object that no longer resolves and a behaviour without a script class both end up
        // with a null class here, and both are skipped.
        ScriptingClassPtr behaviourClass = behaviour != nullptr ? behaviour->GetClass() : nullptr;
        if (behaviourClass != nullptr && IsScriptingSubclassOf(behaviourClass, klass))
            found.push_back(reference.GetInstanceID());
    }
    return found;
}

void AnimatorController::OnDidModifyMotion(Object* receiver, int32_t, MessageData&)
{
    // The cast holds because InitializeClass registers this callback for this type. It just
    // forwards the message and rebuilds nothing.
    static_cast<AnimatorController*>(receiver)->NotifyObjectUsers(kOnDidModifyAnimatorController);
}

void AnimatorController::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnDidModifyMotion, &OnDidModifyMotion, nullptr);
    // A deleted clip shares the callback of a modified one: to the controller's users both mean
    // that the controller changed.
    GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnDidDeleteMotion, &OnDidModifyMotion, nullptr);
}

void NotifyAnimatorControllerModified(RuntimeAnimatorController& controller)
{
    controller.NotifyObjectUsers(kOnDidModifyAnimatorController);
}

// ---- Stored form ------------------------------------------------------------------------------

bool AnimatorController::PrepareConstantForRead(uint64_t bytesLeft)
{
    // The stored size only sizes the first chunk. A size beyond what the object's own bytes could
    // plausibly hold is not trusted with an allocation; the chunks then grow as the constant is
    // read.
    const uint64_t size = m_ControllerSize;
    // With 1000 bytes left, a stored size of 1800 is reserved up front, while 5000 exceeds the
    // limit of 2000 and reserves nothing. Neither case fails the read. The reservation comes
    // before the header is allocated so that the first chunk can serve it.
    if (size != 0 && size <= 2 * bytesLeft)
        m_BlobMemory.Reserve(size_t(size));
    m_Controller = AnimationNew<ControllerConstant>(m_BlobMemory);
    return m_Controller != nullptr;
}

// When the read failed, the condition short-circuits, so the check never walks a half-filled
// constant. The clip list, names and behaviours stay; the null constant is what makes
// AwakeFromLoad return early.
void AnimatorController::ValidateReadConstant(bool readFailed)
{
    // A failed read has been reported by the reader; a constant that fails its checks by the
    // check. Either way no awake may evaluate it.
    if (m_Controller == nullptr || (!readFailed && CheckControllerConstant(*m_Controller)))
        return;
    m_Controller = nullptr;
    m_ClipSet = nullptr;
    m_BlobMemory.Release();
}

template<class TransferFunction>
void AnimatorController::TransferConstant(TransferFunction& transfer)
{
    void* previous = transfer.GetUserData();
    // User data is an untyped pointer, so the cast to the base class fixes which type it must be
    // cast back to. The previous value is put back at the end because the transfer goes on to
    // other fields.
    transfer.SetUserData(static_cast<AnimationAllocator*>(&m_BlobMemory));
    if constexpr (kReadsBinary<TransferFunction>)
    {
        // After an earlier error the constant is left null and nothing is allocated for it.
        if (!transfer.HasReadError())
        {
            if (PrepareConstantForRead(RemainingObjectBytes(transfer)))
                transfer.Transfer(*m_Controller, "m_Controller");
            else
            {
                // The constant's bytes have not been consumed at this point, so carrying on would
                // read them as the fields that follow. The whole read is failed instead.
                ErrorStringObjectFormat(GetInstanceID(), "AnimatorController '%s': no memory for its constant.", GetName());
                blob_detail::FailRead(transfer);
            }
        }
    }
    else
    {
        // Without a constant an empty one is written (and described), never allocated.
        ControllerConstant empty;
        transfer.Transfer(m_Controller != nullptr ? *m_Controller : empty, "m_Controller");
    }
    transfer.SetUserData(previous);
}

template<class TransferFunction>
void AnimatorController::Transfer(TransferFunction& transfer)
{
    if constexpr (kReadsBinary<TransferFunction>)
    {
        // Reading again into a live controller starts from nothing: the old constant, clip set and
        // lists go (users hear of it first), so the next awake rebuilds them.
        if (m_Controller != nullptr || m_ClipSet != nullptr)
        {
            // Sent while the old constant and clip set still exist, so that users can let go of
            // their pointers before the memory is freed.
            NotifyObjectUsers(kOnDidModifyAnimatorController);
            ClearData();
        }
    }
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        // The constant and the name table hold no references.
        TRANSFER(m_AnimationClips);
        TRANSFER(m_StateMachineBehaviours);
    }
    else
    {
        // Must come before the constant, because PrepareConstantForRead sizes the first chunk from
        // it. On a write the number goes out as it was read; it is not recomputed.
        TRANSFER(m_ControllerSize);
        if constexpr (kVisitsConstant<TransferFunction>)
            TransferConstant(transfer);
        assetblob::TransferNameTable(transfer, m_TOS, "m_TOS", *this, "AnimatorController");
        TRANSFER_WITH_FLAGS(m_AnimationClips, kAlignBytesFlag);
        TransferBehaviourDescription(transfer, m_StateMachineBehaviourVectorDescription);
        TRANSFER_WITH_FLAGS(m_StateMachineBehaviours, kAlignBytesFlag);
        // The list before it ends aligned, so this one-byte bool is followed by three bytes of
        // padding.
        TRANSFER_WITH_FLAGS(m_MultiThreadedStateMachine, TransferMetaFlags(kHideInEditorMask | kAlignBytesFlag));
        if constexpr (kReadsBinary<TransferFunction>)
        {
            // Runs last so that an error in a later field, such as the clip list, also drops the
            // constant.
            ValidateReadConstant(transfer.HasReadError());
        }
    }
}

// The number 91 identifies the type in stored data, so changing it would break existing assets.
IMPLEMENT_OBJECT_CLASS(AnimatorController, {.persistentTypeID = 91, .callbacks = {.initialize = &AnimatorController::InitializeClass}})
IMPLEMENT_TRANSFERS(AnimatorController)
