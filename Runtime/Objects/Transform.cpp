#include "Runtime/Objects/Transform.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"

IMPLEMENT_OBJECT_CLASS(Transform, {.persistentTypeID = 4, .awakeQueueList = kAwakeQueueTransforms})

Transform::Transform(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_LocalPosition(0.0f, 0.0f, 0.0f)
    , m_LocalRotation{0.0f, 0.0f, 0.0f, 1.0f}
    , m_LocalScale(1.0f, 1.0f, 1.0f)
    , m_Children(kMemTransform)
    , m_Father(nullptr)
{
}

Transform::~Transform()
{
    RemoveFromParentChildren();
    for (Transform* child : m_Children)
        if (child != nullptr && child->m_Father == this)
            child->m_Father = nullptr;
}

void Transform::RemoveFromParentChildren()
{
    if (m_Father == nullptr)
        return;
    TransformComList& siblings = m_Father->m_Children;
    for (Transform** it = siblings.begin(); it != siblings.end(); ++it)
        if (*it == this)
        {
            siblings.erase(it);
            break;
        }
    m_Father = nullptr;
}

Transform& Transform::GetRoot()
{
    Transform* t = this;
    while (t->m_Father != nullptr)
        t = t->m_Father;
    return *t;
}

bool Transform::SetParent(Transform* parent)
{
    for (Transform* t = parent; t != nullptr; t = t->m_Father)
        if (t == this)
        {
            ErrorStringObject("Cannot make a transform a child of itself or of one of its children.", GetInstanceID());
            return false;
        }
    RemoveFromParentChildren();
    if (parent != nullptr)
    {
        parent->m_Children.push_back(this);
        m_Father = parent;
    }
    if (GameObject* go = GetGameObjectPtr())
        go->RefreshActivation();
    return true;
}

void Transform::SetLocalRotation(float x, float y, float z, float w)
{
    m_LocalRotation[0] = x;
    m_LocalRotation[1] = y;
    m_LocalRotation[2] = z;
    m_LocalRotation[3] = w;
}
