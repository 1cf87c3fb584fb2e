/*
 * Answers clip queries by looking a clip up in the base's list and then in the override pairs,
 * with the derived lists and the clip set cached until ClearCaches. Changes arrive from two sides:
 * the setters edit the base or the pairs directly, while the base and the clips report theirs
 * through OnBaseOrClipChanged. Either way the users of this controller are notified, so changes
 * travel down from the base to whoever plays it. Whatever changes m_Controller must also call
 * LinkBase, or the messages keep coming from the old base.
 */
#include "Modules/Animation/Animator/AnimatorOverrideController.h"
#include <algorithm>
#include <cstring>
#include "Modules/Animation/Bindings/AnimatorClipSet.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
// An ID can outlive its clip, so a nonzero ID alone proves nothing; it has to resolve to an
// object.
bool ClipExists(InstanceID id)
{
    return id != kInstanceIDNone && PPtr<AnimationClip>::FromInstanceID(id).Get() != nullptr;
}

// The getters return references, so the empty result for a missing base needs storage that
// outlives the call.
const StateMachineBehaviourVector& NoBehaviours()
{
    static const StateMachineBehaviourVector empty(kMemDynamicArray);
    return empty;
}

const StateMachineBehaviourVectorDescription& NoBehaviourRanges()
{
    static const StateMachineBehaviourVectorDescription empty;
    return empty;
}

void LogNesting(const Object& base, const Object& controller)
{
    ErrorStringFormat("Cannot nest AnimatorOverrideController '%s' with '%s'.", base.GetName(), controller.GetName());
}
}

AnimatorOverrideController::AnimatorOverrideController(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_Clips(kMemDynamicArray)
    , m_Allocator(label)
    , m_ControllerLink(*this)
    , m_OriginalClips(label)
    , m_EffectiveClips(label)
{
}

// The clip set was allocated from m_Allocator and is freed in the destructor body, while that
// member still exists.
AnimatorOverrideController::~AnimatorOverrideController()
{
    DestroyAnimatorClipSet(m_ClipSet, m_Allocator);
    m_ClipSet = nullptr;
}

void AnimatorOverrideController::MainThreadCleanup()
{
    m_ControllerLink.Clear();
    Super::MainThreadCleanup();
}

// Resolved anew on every call, so a base that is destroyed or loaded later is noticed without any
// message. The result may therefore be null even when an ID is stored.
RuntimeAnimatorController* AnimatorOverrideController::GetBase() const
{
    RuntimeAnimatorController* base = m_Controller.Get();
    // A stored base that is itself an override controller counts as none: forwarding through a
    // chain of override controllers (possibly a cycle) is never followed.
    return base != nullptr && !base->Is<AnimatorOverrideController>() ? base : nullptr;
}

// The target comes from GetBase rather than from m_Controller, so a nested override controller is
// not linked and its changes are not passed on.
void AnimatorOverrideController::LinkBase()
{
    if (RuntimeAnimatorController* base = GetBase())
        m_ControllerLink.SetTarget(base->GetUserList());
    else
        m_ControllerLink.Clear();
}

void AnimatorOverrideController::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Reads the stored pointer directly: GetBase reports a nested controller as null, and the
    // error would go unlogged.
    RuntimeAnimatorController* stored = m_Controller.Get();
    if (stored != nullptr && stored->Is<AnimatorOverrideController>())
        LogNesting(*stored, *this);
    LinkBase();
    NotifyObjectUsers(kOnDidModifyAnimatorController);
    if (m_ClipSet == nullptr)
        RebuildClipBindingSet();
}

void AnimatorOverrideController::SetController(InstanceID id)
{
    // None skips the nesting check and is a valid argument that removes the base. An ID that does
    // not resolve yet is also accepted; should it turn out to be an override controller, GetBase
    // hides it.
    if (id != kInstanceIDNone)
    {
        RuntimeAnimatorController* next = PPtr<RuntimeAnimatorController>::FromInstanceID(id).Get();
        if (next != nullptr && next->Is<AnimatorOverrideController>())
        {
            LogNesting(*next, *this);
            return;
        }
    }
    if (id == m_Controller.GetInstanceID())
        return;
    m_ControllerLink.Clear();
    m_Controller.SetInstanceID(id);
    LinkBase();
    // Emptied before the users are told, because a user that asks for the clips while handling the
    // message would otherwise get the old base's list.
    ClearCaches();
    NotifyObjectUsers(kOnDidModifyAnimatorController);
}

