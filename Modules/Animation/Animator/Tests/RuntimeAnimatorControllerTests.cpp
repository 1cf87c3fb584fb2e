// The controller base class: messages to its users when it goes, the clip links it rebuilds and
// the search of its behaviour range table.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Modules/Animation/Animator/Tests/TestAnimatorController.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Objects/TestManagers.h"

namespace animatortest
{
IMPLEMENT_OBJECT_CLASS(TestAnimatorController, {.persistentTypeID = kFirstTestPersistentTypeID + 16902})

namespace
{
// Values copied while the message is handled, because the controller is already destroyed when the
// test reads them.
struct Heard
{
    std::string user;
    size_t controllerUsers;
    size_t controllerDependencies;
};
// One list shared by all probes and tests, so SetUp has to clear it.
std::vector<Heard>& HeardMessages()
{
    static std::vector<Heard> heard;
    return heard;
}
// The callback receives only the probe, so the controller to inspect is passed through here. It
// must be set before a controller with probes is destroyed.
RuntimeAnimatorController* s_Watched = nullptr;
}

// Notes each "OnDidModifyAnimatorController" with the controller's link counts at that moment.
class ControllerUserProbe : public NamedObject
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(ControllerUserProbe, NamedObject)
public:
    ControllerUserProbe(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), users(*this) {}
    static void Record(Object* receiver, int32_t, MessageData&)
    {
        // Reads the controller in the middle of its destruction, which works only because the
        // message goes out while its lists still exist.
        HeardMessages().push_back({receiver->GetName(), s_Watched->GetUserList().GetSize(), s_Watched->GetDependencies().GetSize()});
    }
    // Runs as the class's initialize callback and ties the message to Record for this type, so
    // that a probe linked to a controller hears it.
    static void InitializeClass() { GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnDidModifyAnimatorController, &Record, nullptr); }
    UserList users;
};
IMPLEMENT_OBJECT_CLASS(ControllerUserProbe, {.persistentTypeID = kFirstTestPersistentTypeID + 16903,
                                             .callbacks = {.initialize = ControllerUserProbe::InitializeClass}})
}

using namespace animatortest;

namespace controllerbasetest
{
class RuntimeAnimatorControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Renderer test classes are linked in: their class set-up needs the renderer scene.
        rendertest::EnsureRendererEnvironment();
        testmanagers::EnsureManagerContext();
        controller = NewObject<TestAnimatorController>();
        HeardMessages().clear();
    }
    void TearDown() override
    {
        // The destruction test destroys the controller itself and sets the pointer to null, which
        // keeps it from being destroyed twice.
        if (controller != nullptr)
            DestroySingleObject(controller);
        for (Object* o : objects)
            DestroySingleObject(o);
        s_Watched = nullptr;
    }
    // The fixture owns the clip. A test that destroys one early must also take it out of objects,
    // or TearDown would destroy it again.
    AnimationClip* NewClip()
    {
        AnimationClip* clip = NewObject<AnimationClip>();
        objects.push_back(clip);
        return clip;
    }
    TestAnimatorController* controller = nullptr;
    std::vector<Object*> objects;
};

TEST_F(RuntimeAnimatorControllerTest, IsAbstractAndKnownByItsId)
{
    EXPECT_EQ(RuntimeAnimatorController::GetTypeStatic()->persistentTypeID, 93);
    // Without a factory the type cannot be created by its id, so the tests work through a concrete
    // subclass.
    EXPECT_EQ(RuntimeAnimatorController::GetTypeStatic()->factory, nullptr);
    EXPECT_EQ(controller->GetOverrides(), nullptr);
}

