#pragma once
// What other areas ask of the animation module, which may be absent (GetAnimationInterface()
// answers null then, and GetAnimationModule() this base class, whose answers are those of no
// module). The module implements it and stores it with SetAnimationInterface.
#include <cstdint>

struct RTTI;
struct JobFence;
struct AnimationClipStateNode;
struct AnimationEvent;
struct AnimatorClipInfo;
struct AnimatorStateInfo;
class AnimatedPropertyHandler;
class AnimationClip;
class Component;
class Object;
class PlayableOutput;
class UserList;
struct MonoObject;

// The properties of one object that the float curves of one clip animate; the set owns its bound
// properties and frees them with itself.
class AnimationPropertyBindings
{
public:
    virtual ~AnimationPropertyBindings() = default;
};

// The animator's skin-matrix work for one skinned renderer, filled by the renderer and run as a
// job by the animation module's skin-matrix function.
struct AnimatorSkinJobData
{
    enum Mode : uint8_t
    {
        kSkinMatrices = 0,       // one skin matrix per mesh bone relative to the root node, bind poses applied
        kBoneWorldMatrices = 1,  // the bones' world matrices only
    };
    Component* animator;
    const uint16_t* skeletonIndices;  // one skeleton node per mesh bone
    uint32_t rootSkeletonIndex;
    int32_t boneCount;
    const void* sharedMeshData;  // the mesh's shared data (a reference held) with the bind poses, or null
    uint8_t mode;
    void* destination;           // boneCount 4x4 float matrices
};
typedef void (*AnimatorSkinJobFunction)(void* jobData);

class AnimationInterface
{
public:
    virtual ~AnimationInterface() = default;
    // Records {type, index} and keeps the handler at that index of the module's table of class
    // bindings; the caller keeps ownership and unregisters before freeing it.
    virtual void RegisterCustomBinding(const RTTI& type, int32_t index, AnimatedPropertyHandler* handler) { (void)type, (void)index, (void)handler; }
    virtual void UnregisterCustomBinding(int32_t index) { (void)index; }

    // ---- Animators, for skinned renderers bound to a skeleton instead of bone transforms ----------
    // A module without animators answers null, false or nothing, and renderers stay unbound.
    // The animator component's type.
    virtual const RTTI* GetAnimatorType() const { return nullptr; }
    // Skeleton node indices of count name hashes; false when any hash names no node.
    virtual bool FindBonesInAvatarSkeleton(Component&, const uint32_t*, int32_t, uint16_t*) { return false; }
    // The fence of the animator's evaluation job: work that reads its pose runs after it and puts
    // its own fence here, so that the animator's next work waits for that too. Main thread only.
    virtual JobFence* GetAnimatorJobFence(Component&) { return nullptr; }
    // The job function that writes the matrices of an AnimatorSkinJobData.
    virtual AnimatorSkinJobFunction GetSkinJobFunction() const { return nullptr; }

    // ---- Property bindings of playables -----------------------------------------------------------
    // Null for a null clip; otherwise a set (possibly empty) of the clip's float curves that
    // resolve on the target, in the clip's curve order.
    virtual AnimationPropertyBindings* CreatePropertyBindings(AnimationClip*, Object*) { return nullptr; }
    // Frees the set (null is fine) and leaves the pointer null.
    virtual void DestroyPropertyBindings(AnimationPropertyBindings*& set) { set = nullptr; }

    // ---- The director's animation outputs and script playables --------------------------------------
    // Without the module an output is left as it is and a behaviour gets no animated properties.
    // Points an animation output at an animator (null clears its target).
    virtual void SetAnimationOutputTarget(PlayableOutput& output, Object* animator) { (void)output, (void)animator; }
    // Links the animator's user list with the director's, so the animator relays its messages.
    virtual void AddAnimatorUser(Object& animator, UserList& directorUsers) { (void)animator, (void)directorUsers; }
    // The binding of a clip's values to a script behaviour's fields (null: none), its release (null
    // is fine) and its application at a time.
    virtual void* CreateScriptPlayableBinding(MonoObject* clip, MonoObject* behaviour) { (void)clip, (void)behaviour; return nullptr; }
    virtual void ReleaseScriptPlayableBinding(void* binding) { (void)binding; }
    virtual void ApplyScriptPlayableBinding(void* binding, MonoObject* behaviour, float time) { (void)binding, (void)behaviour, (void)time; }

    // ---- Clips ----------------------------------------------------------------------------------
    // Without the module a clip has no states to tell and crossed events go nowhere.
    // After changes of the clip's timing or curves, and with null when the clip goes away: the
    // legacy states attached to it re-read it (or drop it).
    virtual void OnClipChanged(AnimationClip* clip, AnimationClipStateNode& attachedStates) { (void)clip, (void)attachedStates; }
    // Calls an event's method on the target's receivers; the sending state is a legacy state, or
    // null for the events of a clip an Animator plays.
    virtual void DispatchEvent(const AnimationEvent& event, Component* target, const void* sendingState, const AnimatorStateInfo* stateInfo,
                               const AnimatorClipInfo* clipInfo)
    {
        (void)event, (void)target, (void)sendingState, (void)stateInfo, (void)clipInfo;
    }
};

// The animation module's interface, or the base class's answers while the module does not run.
AnimationInterface& GetAnimationModule();