// ---- Forwarding ---------------------------------------------------------------------------------

const ControllerConstant* AnimatorOverrideController::GetControllerConstant(bool flag)
{
    RuntimeAnimatorController* base = GetBase();
    return base != nullptr ? base->GetControllerConstant(flag) : nullptr;
}

core::string AnimatorOverrideController::StringFromID(uint32_t id) const
{
    RuntimeAnimatorController* base = GetBase();
    return base != nullptr ? base->StringFromID(id) : core::string(kMemString);
}

const StateMachineBehaviourVector& AnimatorOverrideController::GetBehaviours()
{
    RuntimeAnimatorController* base = GetBase();
    return base != nullptr ? base->GetBehaviours() : NoBehaviours();
}

const StateMachineBehaviourVectorDescription& AnimatorOverrideController::GetBehaviourRanges()
{
    RuntimeAnimatorController* base = GetBase();
    return base != nullptr ? base->GetBehaviourRanges() : NoBehaviourRanges();
}

bool AnimatorOverrideController::IsMultiThreaded() const
{
    RuntimeAnimatorController* base = GetBase();
    return base != nullptr && base->IsMultiThreaded();
}

// ---- Caches -------------------------------------------------------------------------------------

AnimatorClipSet* AnimatorOverrideController::GetClipSet()
{
    // A base that is missing or has no constant leaves the set null. The caller then gets null,
    // and the next call tries again.
    if (m_ClipSet == nullptr)
        RebuildClipBindingSet();
    return m_ClipSet;
}

// Releases the storage too, so references from GetAnimationClips and GetOriginalClips, and the
// pointer from GetClipSet, must not be kept across a call. The null set is what makes GetClipSet
// build a new one.
void AnimatorOverrideController::ClearCaches()
{
    m_OriginalClips.clear_dealloc();
    m_EffectiveClips.clear_dealloc();
    DestroyAnimatorClipSet(m_ClipSet, m_Allocator);
    m_ClipSet = nullptr;
}

// Clearing first makes the clip list below be computed from the current base and pairs. On the
// early return the set stays null.
void AnimatorOverrideController::RebuildClipBindingSet()
{
    ClearCaches();
    RuntimeAnimatorController* base = GetBase();
    if (base == nullptr || base->GetControllerConstant(true) == nullptr)
        return;
    RegisterClipDependencies();
    const AnimationClipPPtrVector& clips = GetAnimationClips();
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    ids.reserve(clips.size());
    for (const PPtr<AnimationClip>& clip : clips)
        ids.push_back(clip.GetInstanceID());
    m_ClipSet = CreateAnimatorClipSetFromIds(ids.data(), ids.size(), m_Allocator);
}

const AnimationClipPPtrVector& AnimatorOverrideController::GetAnimationClips()
{
    RuntimeAnimatorController* base = GetBase();
    // Emptiness is the sign of an unfilled cache, so a base without clips is simply asked again on
    // each call.
    if (m_EffectiveClips.empty() && base != nullptr)
    {
        const AnimationClipPPtrVector& originals = base->GetAnimationClips();
        m_EffectiveClips.reserve(originals.size());
        // Keeps order and duplicates: if the base lists A, B, A and the effective clip of A is C,
        // the result is C, B, C. An entry's position therefore still matches the base's list.
        for (const PPtr<AnimationClip>& original : originals)
        {
            const ClipPair* pair = FindPair(original.GetInstanceID());
            m_EffectiveClips.push_back(PPtr<AnimationClip>::FromInstanceID(pair != nullptr ? pair->GetEffective() : original.GetInstanceID()));
        }
    }
    return m_EffectiveClips;
}

const dynamic_array<InstanceID>& AnimatorOverrideController::GetOriginalClips()
{
    RuntimeAnimatorController* base = GetBase();
    if (m_OriginalClips.empty() && base != nullptr)
    {
        for (const PPtr<AnimationClip>& clip : base->GetAnimationClips())
            m_OriginalClips.push_back(clip.GetInstanceID());
        // Sorting brings duplicates together for std::unique, and PurgeInvalidOverrides depends on
        // the order for its binary search. A base list of 7, 3, 7 becomes 3, 7, 7; std::unique
        // then leaves 3, 7 in front and the resize cuts the array to 2.
        std::sort(m_OriginalClips.begin(), m_OriginalClips.end());
        m_OriginalClips.resize_uninitialized(size_t(std::unique(m_OriginalClips.begin(), m_OriginalClips.end()) - m_OriginalClips.begin()));
        m_OriginalClips.shrink_to_fit();
    }
    return m_OriginalClips;
}

