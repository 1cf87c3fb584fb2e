#include "Modules/Physics2D/Tests/Physics2DWorldFixture.h"

#include <algorithm>
#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/Physics2D/CircleCollider2D.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Scene/PreloadManager.h"
#include "Runtime/Scene/PreloadManagerOperation.h"
#include "Runtime/Testing/LogCapture.h"

namespace physics2dtests
{
namespace
{
class ContactMessages2D : public Physics2DWorld
{
protected:
    // Two interpolated bodies moving at 10 along x without gravity, two steps of 0.02 simulated,
    // so that an interpolation between the steps writes both.
    void MakeTwoInterpolatedBodies(GameObject* bodies[2])
    {
        settings->SetGravity(Vector2f(0.0f, 0.0f));
        bodies[0] = &Make("First", Vector3f(0.0f, 0.0f, 0.0f), {Rigidbody2D::GetTypeStatic()});
        bodies[1] = &Make("Second", Vector3f(0.0f, 3.0f, 0.0f), {Rigidbody2D::GetTypeStatic()});
        for (int b = 0; b < 2; ++b)
        {
            Get<Rigidbody2D>(*bodies[b])->SetInterpolation(kInterpolate2DInterpolate);
            Get<Rigidbody2D>(*bodies[b])->SetVelocity(Vector2f(10.0f, 0.0f));
        }
        manager->Simulate(0.02f);
        manager->Simulate(0.02f);
    }

    // The static ground of size (10, 1) at y 0 without a body, made first, and a unit box with a
    // body at y 3.
    void MakeGroundAndBox()
    {
        ground = &Make("Ground", Vector3f(0.0f, 0.0f, 0.0f), {BoxCollider2D::GetTypeStatic()});
        Get<BoxCollider2D>(*ground)->SetSize(Vector2f(10.0f, 1.0f));
        box = &Make("Box", Vector3f(0.0f, 3.0f, 0.0f), {Rigidbody2D::GetTypeStatic(), BoxCollider2D::GetTypeStatic()});
        AddSpy(*ground);
        AddSpy(*box);
    }
    // Steps until the box's enter arrives (at most the given count); the step count taken.
    int StepUntil(const char* message, int most)
    {
        for (int i = 1; i <= most; ++i)
        {
            Step();
            if (CountDeliveries(message) > 0)
                return i;
        }
        return -1;
    }
    void Forget(GameObject* go) { created.erase(std::remove(created.begin(), created.end(), go), created.end()); }
    // Had a refused destruction gone through, the teardown must not destroy the object again.
    void ForgetDestroyed(std::initializer_list<InstanceID> ids)
    {
        for (InstanceID id : ids)
            if (FindObjectInIdMap(id) == nullptr)
                created.erase(std::remove_if(created.begin(), created.end(), [&](GameObject* go) { return go->GetInstanceID() == id; }), created.end());
    }

