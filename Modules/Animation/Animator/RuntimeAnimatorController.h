#pragma once
// The abstract asset behind everything an Animator plays as a controller. It fixes the interface
// through which animators and controller playables reach a controller's constant data, clips,
// names and state machine behaviours, and keeps two link lists: `users` (objects that use the
// controller and hear "OnDidModifyAnimatorController" when it changes or goes away) and
// `dependencies` (links into the user lists of the clips it plays, so that a changed clip reaches
// the controller). It stores nothing beyond its name.
#include "Runtime/Animation/ClipPair.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/UserList.h"

class AnimationClip;
class MonoBehaviour;
class MessageIdentifier;
struct AnimatorClipSet;
struct ControllerConstant;

typedef dynamic_array<PPtr<AnimationClip>> AnimationClipPPtrVector;
typedef dynamic_array<PPtr<MonoBehaviour>> StateMachineBehaviourVector;

typedef dynamic_array<ClipPair> AnimationClipOverrideVector;

// The behaviours registered for one state of one layer: entries sorted by (state key as an
// unsigned number, layer key as a signed one), each naming a run of the index array.
struct BehaviourRange
{
    uint32_t stateKey = 0;
    int32_t layerKey = -1;
    uint32_t first = 0;
    uint32_t count = 0;
};
struct StateMachineBehaviourVectorDescription
{
    dynamic_array<BehaviourRange> m_StateMachineBehaviourRanges = dynamic_array<BehaviourRange>(kMemDynamicArray);
    dynamic_array<uint32_t> m_StateMachineBehaviourIndices = dynamic_array<uint32_t>(kMemDynamicArray);
};

struct BehaviourRangeResult
{
    uint32_t first;
    uint32_t count;
};

// (first, count) of the range registered for (stateKey, layerKey); (0, 0) when there is none.
BehaviourRangeResult FindBehaviourRange(const StateMachineBehaviourVectorDescription& table, uint32_t stateKey, int32_t layerKey);

class RuntimeAnimatorController : public NamedObject
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(RuntimeAnimatorController, NamedObject)
public:
    RuntimeAnimatorController(MemLabelIdentifier label, ObjectCreationMode mode);

    // Users hear of the end first (so animators drop their bindings), then both lists unlink.
    void MainThreadCleanup() override;

    // The constant data, or null; forwarding controllers pass the flag on unchanged.
    virtual const ControllerConstant* GetControllerConstant(bool flag) = 0;
    virtual AnimatorClipSet* GetClipSet() = 0;
    virtual const AnimationClipPPtrVector& GetAnimationClips() = 0;
    // The name of a name hash from the controller's table; "" when the id is not there.
    virtual core::string StringFromID(uint32_t id) const = 0;
    virtual const StateMachineBehaviourVector& GetBehaviours() = 0;
    virtual const StateMachineBehaviourVectorDescription& GetBehaviourRanges() = 0;
    virtual bool IsMultiThreaded() const = 0;
    // The override pairs of an override controller; null for every other controller.
    virtual const AnimationClipOverrideVector* GetOverrides() const { return nullptr; }
    // Relinks `dependencies` to the clips of the clip list: one link per listed clip that exists
    // (a clip listed twice links twice); id 0 and clips that cannot be had are skipped.
    virtual void RegisterClipDependencies();
    // A copy of GetAnimationClips.
    virtual AnimationClipPPtrVector CopyAnimationClips() = 0;

    // Sends the message to every user, the last linked first.
    void NotifyObjectUsers(const MessageIdentifier& message) { m_Users.SendMessage(message); }
    // Links the user's list and this controller's both ways.
    void AddObjectUser(UserList& user) { user.AddUser(m_Users); }
    UserList& GetUserList() { return m_Users; }
    const UserList& GetDependencies() const { return m_Dependencies; }

private:
    UserList m_Users;
    UserList m_Dependencies;
};