// The result runs parallel to GetOriginalClips: a clip without a pair contributes an empty entry
// instead of being skipped. It is built anew on each call and not cached.
AnimationClipPPtrVector AnimatorOverrideController::CopyAnimationClips()
{
    AnimationClipPPtrVector dependencies(kMemDynamicArray);
    for (InstanceID original : GetOriginalClips())
    {
        const ClipPair* pair = FindPair(original);
        dependencies.push_back(PPtr<AnimationClip>::FromInstanceID(pair != nullptr ? pair->GetOverride() : kInstanceIDNone));
    }
    return dependencies;
}

// ---- Clip mapping -------------------------------------------------------------------------------

const ClipPair* AnimatorOverrideController::FindPair(InstanceID original) const
{
    // The first match wins, so a later pair with the same original has no effect. The returned
    // pointer goes into m_Clips and is valid until that array changes.
    for (const ClipPair& pair : m_Clips)
        if (pair.m_OriginalClip.GetInstanceID() == original)
            return &pair;
    return nullptr;
}

// The index counts in the sorted, distinct list, not in the base's own order.
InstanceID AnimatorOverrideController::GetOriginalClip(int32_t index)
{
    const dynamic_array<InstanceID>& originals = GetOriginalClips();
    return index >= 0 && size_t(index) < originals.size() ? originals[size_t(index)] : kInstanceIDNone;
}

// Looks at the pairs alone, without asking whether the base plays the clip; GetClip makes that
// check.
InstanceID AnimatorOverrideController::GetOverrideClip(InstanceID original) const
{
    const ClipPair* pair = FindPair(original);
    return pair != nullptr ? pair->GetOverride() : kInstanceIDNone;
}

bool AnimatorOverrideController::IsOriginalClip(InstanceID clip)
{
    RuntimeAnimatorController* base = GetBase();
    // The base's list may still name a clip that has been destroyed, so being listed is not
    // enough.
    if (base == nullptr || !ClipExists(clip))
        return false;
    for (const PPtr<AnimationClip>& listed : base->GetAnimationClips())
        if (listed.GetInstanceID() == clip)
            return true;
    return false;
}

InstanceID AnimatorOverrideController::GetClip(InstanceID original, bool effective)
{
    if (!IsOriginalClip(original))
        return kInstanceIDNone;
    // The flag matters only when a pair exists; without one, both variants give the original back.
    const ClipPair* pair = FindPair(original);
    if (pair == nullptr)
        return original;
    return effective ? pair->GetEffective() : pair->GetOverride();
}

// Compares the names of the base's clips, not those of the overrides, and is case sensitive. When
// several clips share a name, the first in the base's order is taken. Destroyed clips are passed
// over.
InstanceID AnimatorOverrideController::FindOriginalClipByName(const char* name)
{
    RuntimeAnimatorController* base = GetBase();
    if (base == nullptr || name == nullptr || name[0] == '\0')
        return kInstanceIDNone;
    for (const PPtr<AnimationClip>& listed : base->GetAnimationClips())
    {
        AnimationClip* clip = listed.Get();
        if (clip != nullptr && std::strcmp(clip->GetName(), name) == 0)
            return listed.GetInstanceID();
    }
    return kInstanceIDNone;
}

InstanceID AnimatorOverrideController::GetClipByName(const char* name, bool effective)
{
    const InstanceID original = FindOriginalClipByName(name);
    if (!ClipExists(original))
        return kInstanceIDNone;
    const ClipPair* pair = FindPair(original);
    if (pair == nullptr)
        return original;
    return effective ? pair->GetEffective() : pair->GetOverride();
}

// Does not check that the base plays the original; SetClip and SetClipByName do so before calling.
// Passing none as the override keeps the pair and empties its override rather than removing it.
void AnimatorOverrideController::SetOverrideClip(InstanceID original, InstanceID override, bool notify)
{
    bool found = false;
    for (ClipPair& pair : m_Clips)
    {
        if (pair.m_OriginalClip.GetInstanceID() != original)
            continue;
        pair.m_OverrideClip.SetInstanceID(override);
        found = true;
        break;
    }
    if (!found)
        m_Clips.push_back(ClipPair{PPtr<AnimationClip>::FromInstanceID(original), PPtr<AnimationClip>::FromInstanceID(override)});
    // Without notify the cached lists keep answering with the previous override until something
    // clears them. A caller can change many pairs this way and finish with SendNotification, which
    // costs one rebuild instead of many.
    if (notify)
        ClearCaches();
    NotifyObjectUsers(kOnDidModifyOverrideClip);
}

