#pragma once
// Stand-ins for engine classes that object-model tests need but that live in higher modules,
// with the names and ids of those classes, on top of the real object-model classes.
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace testclasses
{
extern int g_Constructed;
extern int g_Destructed;
extern int g_AwakeOrder[16];
extern int g_AwakeCount;

// Records its awake order and can destroy another object when awakened.
class TestLight : public Behaviour
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(TestLight, Behaviour)
public:
    using Super::Super;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    InstanceID destroyOnAwake = 0;

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

class TestCamera : public Behaviour
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(TestCamera, Behaviour)
public:
    using Super::Super;

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

class TestScriptBehaviour : public Behaviour
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(TestScriptBehaviour, Behaviour)
public:
    using Super::Super;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    int32_t executionOrder = 0;

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

// Counts its constructions and destructions (and those of its subclasses).
class TestTexture : public EditorExtension
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(TestTexture, EditorExtension)
public:
    TestTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) { ++g_Constructed; }
    ~TestTexture() override { ++g_Destructed; }
};

class TestTexture2D : public TestTexture
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(TestTexture2D, TestTexture)
public:
    using Super::Super;
};

// Sets up the object model with the classes linked into the test program, once per process;
// registerExtra (when given) registers more classes before they are numbered.
void EnsureObjectModel(void (*registerExtra)() = nullptr);
}
