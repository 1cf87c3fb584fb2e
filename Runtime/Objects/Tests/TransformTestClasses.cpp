/*
 * Keeps one static list of the transform messages that listener components receive, and builds and
 * destroys the game objects of the tests. The listener class installs the same callback for four
 * messages when it is initialized; a delivery is appended to the list and then passed to the
 * listener's hook, if one is set. Tests read the list back, whole or filtered by game object, and
 * must clear it themselves, since nothing here empties it.
 */
#include "Runtime/Objects/Tests/TransformTestClasses.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

namespace trtest
{
std::vector<Received>& ReceivedMessages()
{
    static std::vector<Received> received;
    return received;
}

std::vector<int32_t> FlagsReceivedBy(const char* gameObject)
{
    std::vector<int32_t> flags;
    for (const Received& r : ReceivedMessages())
        if (r.gameObject == gameObject && r.message == "OnTransformChanged")
            flags.push_back(r.flags);
    return flags;
}

namespace
{
void Record(Object* receiver, int32_t messageIndex, MessageData& data)
{
    auto* listener = static_cast<TransformListener*>(receiver);
    const char* message = GetMessageIdentifier(size_t(messageIndex)).messageName;
    // The integer is read only when the data carries a type; a message without a parameter is
    // recorded with flags 0.
    ReceivedMessages().push_back(Received{listener->GetName(), message, data.type != nullptr ? data.intValue : 0});
    if (listener->onMessage)
        listener->onMessage(*listener, message);
}

void InitializeTransformListener()
{
    MessageHandler& handler = GetMessageHandler();
    const RTTI* type = TransformListener::GetTypeStatic();
    handler.RegisterMessageCallback(type, kOnTransformChanged, &Record, GetIntMessageParameterType());
    handler.RegisterMessageCallback(type, kOnBeforeTransformParentChanged, &Record, nullptr);
    handler.RegisterMessageCallback(type, kOnTransformParentChanged, &Record, nullptr);
    handler.RegisterMessageCallback(type, kOnTransformChildrenChanged, &Record, nullptr);
}
}

IMPLEMENT_OBJECT_CLASS(TransformListener, {.persistentTypeID = kFirstTestPersistentTypeID + 1100, .callbacks = {.initialize = InitializeTransformListener}})

TestTree::~TestTree()
{
    // Roots that joined another tree go with that tree: pick the remaining roots first.
    std::vector<GameObject*> roots;
    // A game object without a Transform counts as a root too, because it cannot be part of another
    // tree.
    for (GameObject* root : m_Roots)
        if (Transform* t = root->QueryTransform(); t == nullptr || t->GetParent() == nullptr)
            roots.push_back(root);
    for (GameObject* root : roots)
        gotest::DestroyGameObjectHierarchy(root);
}

Transform* TestTree::Root(const char* name, bool listener)
{
    GameObject* go = listener ? gotest::NewGameObject(name, {NewObject<TransformListener>()}) : gotest::NewGameObject(name);
    m_Roots.push_back(go);
    return go->QueryTransform();
}

Transform* TestTree::Child(Transform* parent, const char* name, bool listener)
{
    GameObject* go = listener ? gotest::NewGameObject(name, {NewObject<TransformListener>()}) : gotest::NewGameObject(name);
    // Unlike a root, the child is not put into m_Roots: it is destroyed with its parent's subtree.
    go->QueryTransform()->SetParent(parent, 0);
    return go->QueryTransform();
}
}
