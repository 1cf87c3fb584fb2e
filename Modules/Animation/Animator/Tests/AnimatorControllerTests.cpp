// The controller asset: its stored form, what an awake builds, how clip changes reach its users,
// its clean-up, and stored data it must not trust (sizes, a re-read in place, a broken constant).
#include <gtest/gtest.h>
#include <cstring>
#include "Modules/Animation/Animator/AnimatorController.h"
#include "Modules/Animation/Animator/Tests/ControllerTestSupport.h"
#include "Modules/Animation/Bindings/AnimatorClipSet.h"
#include "Runtime/Animation/ControllerConstantBuilder.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/TestManagers.h"

namespace controllertest
{
// Tests a controller asset by writing a stored form to bytes, reading those bytes into a real
// object and checking what the load and a later awake leave behind. The fixture makes clips and
// controllers and destroys them after the test, while constants for the stored forms come from its
// pool. Reading and awaking are separate calls, so a test can look at the state between them.
// Message probes join a controller's user list and count the messages that arrive, which shows how
// often clip changes, re-reads and clean-up are passed on.
void MessageProbe::InitializeClass()
{
    // The three messages share one callback, so a test tells them apart by the name it passes to
    // Count.
    for (const MessageIdentifier* message : {&kOnDidModifyAnimatorController, &kOnDidModifyOverrideClip, &kOnDidModifyMotion})
        GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), *message, &Record, nullptr);
}
// The offset must stay unique among the linked test classes: MoveProbe and BuiltinMoveBlocker take
// 16911 and 16912.
IMPLEMENT_OBJECT_CLASS(MessageProbe, {.persistentTypeID = kFirstTestPersistentTypeID + 16910,
                                      .callbacks = {.initialize = MessageProbe::InitializeClass}})
}

using namespace controllertest;

namespace
{
class AnimatorControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Renderer test classes are linked in: their class set-up needs the renderer scene.
        rendertest::EnsureRendererEnvironment();
        testmanagers::EnsureManagerContext();
    }
    // Destroys in creation order, so a clip made before its controller goes first. The pool is a
    // member and outlives this call.
    void TearDown() override
    {
        for (Object* o : objects)
            DestroySingleObject(o);
    }
    // The fixture owns what this returns. A test that destroys such an object itself must also
    // take it out of the list, or TearDown destroys it a second time.
    template<class T>
    T* Make(const char* name = "")
    {
        T* object = NewObject<T>();
        object->SetName(name);
        objects.push_back(object);
        return object;
    }
    AnimationClip* Clip(const char* name)
    {
        AnimationClip* clip = Make<AnimationClip>(name);
        // The bytes are thrown away; the write is done only for its effect on the clip.
        dynamic_array<uint8_t> bytes;
        WriteObjectToByteArray(*clip, bytes);  // gives the clip its default compiled form
        return clip;
    }
    // A stored controller with an empty constant playing the given clips.
    StoredController Stored(std::initializer_list<AnimationClip*> clips)
    {
        StoredController stored;
        stored.m_Name = "Locomotion";
        // No layers, state machines or values: enough for the controller to count as having a
        // constant, which awake needs before it builds anything.
        stored.constant = CreateControllerConstant(0, nullptr, 0, nullptr, nullptr, nullptr, pool);
        for (AnimationClip* clip : clips)
            stored.m_AnimationClips.push_back(PPtr<AnimationClip>(clip));
        return stored;
    }
    // Only reads; the caller runs AwakeFromLoad. A wrong result is recorded with EXPECT, so the
    // controller still comes back for further checks.
    AnimatorController* Read(const dynamic_array<uint8_t>& bytes, bool expectOk = true)
    {
        AnimatorController* controller = Make<AnimatorController>();
        EXPECT_EQ(ReadObjectFromByteArray(*controller, bytes), expectOk);
        return controller;
    }
    ChainedBlockAllocator pool{kMemAnimation};
    std::vector<Object*> objects;
};

