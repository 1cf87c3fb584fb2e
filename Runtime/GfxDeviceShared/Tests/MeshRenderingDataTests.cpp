/*
 * Runs MeshRenderingData::Release on hand-made counted objects and checks which clean-up hooks ran
 * and in what order. The fixture's hooks append the address they receive to one shared list, which
 * is emptied before each test. Addresses of freed objects are only compared, never read through.
 */
#include <gtest/gtest.h>
#include <new>
#include <thread>
#include <vector>
#include "Runtime/GfxDeviceShared/MeshRenderingData.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
std::vector<const void*> g_ReleaseEvents;

void RecordSharedDataDestroyed(CountedRenderResource& r) { g_ReleaseEvents.push_back(&r); }
void RecordBuffersDestroyed(CountedRenderResource& r) { g_ReleaseEvents.push_back(&r); }
void RecordDeviceBufferDeleted(GfxBuffer& b) { g_ReleaseEvents.push_back(&b); }

template<class T>
T* NewCounted(int32_t count)
{
    // The storage must come from the labelled allocator, because the final release frees it under
    // the label stored in the object. T() zeroes the members, so a holder's buffer starts null.
    T* r = new (TOVAN_MALLOC(kMemTest, sizeof(T))) T();
    r->label = kMemTest;
    r->refCount.store(count);
    return r;
}

class MeshRenderingDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_ReleaseEvents.clear();
        GetMeshRenderingReleaseHooks() = {RecordSharedDataDestroyed, RecordBuffersDestroyed, RecordDeviceBufferDeleted};
    }
    // Leaves every slot null, which the release functions accept.
    void TearDown() override { GetMeshRenderingReleaseHooks() = {}; }
};

TEST_F(MeshRenderingDataTest, DataStillReferencedByTheMeshOnlyLosesOneCount)
{
    // One reference stands for the node and one for the mesh.
    CountedRenderResource* shared = NewCounted<CountedRenderResource>(2);
    CountedRenderResource* buffers = NewCounted<CountedRenderResource>(2);
    MeshRenderingData node = {shared, nullptr, buffers, nullptr, 7, nullptr, nullptr};
    node.Release();
    EXPECT_TRUE(g_ReleaseEvents.empty());
    EXPECT_EQ(1, shared->refCount.load());
    EXPECT_EQ(1, buffers->refCount.load());

    // The mesh's own release is the last: then each is destroyed once, in order.
    MeshRenderingData meshSide = {shared, nullptr, buffers, nullptr, 0, nullptr, nullptr};
    meshSide.Release();
    EXPECT_EQ((std::vector<const void*>{shared, buffers}), g_ReleaseEvents);
}

TEST_F(MeshRenderingDataTest, ReleasesEveryHeldReferenceInOrder)
{
    CountedRenderResource* shared = NewCounted<CountedRenderResource>(1);
    CountedRenderResource* additionalShared = NewCounted<CountedRenderResource>(1);
    CountedRenderResource* buffers = NewCounted<CountedRenderResource>(1);
    CountedRenderResource* additionalBuffers = NewCounted<CountedRenderResource>(1);
    CountedGfxBufferHolder* first = NewCounted<CountedGfxBufferHolder>(1);
    CountedGfxBufferHolder* second = NewCounted<CountedGfxBufferHolder>(1);
    // Only the address of this local is used: the hook records it and deletes nothing.
    int deviceBuffer = 0;
    first->buffer = reinterpret_cast<GfxBuffer*>(&deviceBuffer);
    second->buffer = nullptr; // a holder without a device buffer is freed without a device call
    MeshRenderingData node = {shared, additionalShared, buffers, additionalBuffers, 0, first, second};
    node.Release();
    // Six objects are released but five events appear, because the second holder has no device
    // buffer to report.
    EXPECT_EQ((std::vector<const void*>{shared, additionalShared, buffers, additionalBuffers, &deviceBuffer}), g_ReleaseEvents);
}

TEST_F(MeshRenderingDataTest, ConcurrentReleasesDestroyOnce)
{
    GetMeshRenderingReleaseHooks() = {};
    int destroyed = 0;
    // A hook is a plain function pointer, so the lambda may not capture. A static can be named
    // without capture and leads it to the local counter.
    static int* s_Destroyed;
    s_Destroyed = &destroyed;
    GetMeshRenderingReleaseHooks().destroySharedMeshData = [](CountedRenderResource&) { ++*s_Destroyed; };
    CountedRenderResource* shared = NewCounted<CountedRenderResource>(2);
    MeshRenderingData a = {shared, nullptr, nullptr, nullptr, 0, nullptr, nullptr};
    MeshRenderingData b = a;
    std::thread other([&] { b.Release(); });
    a.Release();
    // Either thread may be the one that runs the hook, so the counter is read only after the join.
    other.join();
    EXPECT_EQ(1, destroyed);
}
}