TEST_F(RuntimeAnimatorControllerTest, DestructionTellsEachUserOnceBeforeAnyLinkGoes)
{
    for (const char* name : {"Left", "Right"})
    {
        ControllerUserProbe* probe = NewObject<ControllerUserProbe>();
        probe->SetName(name);
        objects.push_back(probe);
        controller->AddObjectUser(probe->users);
    }
    controller->clips.push_back(PPtr<AnimationClip>(NewClip()));
    controller->RegisterClipDependencies();
    s_Watched = controller;
    DestroySingleObject(controller);
    controller = nullptr;
    ASSERT_EQ(HeardMessages().size(), 2u);
    // Users are told in the reverse of the order they were added: Left was added first and hears
    // last.
    EXPECT_EQ(HeardMessages()[0].user, "Right");
    EXPECT_EQ(HeardMessages()[1].user, "Left");
    for (const Heard& h : HeardMessages())
    {
        // Both messages see two users and one clip. Had the first user been unlinked before the
        // second was told, the second count would be 1.
        EXPECT_EQ(h.controllerUsers, 2u);
        EXPECT_EQ(h.controllerDependencies, 1u);
    }
    for (Object* o : objects)
    {
        if (o->Is<ControllerUserProbe>())
        {
            // The probes outlive the controller, so their side of the link must be gone too, or it
            // would point at a destroyed object.
            EXPECT_EQ(static_cast<ControllerUserProbe*>(o)->users.GetSize(), 0u);
        }
    }
}

TEST_F(RuntimeAnimatorControllerTest, ClipLinksAreRebuiltNotAdded)
{
    AnimationClip* walk = NewClip();
    AnimationClip* run = NewClip();
    AnimationClip* deleted = NewClip();
    // The id is read before destruction so that a reference to a clip that no longer exists can be
    // made from it.
    const InstanceID deletedID = deleted->GetInstanceID();
    // The deleted clip was the last one created, so the last entry is the one to drop.
    objects.pop_back();
    DestroySingleObject(deleted);
    controller->clips.push_back(PPtr<AnimationClip>(walk));
    controller->clips.push_back(PPtr<AnimationClip>());
    controller->clips.push_back(PPtr<AnimationClip>::FromInstanceID(deletedID));
    controller->clips.push_back(PPtr<AnimationClip>(run));
    controller->clips.push_back(PPtr<AnimationClip>(walk));

    controller->RegisterClipDependencies();
    controller->RegisterClipDependencies();
    // The five entries give three links: walk, run and walk again. The empty and the deleted
    // reference are skipped, a repeated clip counts each time, and the second call replaces the
    // first, where adding would have given 6.
    EXPECT_EQ(controller->GetDependencies().GetSize(), 3u);
    EXPECT_EQ(walk->GetUserList().GetSize(), 2u);
    EXPECT_EQ(run->GetUserList().GetSize(), 1u);
}

TEST(FindBehaviourRange, SearchesStateKeysUnsignedAndLayerKeysSigned)
{
    StateMachineBehaviourVectorDescription empty;
    EXPECT_EQ(FindBehaviourRange(empty, 5, 0).count, 0u);
    EXPECT_EQ(FindBehaviourRange(empty, 5, 0).first, 0u);

    StateMachineBehaviourVectorDescription table;
    // Entries are state, layer, first and count, sorted by state as unsigned and then by layer as
    // signed. Read the other way, layer -1 would belong after 3, and 0x80000001 would be negative
    // and belong before 5, so the search would miss them.
    const BehaviourRange entries[] = {
        {5, -1, 0, 1}, {5, 0, 1, 2}, {5, 3, 3, 0}, {0x7FFFFFFFu, 0, 3, 4}, {0x80000001u, 0, 7, 1},
    };
    for (const BehaviourRange& e : entries)
        table.m_StateMachineBehaviourRanges.push_back(e);
    struct Case
    {
        uint32_t state;
        int32_t layer;
        uint32_t first;
        uint32_t count;
    } cases[] = {
        {5, -1, 0, 1},
        {5, 0, 1, 2},
        {5, 1, 0, 0},            // between two entries
        {5, 3, 3, 0},            // an existing entry with an empty range
        {0x7FFFFFFFu, 0, 3, 4},
        {0x80000001u, 0, 7, 1},  // after every key without the top bit
        {0x80000000u, 0, 0, 0},
        {6, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        // A missing key answers first 0 and count 0. The entry for state 5, layer 3 also has count
        // 0 but keeps its first of 3, so only first tells the two apart.
        BehaviourRangeResult r = FindBehaviourRange(table, c.state, c.layer);
        EXPECT_EQ(r.first, c.first) << c.state << " " << c.layer;
        EXPECT_EQ(r.count, c.count) << c.state << " " << c.layer;
    }
}
}