TEST_F(AnimatorControllerTest, ReadsItsStoredFieldsAndWritesThemBackUnchanged)
{
    AnimationClip* walk = Clip("Walk");
    StoredController stored = Stored({walk});
    stored.m_ControllerSize = 64;
    stored.m_TOS.push_back({ComputeCRC32("Base Layer", 10), core::string("Base Layer")});
    stored.m_TOS.push_back({7, core::string("Seven")});
    // Repeats the key of the first entry under another name. Three entries go in, two are kept,
    // and the lookup must still answer "Base Layer".
    stored.m_TOS.push_back({ComputeCRC32("Base Layer", 10), core::string("Shadowed")});
    // Two ranges of four words: state key, layer key, a third word and the count. The first gives
    // state 1, layer 0, count 2. In the second, 0xFFFFFFFF reads back as layer -1, and the state
    // key has its top bit set, so sorting by signed keys would swap the two.
    stored.ranges = {1, 0, 0, 2, 0x80000001u, 0xFFFFFFFFu, 2, 0};
    stored.m_StateMachineBehaviourIndices = {0, 1};
    stored.m_MultiThreadedStateMachine = false;
    const dynamic_array<uint8_t> bytes = WriteStored(stored, pool);

    AnimatorController* controller = Read(bytes);
    EXPECT_STREQ(controller->GetName(), "Locomotion");
    EXPECT_EQ(controller->GetControllerSize(), 64u);
    EXPECT_NE(controller->GetControllerConstant(false), nullptr);
    ASSERT_EQ(controller->GetAnimationClips().size(), 1u);
    EXPECT_EQ(controller->GetAnimationClips()[0].Get(), walk);
    EXPECT_FALSE(controller->IsMultiThreaded());
    // The first name stored under a key stays; an unknown key answers "" under the string label.
    ASSERT_EQ(controller->GetTOS().size(), 2u);
    EXPECT_EQ(controller->StringFromID(ComputeCRC32("Base Layer", 10)), core::string("Base Layer"));
    const core::string unknown = controller->StringFromID(12345);
    EXPECT_TRUE(unknown.empty());
    EXPECT_EQ(unknown.get_memory_label(), kMemString);
    // Ranges keep their stored order, unsorted.
    const dynamic_array<BehaviourRange>& ranges = controller->GetBehaviourRanges().m_StateMachineBehaviourRanges;
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].stateKey, 1u);
    EXPECT_EQ(ranges[1].stateKey, 0x80000001u);
    EXPECT_EQ(ranges[1].layerKey, -1);
    EXPECT_EQ(FindBehaviourRange(controller->GetBehaviourRanges(), 1, 0).count, 2u);

    // What the engine writes reads back to the same bytes (the duplicate name is gone).
    dynamic_array<uint8_t> written;
    // The first output is compared with a second generation and not with the input, because
    // dropping the duplicate name already makes it shorter than the stored bytes.
    WriteObjectToByteArray(*controller, written);
    AnimatorController* again = Read(written);
    dynamic_array<uint8_t> rewritten;
    WriteObjectToByteArray(*again, rewritten);
    EXPECT_TRUE(written.size() == rewritten.size() && memcmp(written.data(), rewritten.data(), written.size()) == 0);
    EXPECT_LT(written.size(), bytes.size());
}

TEST_F(AnimatorControllerTest, AwakeLinksEveryListedClipAndClipChangesReachEachUserPerLink)
{
    AnimationClip* a = Clip("A");
    AnimationClip* b = Clip("B");
    // Clip a is listed twice on purpose: links are counted per entry, so three entries give three
    // dependencies although there are only two clips.
    StoredController stored = Stored({a, b, a});
    AnimatorController* controller = Read(WriteStored(stored, pool));
    MessageProbe* first = Make<MessageProbe>();
    MessageProbe* second = Make<MessageProbe>();
    controller->AddObjectUser(first->users);
    controller->AddObjectUser(second->users);

    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(controller->GetDependencies().GetSize(), 3u);
    AnimatorClipSet* set = controller->GetClipSet();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->clips[0], a);
    EXPECT_EQ(set->clips[2], a);
    // A second awake keeps what the first built.
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(controller->GetClipSet(), set);
    EXPECT_EQ(controller->GetDependencies().GetSize(), 3u);

    // Two links to a pass the change on twice, so both probes count 2. The single link to b then
    // adds one and makes it 3.
    a->NotifyUsers(kOnDidModifyMotion);
    EXPECT_EQ(first->Count("OnDidModifyAnimatorController"), 2u);
    EXPECT_EQ(second->Count("OnDidModifyAnimatorController"), 2u);
    // A deleted clip reaches the users as the same controller-modified message as a changed one.
    b->NotifyUsers(kOnDidDeleteMotion);
    EXPECT_EQ(first->Count("OnDidModifyAnimatorController"), 3u);
}

TEST_F(AnimatorControllerTest, AControllerWithoutAConstantIsNotAwakened)
{
    AnimationClip* a = Clip("A");
    // Made without reading any data, so there is no constant and awake has to leave the controller
    // unlinked.
    AnimatorController* controller = Make<AnimatorController>();
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(controller->GetClipSet(), nullptr);
    EXPECT_EQ(controller->GetDependencies().GetSize(), 0u);
    EXPECT_EQ(a->GetUserList().GetSize(), 0u);
}

