// The legacy Animation component's life: construction, awaking (with the default clip played
// automatically), deactivation, clean-up, the class set-up that starts the legacy manager, and
// the simple settings.
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Animation/Legacy/AnimationState.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Transfer/NameConversionRegistry.h"

namespace
{
// Load modes on which the default clip starts by itself: loaded, created and activated.
const int32_t kPlayAutomaticallyModes = 0x1 | 0x4 | 0x8;
}

// Nothing is bound or built yet: states and bindings are made on demand later.
Animation::Animation(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_WrapMode(kWrapDefault)
    , m_PlayAutomatically(true)
    , m_AnimatePhysics(false)
    , m_Visible(false)
    , m_CullingType(kCullingAlwaysAnimate)
    , m_AnimatedChannelMask(0)
    , m_BoundCurves(label)
    , m_ActiveStates{}
    , m_ActiveStateCount(0)
    , m_DirtyMask(0)
    , m_UpdateDepth(0)
{
    // Lets the code that walks the manager's list get from a node back to its component.
    m_ManagerNode.owner = this;
}

// After MainThreadCleanup the state list is already empty, so the loop deletes nothing twice; it
// matters when that clean-up did not run.
Animation::~Animation()
{
    ClearRenderers();
    for (AnimationState* state : m_AnimationStates)
        TOVAN_DELETE(state, kMemAnimation);
    m_AnimationStates.clear_dealloc();
    m_ManagerNode.Unlink();
}

void Animation::InitializeClass()
{
    AnimationUpdateLists::Create();
    RegisterAllowNameConversion("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
    RegisterAllowNameConversion("Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
}

void Animation::CleanupClass()
{
    AnimationUpdateLists::Destroy();
}

void Animation::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Awaking can happen again on a live component, so the old renderer list is dropped even when
    // the culling type no longer calls for a new one.
    ClearRenderers();
    if (m_CullingType == kCullingBasedOnRenderers && !m_AnimationStates.empty())
        RebuildRendererList();
    GameObject* go = GetGameObjectPtr();
    // The mode mask is 1 + 4 + 8 = 13, so a mode of 2 gives 2 & 13 = 0 and starts nothing.
    if (!m_PlayAutomatically || (int32_t(mode) & kPlayAutomaticallyModes) == 0 || go == nullptr || !go->IsActive() || !IsWorldPlaying())
        return;
    AnimationClip* clip = GetClip();
    if (clip == nullptr)
        return;
    // States are built lazily, so without this the lookup by clip could miss a clip that is in the
    // list. The cross-fade then has length 0, which starts the clip without a blend-in.
    EnsureStatesBuilt();
    if (AnimationState* state = GetStateForClip(clip))
        CrossFade(*state, kPlayStopAll, true, 0.0f);
    else
        LogMessage("Default clip could not be found in attached animations list.", 0, __FILE__, __LINE__, kLogLog, GetInstanceID());
}

void Animation::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    for (AnimationState* state : m_AnimationStates)
        state->Stop();
    m_Queue.clear();
    // The bound curves and their object pairs go together, because ValidateBoundCurves judges the
    // curves by the pairs. The dirty bit makes the next SampleInternal rebuild both; the states
    // themselves are kept.
    if (!m_BoundCurves.empty())
    {
        m_BoundCurves.clear_dealloc();
        m_BoundObjects.clear_dealloc();
        m_DirtyMask |= kAnimationDirtyBindings;
    }
}

// The queue and the active list hold raw state pointers, so they are emptied before the states are
// deleted. Owned clips go after the states, whose curve slots point into clip curves.
void Animation::MainThreadCleanup()
{
    m_Queue.clear_dealloc();
    m_ActiveStateCount = 0;
    for (AnimationState* state : m_AnimationStates)
        TOVAN_DELETE(state, kMemAnimation);
    m_AnimationStates.clear_dealloc();
    m_ManagerNode.Unlink();
    // Owned clips are held by id, so one that has already been destroyed resolves to null and is
    // skipped.
    for (InstanceID id : m_OwnedClips)
        if (Object* clip = DereferenceInstanceID(id))
            DestroyObjectChecked(clip);
    m_OwnedClips.clear_dealloc();
    Super::MainThreadCleanup();
}

AnimationClip* Animation::GetClip() const
{
    return DereferenceClip(m_Animation);
}

// Null is stored as kInstanceIDNone. The clip list is left alone, so a default clip missing from
// it leads to the message in AwakeFromLoad.
void Animation::SetClip(AnimationClip* clip)
{
    m_Animation = PPtr<AnimationClip>::FromInstanceID(clip != nullptr ? clip->GetInstanceID() : kInstanceIDNone);
}

AnimationClip* Animation::DereferenceClip(const PPtr<AnimationClip>& clip)
{
    Object* object = DereferenceInstanceID(clip.GetInstanceID());
    // An id that resolves to an object of another class also answers null, so callers need just
    // the one check.
    return object != nullptr && object->Is<AnimationClip>() ? static_cast<AnimationClip*>(object) : nullptr;
}
