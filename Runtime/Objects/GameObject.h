#pragma once
// The entity of a scene: an ordered list of components (the Transform, when there is one, first),
// a layer, a tag, a name and an own active flag. Whether it is active in the hierarchy follows
// from its own flag and its parent's state and is cached. Active game objects are linked into one
// of two global lists (tagged, untagged). Main thread only.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Transfer/ConstantString.h"

class AwakeQueue;
struct GarbageCollectorState;
class GameObject;
class MessageIdentifier;
class Transform;
struct MessageData;

// One entry of the component list. The class index is cached so queries never touch the component.
// Stored as the reference alone: the class index is taken from the component whenever an entry
// is read.
struct ComponentPair
{
    DECLARE_SERIALIZE(ComponentPair)
    int32_t typeIndex;
    Component* component;

    static ComponentPair FromComponent(Component* component)
    {
        ComponentPair pair;
        pair.Set(component);
        return pair;
    }
    // {class index, component}, or {-1, null} for null.
    void Set(Component* component);
    const RTTI* GetType() const;
};

// A link of a game object (or a list's sentinel head, owner null) in the circular active lists.
struct GameObjectListNode
{
    GameObjectListNode* previous = nullptr;
    GameObjectListNode* next = nullptr;
    GameObject* owner = nullptr;

    bool IsLinked() const { return previous != nullptr; }
    void Unlink();
    void InsertBefore(GameObjectListNode& position);
};

// The lists of active game objects that find-by-tag and find-by-path walk, in linking order.
struct GameObjectManager
{
    GameObjectManager();
    ~GameObjectManager();

    GameObjectListNode taggedNodes;
    GameObjectListNode untaggedNodes;
};

// Null outside the GameObject class's initialise and clean-up callbacks.
GameObjectManager* GetGameObjectManager();

class GameObject : public EditorExtension
{
    DECLARE_OBJECT_CLASS(GameObject, EditorExtension)
public:
    typedef dynamic_array<ComponentPair> Container;

    GameObject(MemLabelIdentifier label, ObjectCreationMode mode);
    // Does not touch the components: a game object is deactivated and its components destroyed
    // before it is deleted.
    ~GameObject() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    // Stores the flags and passes them on to every component.
    void SetHideFlags(uint32_t flags) override;
    // Repairs a list read from stored data: duplicate, unloadable and foreign entries leave it,
    // class indices are recomputed, and exactly one Transform ends at index 0. Each repair logs
    // one error.
    void CheckConsistency() override;
    // Merges surplus Transforms into one (not for persistent game objects) or adds a missing one,
    // and moves it to the front. False when several Transforms were found (merged or not).
    bool EnsureSingleTransform();

    // ---- Components ------------------------------------------------------------------------------
    size_t GetComponentCount() const { return m_Component.size(); }
    Component* GetComponentPtrAtIndex(size_t index) const { return m_Component[index].component; }
    Component& GetComponentAtIndex(size_t index) const { return *m_Component[index].component; }
    const RTTI* GetComponentTypeAtIndex(size_t index) const { return m_Component[index].GetType(); }
    // -1 when the component is not listed.
    int32_t GetComponentIndex(const Component* component) const;
    // The first component whose class derives from the type; null when none.
    Component* QueryComponentByType(const RTTI* type) const;
    Component* QueryComponentExactType(const RTTI* type) const;
    template<class T> T* QueryComponent() const { return static_cast<T*>(QueryComponentByType(T::GetTypeStatic())); }
    // The first Transform-derived entry (the search stops there even when its pointer is null).
    Transform* QueryTransform() const;
    // For the unused-asset collection: every component stays loaded with the game object.
    void MarkComponentsReachable(GarbageCollectorState& state) const;