TEST_F(AnimatorControllerTest, CleanUpTellsTheUsersAndReturnsToTheConstructedState)
{
    AnimationClip* a = Clip("A");
    StoredController stored = Stored({a});
    // The opposite of the constructed value, so the check after the clean-up shows a real reset.
    stored.m_MultiThreadedStateMachine = false;
    stored.m_TOS.push_back({1, core::string("One")});
    stored.m_ControllerSize = 32;
    AnimatorController* controller = Read(WriteStored(stored, pool));
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    MessageProbe* user = Make<MessageProbe>();
    controller->AddObjectUser(user->users);

    // The users must be told before their list is emptied; in the other order the probe would
    // count 0.
    controller->MainThreadCleanup();
    EXPECT_EQ(user->Count("OnDidModifyAnimatorController"), 1u);
    EXPECT_EQ(controller->GetUserList().GetSize(), 0u);
    EXPECT_EQ(a->GetUserList().GetSize(), 0u);
    EXPECT_TRUE(controller->IsMultiThreaded());
    EXPECT_EQ(controller->GetControllerConstant(true), nullptr);
    EXPECT_EQ(controller->GetClipSet(), nullptr);
    EXPECT_TRUE(controller->GetAnimationClips().empty());
    EXPECT_TRUE(controller->StringFromID(1).empty());
    // The stored size is the exception: it keeps its 32 through the clean-up.
    EXPECT_EQ(controller->GetControllerSize(), 32u);
    EXPECT_EQ(controller->GetBlobMemory().GetChunkCount(), 0u);
}

// A stored size no object can hold sizes no allocation; the chunks grow as the constant reads.
// Reading again into an awakened controller drops the old data, so the next awake builds one
// clip set again instead of adding to the chunks forever.
TEST_F(AnimatorControllerTest, StoredSizesAndRereadsDoNotGrowTheBlobMemory)
{
    AnimationClip* a = Clip("A");
    StoredController stored = Stored({a});
    // Only 16 below 2^32, so reserving this much up front would show at once in the chunk
    // capacity.
    stored.m_ControllerSize = 0xFFFFFFF0u;
    const dynamic_array<uint8_t> bytes = WriteStored(stored, pool);
    AnimatorController* controller = Read(bytes);
    ASSERT_NE(controller->GetControllerConstant(false), nullptr);
    EXPECT_LE(controller->GetBlobMemory().GetCurrentChunkCapacity(), AnimatorController::kBlobChunkSize);
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_NE(controller->GetClipSet(), nullptr);
    // Taken after the awake, so the baseline covers the constant and the clip set together.
    const size_t chunks = controller->GetBlobMemory().GetChunkCount();
    MessageProbe* user = Make<MessageProbe>();
    // Added once, before the loop. A final count of 3 needs this link to survive the re-reads,
    // unlike MainThreadCleanup, which empties the user list.
    controller->AddObjectUser(user->users);

    for (int read = 0; read < 3; ++read)
    {
        // Reads into the same live controller. The old clip set must be gone before the next
        // awake, and the clip's link must be replaced: links that piled up would give 2, 3 and 4
        // dependencies instead of 1.
        ASSERT_TRUE(ReadObjectFromByteArray(*controller, bytes));
        EXPECT_EQ(controller->GetClipSet(), nullptr) << read;
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_NE(controller->GetClipSet(), nullptr) << read;
        EXPECT_EQ(controller->GetBlobMemory().GetChunkCount(), chunks) << read;
        EXPECT_EQ(controller->GetDependencies().GetSize(), 1u) << read;
    }
    // Users heard that the data they bound went away.
    EXPECT_EQ(user->Count("OnDidModifyAnimatorController"), 3u);
}

// A constant whose indices point outside its arrays is refused by its checks and never awakened.
TEST_F(AnimatorControllerTest, AStoredConstantThatFailsItsChecksIsDropped)
{
    StoredController stored = Stored({Clip("A")});
    // The layer refers to index 5 while the constant below is built with no state machines, so the
    // index cannot be resolved.
    LayerConstant* layer = CreateLayerConstant(5, 0, pool);
    stored.constant = CreateControllerConstant(1, &layer, 0, nullptr, nullptr, nullptr, pool);
    const dynamic_array<uint8_t> bytes = WriteStored(stored, pool);
    // Must exist before the read, which is when the error is logged.
    LogCapture log;
    // The read itself still succeeds: only the constant is dropped, and the controller then
    // behaves like one that never had any.
    AnimatorController* controller = Read(bytes);
    EXPECT_EQ(controller->GetControllerConstant(false), nullptr);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(controller->GetClipSet(), nullptr);
}
}