void AnimatorOverrideController::SetClip(InstanceID original, InstanceID override, bool notify)
{
    if (IsOriginalClip(original))
        SetOverrideClip(original, override, notify);
}

void AnimatorOverrideController::SetClipByName(const char* name, InstanceID override, bool notify)
{
    if (GetBase() == nullptr || name == nullptr || name[0] == '\0')
        return;
    const InstanceID original = FindOriginalClipByName(name);
    if (ClipExists(original))
        SetOverrideClip(original, override, notify);
}

void AnimatorOverrideController::SendNotification()
{
    ClearCaches();
    NotifyObjectUsers(kOnDidModifyOverrideClip);
}

void AnimatorOverrideController::PurgeInvalidOverrides()
{
    // The reference stays valid through the loop because the caches are cleared after its last
    // use. If there is no base and no cached list, it is empty and every pair counts as stale.
    const dynamic_array<InstanceID>& originals = GetOriginalClips();
    size_t kept = 0;
    for (size_t i = 0; i < m_Clips.size(); ++i)
    {
        const ClipPair& pair = m_Clips[i];
        const InstanceID original = pair.m_OriginalClip.GetInstanceID();
        const bool stale = !ClipExists(original) || !ClipExists(pair.GetOverride()) ||
            !std::binary_search(originals.begin(), originals.end(), original);
        // The stale pair itself goes; another pair with the same original stays.
        if (!stale)
            m_Clips[kept++] = pair;
    }
    const bool removed = kept != m_Clips.size();
    m_Clips.resize_uninitialized(kept);
    if (removed)
        ClearCaches();
    // Sent even when nothing was dropped, whereas the caches are cleared only after a removal.
    NotifyObjectUsers(kOnDidModifyAnimatorController);
}

// ---- Messages and stored form -------------------------------------------------------------------

void AnimatorOverrideController::OnBaseOrClipChanged(Object* receiver, int32_t, MessageData&)
{
    AnimatorOverrideController& controller = *static_cast<AnimatorOverrideController*>(receiver);
    // Whichever of the registered messages came in, the users hear that the controller was
    // modified, so a changed clip looks to them like a changed controller.
    controller.ClearCaches();
    controller.NotifyObjectUsers(kOnDidModifyAnimatorController);
}

void AnimatorOverrideController::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(GetTypeStatic(), kOnDidModifyAnimatorController, &OnBaseOrClipChanged, nullptr);
    handler.RegisterMessageCallback(GetTypeStatic(), kOnDidModifyMotion, &OnBaseOrClipChanged, nullptr);
    handler.RegisterMessageCallback(GetTypeStatic(), kOnDidDeleteMotion, &OnBaseOrClipChanged, nullptr);
}

// Just the base and the pairs are stored; the lists and the clip set are derived from them and
// rebuilt after loading.
template<class TransferFunction>
void AnimatorOverrideController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    TRANSFER(m_Controller);
    TRANSFER_WITH_FLAGS(m_Clips, kAlignBytesFlag);
}

RuntimeAnimatorController* GetEffectiveAnimatorController(RuntimeAnimatorController* controller)
{
    // Follows the stored IDs instead of GetBase, which would stop at the first nested controller.
    // The visited list ends a cycle: for A, B and back to A, the third step finds A already listed
    // and returns null.
    dynamic_array<const RuntimeAnimatorController*, 8> visited(kMemTempAlloc);
    while (controller != nullptr && controller->Is<AnimatorOverrideController>())
    {
        if (std::find(visited.begin(), visited.end(), controller) != visited.end())
            return nullptr;
        visited.push_back(controller);
        controller = PPtr<RuntimeAnimatorController>::FromInstanceID(static_cast<AnimatorOverrideController*>(controller)->GetControllerID()).Get();
    }
    return controller;
}

IMPLEMENT_OBJECT_CLASS(AnimatorOverrideController, {.persistentTypeID = 221, .callbacks = {.initialize = &AnimatorOverrideController::InitializeClass}})
IMPLEMENT_TRANSFERS(AnimatorOverrideController)