    void AppendComponent(Component* component);
    void InsertComponentAtFront(Component* component);
    // Puts a freshly produced Transform-derived component in place of the current Transform (entry
    // 0) and destroys the old one.
    void ReplaceTransform(Transform* newTransform);
    // Detaches the component of entry index (it is not destroyed).
    void RemoveComponentAtIndex(size_t index);
    // Lists the component and sets its back reference, nothing else.
    void AppendComponentBare(Component* component);
    // The common tail after an entry was inserted: back reference, hide flags, message mask, awake.
    void CompleteAddComponent(Component* component);
    // Layer, tag, own active flag and name, for a clone.
    void CopyFieldsTo(GameObject& clone) const;
    Container& GetComponentContainerInternal() { return m_Component; }

    // ---- Activation --------------------------------------------------------------------------------
    bool IsActive() const;
    bool IsSelfActive() const { return m_IsActive != 0; }
    bool RecalculateActive() const;
    // Own flags up the parent chain, ignoring the cache and the persistent bit.
    bool IsActiveUncached() const;
    void Activate();
    void Deactivate(DeactivateOperation operation);
    void SetActive(bool active);
    void SetActiveRecursively(bool active);
    // Runs an activation pass over the subtree, then awakens the activated components (mode 8).
    void UpdateActivation(DeactivateOperation operation);
    // After a reparent: a pass when the state was ever computed.
    void RefreshActivation();
    // Visits the subtree children first (without recursion, so hierarchies of any depth are safe):
    // tells deactivated components at once and queues activated ones.
    void ActivationPass(DeactivateOperation operation, AwakeQueue& queue);
    // Marks the game object as being destroyed (for good) and tells every component.
    void WillDestroyGameObject();
    bool IsDestroying() const { return (m_ActivationPhase & kBeingDestroyed) != 0; }
    bool IsActivating() const { return (m_ActivationPhase & kPassRunningMask) != 0; }
    uint32_t GetActivationPhase() const { return m_ActivationPhase; }

    // ---- Layer, tag, culling -------------------------------------------------------------------
    uint32_t GetLayer() const { return m_Layer; }
    uint32_t GetLayerMask() const { return 1u << m_Layer; }
    // Layers above 31 (taken unsigned, so also negative ones) are refused with an error.
    void SetLayer(int32_t layer);
    uint16_t GetTag() const { return m_Tag; }
    // Moves the game object to the end of its active list and sends "OnLayersChanged".
    void SetTag(uint16_t tag);
    uint64_t GetCullSceneMask() const { return m_CullSceneMask; }
    // All bits while scenes do not hold transforms.
    uint64_t GetSceneCullingMask() const;
    bool IsStatic() const { return false; }
    bool IsStaticBatchable() const { return false; }
    void SetIsStatic(bool) {}

    // ---- Messages ----------------------------------------------------------------------------------
    // Every component whose class handles the message gets it, in list order; components added by
    // a handler are reached too.
    void SendMessageAny(const MessageIdentifier& message, MessageData& data);
    bool WillHandleMessage(const MessageIdentifier& message);
    uint32_t GetSupportedMessages() const { return m_MessageMask; }
    void UpdateMessageMask();

    GameObjectListNode& GetActiveListNode() { return m_ActiveListNode; }

    // Activation phase bits.
    static const uint32_t kActivatingChildren = 1;
    static const uint32_t kActivatingComponents = 2;
    static const uint32_t kDeactivatingChildren = 4;
    static const uint32_t kDeactivatingComponents = 8;
    static const uint32_t kPassRunningMask = 0x0F;
    static const uint32_t kBeingDestroyed = 16;
    static const uint8_t kActiveCacheUnknown = 255;
    static const uint8_t kActiveCacheWalking = 254;

private:
    struct PassFrame;
    bool BeginPass(PassFrame& frame);
    void FinishPass(const PassFrame& frame, DeactivateOperation operation, AwakeQueue& queue);
    void LinkIntoActiveList();
    void UpdateActiveListMembership();

    Container m_Component;
    uint64_t m_CullSceneMask;
    uint32_t m_Layer;
    uint16_t m_Tag;
    uint8_t m_IsActive;
    mutable uint8_t m_ActiveInHierarchyCache;
    uint32_t m_ActivationPhase;
    uint32_t m_MessageMask;
    ConstantString m_Name;
    GameObjectListNode m_ActiveListNode;
};
