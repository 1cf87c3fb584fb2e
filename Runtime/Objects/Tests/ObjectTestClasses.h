#pragma once
// A small class tree for object-model tests, with the names and ids of the engine's own classes.
#include "Runtime/Objects/Object.h"

namespace testclasses
{
extern int g_Constructed;
extern int g_Destructed;
extern int g_AwakeOrder[16];
extern int g_AwakeCount;

class EditorExtension : public Object
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(EditorExtension, Object)
public:
    EditorExtension(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) { ++g_Constructed; }
    ~EditorExtension() override { ++g_Destructed; }
};

class Component : public EditorExtension
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(Component, EditorExtension)
public:
    using Super::Super;
};

class GameObject : public EditorExtension
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(GameObject, EditorExtension)
public:
    using Super::Super;
};

class Transform : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(Transform, Component)
public:
    using Super::Super;
};

class Behaviour : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(Behaviour, Component)
public:
    using Super::Super;
};

// Records its awake order and can destroy another object when awakened.
class Light : public Behaviour
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(Light, Behaviour)
public:
    using Super::Super;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    InstanceID destroyOnAwake = 0;
};

class Camera : public Behaviour
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(Camera, Behaviour)
public:
    using Super::Super;
};

class MonoBehaviour : public Behaviour
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(MonoBehaviour, Behaviour)
public:
    using Super::Super;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    int32_t executionOrder = 0;
};

class Texture : public EditorExtension
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(Texture, EditorExtension)
public:
    using Super::Super;
};

class Texture2D : public Texture
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(Texture2D, Texture)
public:
    using Super::Super;
};

// Sets up the object model with the classes linked into the test program, once per process.
void EnsureObjectModel();
}