    GameObject* ground = nullptr;
    GameObject* box = nullptr;
};
} // namespace

TEST_F(ContactMessages2D, FallingBoxEntersOnceStaysWhileAwakeAndExitsWhenTeleported)
{
    MakeGroundAndBox();
    ASSERT_GT(StepUntil("OnCollisionEnter2D", 150), 0);
    EXPECT_EQ(CountDeliveries("OnCollisionEnter2D", ground), 1);
    EXPECT_EQ(CountDeliveries("OnCollisionEnter2D", box), 1);
    Rigidbody2D& body = *Get<Rigidbody2D>(*box);
    int steps = 0;
    for (; steps < 150 && !body.IsSleeping(); ++steps)
    {
        Deliveries2D().clear();
        Step();
        const int expected = body.IsSleeping() ? 0 : 1;
        EXPECT_EQ(CountDeliveries("OnCollisionStay2D", ground), expected) << steps;
        EXPECT_EQ(CountDeliveries("OnCollisionStay2D", box), expected) << steps;
    }
    ASSERT_TRUE(body.IsSleeping());
    Deliveries2D().clear();
    Step(5);
    EXPECT_EQ(CountDeliveries("OnCollisionStay2D"), 0);
    EXPECT_EQ(CountDeliveries("OnCollisionEnter2D"), 0);

    // Resting: touching, and one record of two points that fits only in room for two.
    EXPECT_TRUE(manager->IsTouching(Get<Collider2D>(*box), Get<Collider2D>(*ground)));
    ContactPoint2D points[2];
    EXPECT_EQ(manager->GetContacts(*Get<Collider2D>(*box), points, 1), 0);
    EXPECT_EQ(manager->GetContacts(*Get<Collider2D>(*box), points, 2), 2);
    EXPECT_NEAR(points[0].normal.y, 1.0f, 1e-4f);
    EXPECT_NEAR(TransformOf(*box).GetPosition().y, 1.0f, 0.02f);

    TransformOf(*box).SetPosition(Vector3f(0.0f, 10.0f, 0.0f));
    Deliveries2D().clear();
    Step();
    ASSERT_EQ(CountDeliveries("OnCollisionExit2D", ground), 1);
    ASSERT_EQ(CountDeliveries("OnCollisionExit2D", box), 1);
    for (const Delivery2D& d : Deliveries2D())
    {
        // A pair that stayed has no record left when it exits: the velocity is (0, 0).
        EXPECT_EQ(d.recordCount, 0);
        EXPECT_EQ(d.collision.relativeVelocity.x, 0.0f);
        EXPECT_EQ(d.collision.relativeVelocity.y, 0.0f);
    }
    EXPECT_FALSE(manager->IsTouching(Get<Collider2D>(*box), Get<Collider2D>(*ground)));
    // The exited entry is gone, and so are the colliders' counts of entries.
    EXPECT_EQ(Get<Collider2D>(*box)->GetContactEntryCount(), 0);
    EXPECT_EQ(Get<Collider2D>(*ground)->GetContactEntryCount(), 0);
}

TEST_F(ContactMessages2D, CollisionSeenFromEachSideNamesTheOtherSide)
{
    MakeGroundAndBox();
    ASSERT_GT(StepUntil("OnCollisionEnter2D", 150), 0);
    for (const Delivery2D& d : Deliveries2D())
    {
        const bool atBox = d.receiver == box;
        EXPECT_EQ(d.collision.otherCollider, (atBox ? Get<Collider2D>(*box) : Get<Collider2D>(*ground))->GetInstanceID());
        EXPECT_EQ(d.collision.collider, (atBox ? Get<Collider2D>(*ground) : Get<Collider2D>(*box))->GetInstanceID());
        EXPECT_EQ(atBox ? d.collision.otherRigidbody : d.collision.rigidbody, Get<Rigidbody2D>(*box)->GetInstanceID());
        // The other side moves up toward the box, down toward the ground.
        EXPECT_GT(atBox ? d.collision.relativeVelocity.y : -d.collision.relativeVelocity.y, 0.5f);
    }
}

TEST_F(ContactMessages2D, SimulateFromACallbackIsRefusedAndTheOuterStepCompletes)
{
    MakeGroundAndBox();
    bool refused = false;
    LogCapture log;
    Get<Physics2DSpy>(*box)->action = [&](const Delivery2D& d) {
        if (d.message == "OnCollisionEnter2D")
            refused = !manager->Simulate(0.02f);
    };
    ASSERT_GT(StepUntil("OnCollisionEnter2D", 150), 0);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(log.Contains("Physics2D.Simulate(...) was called from a physics callback.  This is not supported as it can cause many side effects therefore the simulation was not run."));
    // The ground heard its enter after the box's refused call, in the same delivery.
    EXPECT_EQ(CountDeliveries("OnCollisionEnter2D", ground), 1);
    EXPECT_FALSE(manager->IsSimulating());
}

TEST_F(ContactMessages2D, TriggerEnterAndExitNameTheOtherCollider)
{
    GameObject& zone = Make("Zone", Vector3f(0.0f, 0.0f, 0.0f), {BoxCollider2D::GetTypeStatic()});
    Get<BoxCollider2D>(zone)->SetSize(Vector2f(4.0f, 0.5f));
    Get<Collider2D>(zone)->SetIsTrigger(true);
    GameObject& ball = Make("Ball", Vector3f(0.0f, 2.0f, 0.0f), {Rigidbody2D::GetTypeStatic(), CircleCollider2D::GetTypeStatic()});
    AddSpy(zone);
    AddSpy(ball);
    Step(100);
    std::vector<std::string> atZone, atBall;
    for (const Delivery2D& d : Deliveries2D())
    {
        if (d.message == "OnTriggerStay2D")
            continue;
        (d.receiver == &zone ? atZone : atBall).push_back(d.message);
        EXPECT_EQ(d.other, d.receiver == &zone ? Get<Collider2D>(ball) : Get<Collider2D>(zone));
    }
    const std::vector<std::string> expected = {"OnTriggerEnter2D", "OnTriggerExit2D"};
    EXPECT_EQ(atZone, expected);
    EXPECT_EQ(atBall, expected);
    EXPECT_LT(TransformOf(ball).GetPosition().y, -2.0f);
}

TEST_F(ContactMessages2D, IgnoringATouchingPairExitsAtTheNextStep)
{
    MakeGroundAndBox();
    ASSERT_GT(StepUntil("OnCollisionEnter2D", 150), 0);
    Step(3);
    manager->IgnoreCollision(Get<Collider2D>(*box), Get<Collider2D>(*ground), true);
    EXPECT_TRUE(manager->GetIgnoreCollision(Get<Collider2D>(*ground), Get<Collider2D>(*box)));
    Deliveries2D().clear();
    Step();
    EXPECT_EQ(CountDeliveries("OnCollisionExit2D", box), 1);
    EXPECT_EQ(CountDeliveries("OnCollisionExit2D", ground), 1);
    Step(40);
    EXPECT_LT(TransformOf(*box).GetPosition().y, 0.0f);
}

TEST_F(ContactMessages2D, IgnoringTheLayersOfATouchingPairExitsAtTheNextStep)
{
    MakeGroundAndBox();
    ground->SetLayer(3);
    box->SetLayer(5);
    ASSERT_GT(StepUntil("OnCollisionEnter2D", 150), 0);
    manager->IgnoreLayerCollision(3, 5, true);
    EXPECT_TRUE(settings->GetIgnoreLayerCollision(5, 3));
    Deliveries2D().clear();
    Step();
    EXPECT_EQ(CountDeliveries("OnCollisionExit2D", box), 1);
}

TEST_F(ContactMessages2D, DisablingAColliderEndsItsContactsAtOnceWhenAskedOrAtTheNextStep)
{
    for (bool callbacksOnDisable : {true, false})
    {
        Deliveries2D().clear();
        MakeGroundAndBox();
        settings->SetCallbacksOnDisable(callbacksOnDisable);
        ASSERT_GT(StepUntil("OnCollisionEnter2D", 150), 0);
        Deliveries2D().clear();
        Get<Collider2D>(*box)->SetEnabled(false);
        EXPECT_EQ(CountDeliveries("OnCollisionExit2D", ground), callbacksOnDisable ? 1 : 0);
        Step();
        EXPECT_EQ(CountDeliveries("OnCollisionExit2D", ground), 1) << callbacksOnDisable;
        EXPECT_FALSE(manager->IsTouching(Get<Collider2D>(*box), Get<Collider2D>(*ground)));
    }
}

TEST_F(ContactMessages2D, ChildColliderHearsFirstThenItsBody)
{
    ground = &Make("Ground", Vector3f(0.0f, 0.0f, 0.0f), {BoxCollider2D::GetTypeStatic()});
    Get<BoxCollider2D>(*ground)->SetSize(Vector2f(10.0f, 1.0f));
    GameObject& parent = Make("Body", Vector3f(0.0f, 3.0f, 0.0f), {Rigidbody2D::GetTypeStatic()});
    GameObject& child = Make("Child", Vector3f(0.0f, 3.0f, 0.0f), {BoxCollider2D::GetTypeStatic()}, &TransformOf(parent));
    ASSERT_EQ(Get<Collider2D>(child)->GetAttachedRigidbody(false), Get<Rigidbody2D>(parent));
    AddSpy(child);
    AddSpy(parent);
    ASSERT_GT(StepUntil("OnCollisionEnter2D", 150), 0);
    std::vector<GameObject*> order;
    for (const Delivery2D& d : Deliveries2D())
        order.push_back(d.receiver);
    EXPECT_EQ(order, (std::vector<GameObject*>{&child, &parent}));
}

TEST_F(ContactMessages2D, ImmediateDestructionInsideACallbackIsRefused)
{
    MakeGroundAndBox();
    LogCapture log;
    Get<Physics2DSpy>(*box)->action = [&](const Delivery2D& d) {
        if (d.message != "OnCollisionEnter2D")
            return;
        DestroyObjectChecked(Get<Collider2D>(*ground));
        DestroyObjectChecked(ground);
    };
    ASSERT_GT(StepUntil("OnCollisionEnter2D", 150), 0);
    EXPECT_TRUE(log.Contains("Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead."));
    EXPECT_TRUE(log.Contains("Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead."));
    EXPECT_NE(Get<Collider2D>(*ground), nullptr);
    EXPECT_EQ(CountDeliveries("OnCollisionEnter2D", ground), 1);
}

// A receiver of the write-back's "OnTransformChanged" cannot destroy a body the walk has yet to
// write (one a depth further down, written after the first depth's messages), nor its own: both
// are refused with the physics callbacks' error, and every body is still written.
TEST_F(ContactMessages2D, ImmediateDestructionFromTheWriteBacksMessageIsRefused)
{
    GameObject& first = Make("First", Vector3f(0.0f, 5.0f, 0.0f), {Rigidbody2D::GetTypeStatic()});
    GameObject& holder = Make("Holder", Vector3f(3.0f, 0.0f, 0.0f), {});
    GameObject& later = Make("Later", Vector3f(3.0f, 5.0f, 0.0f), {Rigidbody2D::GetTypeStatic()}, &TransformOf(holder));
    ASSERT_GT(TransformOf(later).GetDepth(), TransformOf(first).GetDepth());
    const InstanceID laterID = later.GetInstanceID();
    const InstanceID firstID = first.GetInstanceID();
    int heard = 0;
    AddSpy(first, TransformChangedMessage2D()).action = [&](const Delivery2D& d) {
        if (d.message != "OnTransformChanged" || heard++ != 0)
            return;
        DestroyObjectChecked(&later);
        DestroyObjectChecked(Get<Rigidbody2D>(first));
        DestroyObjectChecked(&first);
    };
    LogCapture log;
    Step();
    ForgetDestroyed({laterID, firstID});
    EXPECT_EQ(heard, 1);
    EXPECT_TRUE(log.Contains("Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead."));
    EXPECT_TRUE(log.Contains("Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead."));
    ASSERT_EQ(FindObjectInIdMap(laterID), &later);
    ASSERT_EQ(FindObjectInIdMap(firstID), &first);
    EXPECT_LT(TransformOf(first).GetPosition().y, 5.0f);
    EXPECT_LT(TransformOf(later).GetPosition().y, 5.0f);
    // Outside the write-back, destruction goes through again.
    DestroyObjectChecked(Get<Rigidbody2D>(later));
    EXPECT_EQ(Get<Rigidbody2D>(later), nullptr);
}

// The interpolation pass writes poses too: whichever of two interpolated bodies hears first cannot
// destroy the other, which the pass has yet to reach or has just written.
TEST_F(ContactMessages2D, ImmediateDestructionFromTheInterpolationsMessageIsRefused)
{
    GameObject* bodies[2];
    MakeTwoInterpolatedBodies(bodies);
    const InstanceID ids[2] = {bodies[0]->GetInstanceID(), bodies[1]->GetInstanceID()};
    int heard = 0;
    for (int b = 0; b < 2; ++b)
        AddSpy(*bodies[b], TransformChangedMessage2D()).action = [&, b](const Delivery2D& d) {
            if (d.message == "OnTransformChanged" && heard++ == 0)
                DestroyObjectChecked(bodies[1 - b]);
        };
    LogCapture log;
    manager->InterpolatePosesAt(manager->GetLastSimulationTime() + 0.01);
    ForgetDestroyed({ids[0], ids[1]});
    EXPECT_EQ(heard, 2);
    EXPECT_TRUE(log.Contains("Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead."));
    for (int b = 0; b < 2; ++b)
    {
        ASSERT_EQ(FindObjectInIdMap(ids[b]), bodies[b]);
        EXPECT_NEAR(TransformOf(*bodies[b]).GetPosition().x, 0.3f, 1e-5f);
    }
}

// Deactivating is still allowed there: a receiver deactivating the body the pass goes to next
// takes it off the list, and the pass passes it by instead of following its cleared links.
TEST_F(ContactMessages2D, DeactivatingTheNextBodyFromTheInterpolationsMessageSkipsIt)
{
    GameObject* bodies[2];
    MakeTwoInterpolatedBodies(bodies);
    const float before[2] = {TransformOf(*bodies[0]).GetPosition().x, TransformOf(*bodies[1]).GetPosition().x};
    int heard = 0;
    int first = -1;
    for (int b = 0; b < 2; ++b)
        AddSpy(*bodies[b], TransformChangedMessage2D()).action = [&, b](const Delivery2D& d) {
            if (d.message != "OnTransformChanged" || heard++ != 0)
                return;
            first = b;
            bodies[1 - b]->SetActive(false);
        };
    manager->InterpolatePosesAt(manager->GetLastSimulationTime() + 0.01);
    ASSERT_EQ(heard, 1);
    ASSERT_GE(first, 0);
    EXPECT_NEAR(TransformOf(*bodies[first]).GetPosition().x, 0.3f, 1e-5f);
    EXPECT_EQ(TransformOf(*bodies[1 - first]).GetPosition().x, before[1 - first]);
}

TEST_F(ContactMessages2D, DestroyingTheOtherSideFromAHandlerSkipsItsDeliveries)
{
    MakeGroundAndBox();
    // The box hears first only when its collider has the lower id; the unload goes to whoever
    // hears second.
    Get<Physics2DSpy>(*box)->action = [&](const Delivery2D& d) {
        if (d.message == "OnCollisionEnter2D" && ground)
        {
            Forget(ground);
            DestroyGameObjectHierarchy(*ground);
            ground = nullptr;
        }
    };
    Get<Physics2DSpy>(*ground)->action = [&](const Delivery2D& d) {
        if (d.message == "OnCollisionEnter2D" && box)
        {
            Forget(box);
            DestroyGameObjectHierarchy(*box);
            box = nullptr;
        }
    };
    ASSERT_GT(StepUntil("OnCollisionEnter2D", 150), 0);
    // One side heard its enter and took the other away; the other's delivery was skipped.
    EXPECT_EQ(CountDeliveries("OnCollisionEnter2D"), 1);
    Step(3);
    EXPECT_EQ(CountDeliveries("OnCollisionEnter2D"), 1);
}

// The ground and the box in scenes of their own; whichever side hears its enter first unloads the
// other's scene, synchronously or queued.
class SceneUnloadFromACallback2D : public ContactMessages2D
{
protected:
    void SetUp() override
    {
        ContactMessages2D::SetUp();
        CreateSceneManager();
        groundScene = GetSceneManager().CreateSceneAndActivate();
        ground = &Make("Ground", Vector3f(0.0f, 0.0f, 0.0f), {BoxCollider2D::GetTypeStatic()});
        Get<BoxCollider2D>(*ground)->SetSize(Vector2f(10.0f, 1.0f));
        boxScene = GetSceneManager().CreateScene();
        GetSceneManager().SetActiveScene(*boxScene);
        box = &Make("Box", Vector3f(0.0f, 3.0f, 0.0f), {Rigidbody2D::GetTypeStatic(), BoxCollider2D::GetTypeStatic()});
        AddSpy(*ground);
        AddSpy(*box);
        ids[0] = ground->GetInstanceID();
        ids[1] = box->GetInstanceID();
    }
    void TearDown() override
    {
        // An unloaded side is gone: forget it by its pointer, which must not be read.
        GameObject* sides[2] = {ground, box};
        for (int i = 0; i < 2; ++i)
            if (FindObjectInIdMap(ids[i]) == nullptr)
                Forget(sides[i]);
        ContactMessages2D::TearDown();
        SceneManager& scenes = GetSceneManager();
        for (size_t i = 0; i < scenes.GetSceneCount(); ++i)
            scenes.GetSceneAt(i)->DestroySettingsObjects();
        DestroySceneManager();
    }
    // The unload each side's enter handler starts for the other side's scene.
    void UnloadTheOthersSceneOnEnter(const std::function<void(Scene&)>& unload)
    {
        Get<Physics2DSpy>(*ground)->action = [this, unload](const Delivery2D& d) {
            if (d.message == "OnCollisionEnter2D" && unloads++ == 0)
                unload(*boxScene);
        };
        Get<Physics2DSpy>(*box)->action = [this, unload](const Delivery2D& d) {
            if (d.message == "OnCollisionEnter2D" && unloads++ == 0)
                unload(*groundScene);
        };
    }

