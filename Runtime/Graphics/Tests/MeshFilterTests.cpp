// MeshFilter keeping its game object's mesh renderer on the same mesh, and handing out
// filter-owned mesh instances.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/Transfer.h"

using namespace meshtest;

namespace meshtest
{
// Counts "OnMeshFilterChanged" on its game object.
class FilterChangeCounter : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(FilterChangeCounter, Component)
public:
    using Super::Super;
    static void InitializeClass();
    int changes = 0;
};
// InitializeClass runs through this callbacks entry; without it no handler would be registered and
// changes would stay at 0. The type ID must differ from that of StoredLodMeshFilter, which takes
// the next number.
IMPLEMENT_OBJECT_CLASS(FilterChangeCounter, {.persistentTypeID = kFirstTestPersistentTypeID + 1732,
                                             .callbacks = {.initialize = FilterChangeCounter::InitializeClass}})
void FilterChangeCounter::InitializeClass()
{
    // The handler is registered for this type, so the receiver is a FilterChangeCounter and the
    // static_cast holds.
    GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnMeshFilterChanged,
                                                [](Object* receiver, int32_t, MessageData&) { ++static_cast<FilterChangeCounter*>(receiver)->changes; }, nullptr);
}

// An older filter that named its field "m_LodMesh".
class StoredLodMeshFilter : public Component
{
    DECLARE_OBJECT_CLASS(StoredLodMeshFilter, Component)
public:
    using Super::Super;
    PPtr<Mesh> m_LodMesh;
};
template<class TransferFunction>
void StoredLodMeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The member name becomes the field name in the stored layout, so renaming m_LodMesh would
    // take away what the loading test depends on.
    TRANSFER(m_LodMesh);
}
IMPLEMENT_OBJECT_CLASS(StoredLodMeshFilter, {.persistentTypeID = kFirstTestPersistentTypeID + 1733})
IMPLEMENT_TRANSFERS(StoredLodMeshFilter)
}

namespace
{
class MeshFilterTest : public ::testing::Test, public MeshTest
{
protected:
    MeshFilterTest() { rendertest::EnsureRendererEnvironment(); }

    // A game object with a transform, a change counter, a filter and optionally a renderer.
    GameObject* NewFilterObject(bool withRenderer)
    {
        GameObject* go = NewObject<GameObject>();
        go->SetName("Filtered");
        go->AppendComponent(NewObject<Transform>());
        // The counter goes in before the filter, so it already hears the message sent when the
        // filter is awakened on being added. Tests therefore reset changes before they count.
        counter = NewObject<FilterChangeCounter>();
        go->AppendComponent(counter);
        filter = NewObject<MeshFilter>();
        go->AppendComponent(filter);
        renderer = nullptr;
        if (withRenderer)
        {
            renderer = NewObject<MeshRenderer>();
            go->AppendComponent(renderer);
        }
        return go;
    }

    void DestroyFilterObject(GameObject* go)
    {
        // Removes components from the back, so the transform goes last and a renderer goes before
        // the filter. Each is popped before it is destroyed, so the container never holds a dead
        // pointer.
        while (go->GetComponentCount() > 0)
        {
            Component* c = go->GetComponentPtrAtIndex(go->GetComponentCount() - 1);
            // Only the filter held in the member gets this call. An object must therefore be torn
            // down before NewFilterObject overwrites the member, and a test that has made the call
            // itself sets filter to null first.
            if (c == filter)
                filter->WillDestroyComponent();
            go->GetComponentContainerInternal().pop_back();
            DestroySingleObject(c);
        }
        DestroySingleObject(go);
    }

    FilterChangeCounter* counter = nullptr;
    MeshFilter* filter = nullptr;
    MeshRenderer* renderer = nullptr;
};
}

TEST_F(MeshFilterTest, SettingTheMeshReachesTheRendererAndTheComponents)
{
    Mesh* mesh = NewQuadMesh();
    GameObject* alone = NewFilterObject(false);
    counter->changes = 0;  // adding the filter awakened it, which told the components once
    // There is no renderer on this object: the filter has to store the mesh and tell the
    // components just the same.
    filter->SetSharedMesh(mesh->GetInstanceID());
    EXPECT_EQ(filter->GetMeshPPtr().GetInstanceID(), mesh->GetInstanceID());
    EXPECT_EQ(counter->changes, 1);
    DestroyFilterObject(alone);

    GameObject* go = NewFilterObject(true);
    filter->SetSharedMesh(mesh->GetInstanceID());
    EXPECT_EQ(renderer->GetMeshPPtr(), mesh->GetInstanceID());
    // Loading a filter whose renderer already shows the mesh: the renderer keeps it, and the
    // components still hear of the filter.
    counter->changes = 0;
    filter->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(renderer->GetMeshPPtr(), mesh->GetInstanceID());
    EXPECT_EQ(counter->changes, 1);
    // Destroying the filter clears the renderer's mesh.
    filter->WillDestroyComponent();
    EXPECT_EQ(renderer->GetMeshPPtr(), kInstanceIDNone);
    filter = nullptr;
    DestroyFilterObject(go);
    DestroyMesh(mesh);
}

TEST_F(MeshFilterTest, InstancesAreOwnedByTheFilterAndKeepStaticBatching)
{
    Mesh* shared = NewQuadMesh();
    GameObject* go = NewFilterObject(true);
    filter->SetSharedMesh(shared->GetInstanceID());
    renderer->SetStaticBatchInfo(2, 3);
    counter->changes = 0;
    // The first call copies the shared mesh, moves the renderer to the copy and sends one change
    // message. A second call finds the filter already on its own instance and returns the same
    // pointer without another message.
    Mesh* instance = filter->GetInstantiatedMesh();
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(instance, shared);
    EXPECT_STREQ(instance->GetName(), "Quad Instance");
    EXPECT_EQ(renderer->GetMeshPPtr(), instance->GetInstanceID());
    // The 2 and 3 set before the copy must survive the renderer's switch to another mesh.
    EXPECT_EQ(renderer->GetStaticBatchInfo().firstSubMesh, 2);
    EXPECT_EQ(renderer->GetStaticBatchInfo().subMeshCount, 3);
    EXPECT_EQ(counter->changes, 1);
    EXPECT_EQ(filter->GetInstantiatedMesh(), instance);
    EXPECT_EQ(counter->changes, 1);
    DestroyFilterObject(go);
    // The instance outlives the filter's game object, so the test destroys it as well as the
    // shared mesh.
    DestroyMesh(instance);
    DestroyMesh(shared);
}

TEST_F(MeshFilterTest, TheOldFieldNameLoadsIntoTheMesh)
{
    Mesh* mesh = NewQuadMesh();
    StoredLodMeshFilter* old = NewObject<StoredLodMeshFilter>();
    old->m_LodMesh = mesh;
    storedlayout::StoredObject stored;
    // Written by the old class and read into a MeshFilter, the reference arrives only if the
    // reader accepts m_LodMesh as another name for the mesh field. The old component can be
    // destroyed in between because stored holds the data; the mesh has to live until the last
    // check.
    storedlayout::Store(*old, stored);
    DestroySingleObject(old);
    MeshFilter* read = NewObject<MeshFilter>();
    ASSERT_TRUE(storedlayout::SafeRead(stored, *read));
    EXPECT_EQ(read->GetMeshPPtr().GetInstanceID(), mesh->GetInstanceID());
    DestroySingleObject(read);
    DestroyMesh(mesh);
}
