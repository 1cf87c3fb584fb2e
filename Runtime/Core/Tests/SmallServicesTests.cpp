// The word stream, the keyed pointer lookup, reference counting and a mesh's cooked shapes.
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Services/KeyedPointerTable.h"
#include "Runtime/Core/Services/MeshCollisionData.h"
#include "Runtime/Core/Services/RefCountedBase.h"
#include "Runtime/Core/Services/WordStream.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

TEST(WordStream, TextsTakeWholeWordsWithTheirTerminator)
{
    dynamic_array<uint32_t> stream;
    const uint32_t head[] = { 7u, 9u };
    WriteWords(stream, head, 2);
    // Four characters and the terminator need five bytes, so the text takes two words and the
    // second is zero. The size goes from 2 to 4.
    WriteString(stream, "abcd");
    ASSERT_EQ(stream.size(), 4u);
    EXPECT_EQ(memcmp(&stream[2], "abcd", 4), 0);
    EXPECT_EQ(stream[3], 0u);
    // Three characters and the terminator fill exactly one word.
    WriteString(stream, "xyz");
    ASSERT_EQ(stream.size(), 5u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&stream[4]), "xyz");
    // An empty text still takes a word, because its terminator must be stored.
    WriteString(stream, "");
    EXPECT_EQ(stream.size(), 6u);

    // ReadWords moves the caller's cursor past what it read, so consecutive reads need no offset
    // of their own.
    const uint32_t* cursor = stream.data();
    uint32_t read[2] = {};
    ReadWords(cursor, read, 2);
    EXPECT_EQ(read[0], 7u);
    EXPECT_EQ(read[1], 9u);
    EXPECT_EQ(cursor, stream.data() + 2);
}

TEST(WordStream, WritingToBorrowedStorageCopiesItFirst)
{
    uint32_t borrowed[2] = { 1u, 2u };
    dynamic_array<uint32_t> stream;
    // The array now refers to the caller's two words without owning them. Appending a third has to
    // move to owned storage first, since the borrowed block has no room for it.
    stream.assign_external(borrowed, borrowed + 2);
    const uint32_t more = 3u;
    WriteWords(stream, &more, 1);
    EXPECT_TRUE(stream.owns_data());
    ASSERT_EQ(stream.size(), 3u);
    EXPECT_EQ(stream[0], 1u);
    EXPECT_EQ(stream[2], 3u);
    EXPECT_EQ(borrowed[1], 2u);
}

TEST(KeyedPointerTable, FindsTheFirstMatchingKey)
{
    int a = 0, b = 0, c = 0;
    // Keys and pointers are parallel arrays. Key 4 stands at positions 0 and 2, and the lookup
    // must stop at the first.
    const int32_t keys[] = { 4, 8, 4 };
    void* const pointers[] = { &a, &b, &c };
    KeyedPointerTable table = { 3, keys, pointers };
    EXPECT_EQ(FindPointerByIntKey(table, 4), &a);
    EXPECT_EQ(FindPointerByIntKey(table, 8), &b);
    EXPECT_EQ(FindPointerByIntKey(table, 5), nullptr);
    // With a count of 0 the null arrays must not be read.
    EXPECT_EQ(FindPointerByIntKey(KeyedPointerTable{ 0, nullptr, nullptr }, 4), nullptr);
}

namespace
{
int s_SharedDestroyed = 0;
class SharedThing : public RefCountedBase
{
public:
    using RefCountedBase::RefCountedBase;
protected:
    // The protected destructor keeps outside code from deleting the object directly; its life ends
    // through Release.
    ~SharedThing() override { ++s_SharedDestroyed; }
};
}

TEST(RefCountedBase, TheLastReleaseDestroys)
{
    // The counter is shared by the whole file, so it is cleared before use.
    s_SharedDestroyed = 0;
    // The label is given twice: once for the allocation and once to the constructor, which keeps
    // it for GetMemoryLabel.
    SharedThing* thing = TOVAN_NEW(SharedThing, kMemDefault)(kMemDefault);
    // A new object already counts its creator's reference. AddRef makes it 2, the first Release
    // brings it back to 1, and the second reaches 0 and destroys it.
    EXPECT_EQ(thing->GetRefCount(), 1);
    EXPECT_EQ(thing->GetMemoryLabel(), kMemDefault);
    thing->AddRef();
    thing->Release();
    EXPECT_EQ(s_SharedDestroyed, 0);
    thing->Release();
    EXPECT_EQ(s_SharedDestroyed, 1);
}

namespace
{
class RecordingPhysics : public PhysicsModuleInterface
{
public:
    // Checks the fixed cooking arguments, logs the call and returns one of two distinct addresses:
    // index 0 for a plain mesh, index 1 for a convex one.
    void* CreatePhysXMesh(Mesh&, bool convex, bool inflate, const Matrix4x4f* transform, int32_t transformType, float skinWidth) override
    {
        // The shared meshes cook plainly: no inflation, no transform, no skin.
        EXPECT_FALSE(inflate);
        EXPECT_EQ(transform, nullptr);
        EXPECT_EQ(transformType, 0);
        EXPECT_EQ(skinWidth, 0.0f);
        calls.push_back("create " + std::to_string(int(convex)));
        return &shapes[int(convex)];
    }
    void ReleaseTriangleMesh(void*) override { calls.push_back("release 0"); }
    void ReleaseConvexMesh(void*) override { calls.push_back("release 1"); }

    int shapes[2] = {};
    std::vector<std::string> calls;
};
}

TEST(MeshCollisionData, CooksOnDemandAndReleasesKindZeroFirst)
{
    Mesh& mesh = *reinterpret_cast<Mesh*>(&s_SharedDestroyed);
    RecordingPhysics physics;
    SetPhysicsInterface(&physics);
    MeshCollisionData data;
    data.FlagDirty();
    EXPECT_FALSE(data.IsDirty()) << "nothing cooked, nothing stale";

    // Both kinds are cooked here, so the GetShape call that follows must return the stored shape.
    // A second cooking would show as another "create 1" in the log.
    data.PrepareShapes(mesh, MeshCollisionData::kPrepareKind0 | MeshCollisionData::kPrepareKind1);
    EXPECT_EQ(data.GetShape(mesh, kMeshShapeKind1), &physics.shapes[1]);
    // The same call had no effect before cooking; now there are shapes that can go stale.
    data.FlagDirty();
    EXPECT_TRUE(data.IsDirty());
    data.Release();
    EXPECT_EQ(physics.calls, std::vector<std::string>({ "create 0", "create 1", "release 0", "release 1" }));
    // The interface pointer is global and physics is a local, so it must be cleared before this
    // test returns.
    SetPhysicsInterface(nullptr);
}

TEST(MeshCollisionData, WithoutAPhysicsModuleThereIsNoShape)
{
    Mesh& mesh = *reinterpret_cast<Mesh*>(&s_SharedDestroyed);
    // With no module set, asking for a shape, preparing one and releasing must each do nothing and
    // leave the data not dirty.
    SetPhysicsInterface(nullptr);
    MeshCollisionData data;
    EXPECT_EQ(data.GetShape(mesh, kMeshShapeKind0), nullptr);
    data.PrepareShapes(mesh, MeshCollisionData::kPrepareKind0);
    data.Release();
    EXPECT_FALSE(data.IsDirty());
}