    Scene* groundScene = nullptr;
    Scene* boxScene = nullptr;
    InstanceID ids[2] = {};
    int unloads = 0;
};

// Unloading a scene at once from the handler would refuse to destroy each of its roots (the
// callback's destroy guard) and leave them behind in no scene: the unload is refused instead, both
// sides keep hearing their messages, and the scene stays loaded.
TEST_F(SceneUnloadFromACallback2D, ASynchronousUnloadFromAnEnterHandlerIsRefused)
{
    LogCapture log;
    bool unloaded = true;
    Scene* target = nullptr;
    UnloadTheOthersSceneOnEnter([&](Scene& scene) {
        target = &scene;
        unloaded = GetSceneManager().UnloadSceneSync(scene);
    });
    ASSERT_GT(StepUntil("OnCollisionEnter2D", 150), 0);
    EXPECT_FALSE(unloaded);
    EXPECT_TRUE(log.Contains("Scene cannot be unloaded synchronous during physics callbacks, use UnloadSceneAsync(...)")) << log.All();
    EXPECT_FALSE(log.Contains("Destroying GameObjects immediately")) << log.All();
    EXPECT_EQ(GetSceneManager().GetSceneCount(), 2u);
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(target->IsLoaded());
    EXPECT_EQ(target->GetRootCount(), 1u);
    EXPECT_EQ(CountDeliveries("OnCollisionEnter2D"), 2);
    for (InstanceID id : ids)
        EXPECT_NE(FindObjectInIdMap(id), nullptr);
}

// A queued unload from the handler leaves the batch to finish (both enters heard) and runs when
// the queue is next served: the other side is gone and later steps deliver nothing to it.
TEST_F(SceneUnloadFromACallback2D, AQueuedUnloadFromAnEnterHandlerDestroysTheOtherSideAfterTheBatch)
{
    PreloadManagerOperation* operation = nullptr;
    Scene* target = nullptr;
    UnloadTheOthersSceneOnEnter([&](Scene& scene) {
        target = &scene;
        operation = GetSceneManager().UnloadSceneAsync(scene);
    });
    ASSERT_GT(StepUntil("OnCollisionEnter2D", 150), 0);
    ASSERT_NE(operation, nullptr);
    EXPECT_EQ(CountDeliveries("OnCollisionEnter2D"), 2);
    const GameObject* other = target == groundScene ? ground : box;
    const InstanceID otherId = other->GetInstanceID();
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    operation->Release();
    DestroyPreloadManager();
    EXPECT_EQ(FindObjectInIdMap(otherId), nullptr);
    EXPECT_EQ(GetSceneManager().GetSceneCount(), 1u);
    const size_t heard = Deliveries2D().size();
    Step(3);
    for (size_t i = heard; i < Deliveries2D().size(); ++i)
        EXPECT_NE(Deliveries2D()[i].receiver, other) << Deliveries2D()[i].message;
}
} // namespace physics2dtests
