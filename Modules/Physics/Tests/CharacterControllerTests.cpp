// Character controllers in a stepped world: walking, steps and slopes, hit messages and what a
// receiver may do to the controller, the setters' checks and the stored forms.
#include "Modules/Physics/Tests/PhysicsWorldFixture.h"

#include <cmath>
#include <functional>
#include "External/PhysicsKit/Controller.h"
#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/PrimitiveColliders.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"

namespace physicstests
{
namespace
{
// Receives the controller's hits as a script with the handler would.
class ControllerHitSpy : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(ControllerHitSpy, Component)
public:
    ControllerHitSpy(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    static void InitializeClass();
    std::vector<ControllerHitRecord> hits;
    // Runs inside the hit callback, while the controller's move is still under way. Left empty, it
    // is skipped.
    std::function<void()> action;
};

// The record is copied, so a test can still read it after the move has returned. It is stored
// before the action runs, so a hit whose action disables the controller is counted too. The cast
// relies on the handler being registered for the spy's type.
void HandleHit(Object* receiver, int32_t, MessageData& data)
{
    ControllerHitSpy& spy = *static_cast<ControllerHitSpy*>(receiver);
    spy.hits.push_back(*data.GetPointer<ControllerHitRecord>());
    if (spy.action)
        spy.action();
}

// Controller settings as an older stored form kept them.
class StoredControllerSettings : public Object
{
    DECLARE_OBJECT_CLASS(StoredControllerSettings, Object)
public:
    StoredControllerSettings(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    // Kept per object, not fixed in Transfer, so that one class can write both the first and the
    // second stored form.
    int version = 1;
    float m_Height = 2.0f, m_Radius = 0.3f, m_SlopeLimit = 60.0f, m_StepOffset = 0.3f, m_SkinWidth = 0.08f, m_MinMoveDistance = 0.0f;
    Vector3f m_Center;
};
} // namespace

void ControllerHitSpy::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnControllerColliderHit, &HandleHit, nullptr);
}
IMPLEMENT_OBJECT_CLASS(ControllerHitSpy, {.persistentTypeID = kFirstTestPersistentTypeID + 3570, .callbacks = {.initialize = ControllerHitSpy::InitializeClass}})

template<class TransferFunction>
void StoredControllerSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(version);
    TRANSFER(m_Height);
    TRANSFER(m_Radius);
    TRANSFER(m_SlopeLimit);
    TRANSFER(m_StepOffset);
    TRANSFER(m_SkinWidth);
    TRANSFER(m_MinMoveDistance);
    TRANSFER(m_Center);
}
IMPLEMENT_OBJECT_CLASS(StoredControllerSettings, {.persistentTypeID = kFirstTestPersistentTypeID + 3571})
IMPLEMENT_TRANSFERS(StoredControllerSettings)

namespace
{
// Every test starts on a ground whose top is at y = 0. The ground is the first object made, so it
// is created[0], and objects a test makes come after it.
class CharacterControllerWorld : public PhysicsWorld
{
protected:
    void SetUp() override
    {
        PhysicsWorld::SetUp();
        // Frames of exactly one fixed step each.
        time->SetCaptureFramerate(50);
        // A box 1 high centred at y = -0.5 reaches from -1 to 0. It extends 50 units each way
        // along x and z, far more than the walks here cover.
        GameObject& ground = Make("Ground", Vector3f(0.0f, -0.5f, 0.0f), {BoxCollider::GetTypeStatic()});
        Get<BoxCollider>(ground)->SetSize(Vector3f(100.0f, 1.0f, 100.0f));
    }
    // The default capsule is 2 high, so at y = 1.1 its bottom is 0.1 above the ground. With the
    // skin width of 0.08 it comes to rest at 1.08, which leaves a drop of 0.02.
    CharacterController& MakeController(const Vector3f& position = Vector3f(0.0f, 1.1f, 0.0f))
    {
        GameObject& go = Make("Player", position, {CharacterController::GetTypeStatic()});
        CharacterController& controller = *Get<CharacterController>(go);
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_NE(controller.GetKitController(), nullptr);
        return controller;
    }
    // Runs fixed steps, moving the controller in each.
    void FixedSteps(int count, const std::function<void()>& move)
    {
        // Counts fixed steps, not frames: a frame without a step just leads to another time
        // update.
        for (int done = 0; done < count;)
        {
            time->Update();
            // The count is tested first, so that no fixed step is taken from the clock without a
            // move to go with it.
            while (done < count && time->StepFixedTime())
            {
                move();
                ++done;
            }
        }
    }
    void Walk(CharacterController& controller, int count)
    {
        FixedSteps(count, [&] { controller.SimpleMove(Vector3f(1.0f, 0.0f, 0.0f)); });
    }
    static ControllerHitSpy* AddHitSpy(Component& c)
    {
        core::string error;
        return static_cast<ControllerHitSpy*>(AddComponentWithRequirements(c.GetGameObject(), ControllerHitSpy::GetTypeStatic(), &error));
    }
    static Vector3f PositionOf(Component& c) { return c.GetGameObject().QueryComponent<Transform>()->GetPosition(); }
};

TEST_F(CharacterControllerWorld, SimpleMoveWalksAtTheSpeedOnceGrounded)
{
    CharacterController& controller = MakeController();
    // At speed 1 and 50 steps a second each walking step covers 0.02, so 99 of them give the 1.98
    // expected below.
    Walk(controller, 100);
    // The first move starts in the air: only the 99 after it walk.
    EXPECT_NEAR(PositionOf(controller).x, 1.98f, 0.1f);
    EXPECT_TRUE(controller.IsGrounded());
    EXPECT_NEAR(controller.GetVelocity().x, 1.0f, 0.05f);
    EXPECT_NEAR(controller.GetVelocity().y, 0.0f, 0.05f);
    EXPECT_NEAR(controller.GetVelocity().z, 0.0f, 0.05f);
}

TEST_F(CharacterControllerWorld, StepsAndSlopesFollowTheirThresholds)
{
    // Each obstacle is tried with a limit on either side of its size: 0.25 lies between the
    // offsets 0.2 and 0.3, and 60 degrees between the limits 45 and 70. A failure therefore points
    // to the one threshold that was varied.
    struct Case
    {
        const char* what;
        bool ramp;
        float stepOffset;
        float slopeLimit;
        bool climbs;
    } cases[] = {
        {"step 0.25, offset 0.3", false, 0.3f, 45.0f, true},
        {"step 0.25, offset 0.2", false, 0.2f, 45.0f, false},
        {"60 degree slope, limit 45", true, 0.3f, 45.0f, false},
        {"60 degree slope, limit 70", true, 0.3f, 70.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameObject* obstacle = nullptr;
        if (c.ramp)
        {
            // A slab whose top rises at 60 degrees along +x from the ground at x = 1.
            const float a = 60.0f * 3.14159265f / 180.0f;
            // The slope runs along (cos a, sin a), and this is that direction turned by 90
            // degrees, pointing up and out of the top face.
            const Vector3f normal(-std::sin(a), std::cos(a), 0.0f);
            // Goes 2 units, half the slab's length, up the slope from x = 1, then 0.1, half its
            // thickness, down into the slab. For 60 degrees the centre is about (2.09, 1.68),
            // which puts the lower edge of the top face at (1, 0).
            obstacle = &Make("Ramp", Vector3f(1.0f + 2.0f * std::cos(a), 2.0f * std::sin(a), 0.0f) - normal * 0.1f, {BoxCollider::GetTypeStatic()});
            // A quaternion takes half the angle: for 60 degrees about z that is sin 30 = 0.5 and
            // cos 30 = 0.866.
            TransformOf(*obstacle).SetRotation(Quaternionf(0.0f, 0.0f, std::sin(a / 2.0f), std::cos(a / 2.0f)));
            Get<BoxCollider>(*obstacle)->SetSize(Vector3f(4.0f, 0.2f, 4.0f));
        }
        else
        {
            // Spans x from 1 to 3 and y from 0 to 0.25, so its front face stands where the ramp
            // begins.
            obstacle = &Make("Step", Vector3f(2.0f, 0.125f, 0.0f), {BoxCollider::GetTypeStatic()});
            Get<BoxCollider>(*obstacle)->SetSize(Vector3f(2.0f, 0.25f, 4.0f));
        }
        CharacterController& controller = MakeController();
        controller.SetStepOffset(c.stepOffset);
        controller.SetSlopeLimit(c.slopeLimit);
        Walk(controller, 100);
        // 1.08 is the centre's height at rest on the ground: half the height of 2 plus the skin
        // width of 0.08. Standing on the step would add 0.25, which passes the 0.2 asked for
        // below.
        const float risen = PositionOf(controller).y - 1.08f;
        if (c.climbs)
            EXPECT_GT(risen, 0.2f);
        else
        {
            EXPECT_NEAR(risen, 0.0f, 0.05f);
            // Staying low is not enough: the centre must also have been stopped before the
            // obstacle's start at x = 1.
            EXPECT_LT(PositionOf(controller).x, 1.0f);
        }
        DestroyObjectChecked(&controller.GetGameObject());
        DestroyObjectChecked(obstacle);
        // The last two entries are the obstacle and the player just destroyed. Dropping them keeps
        // the list free of dead objects and leaves the ground for the next case.
        created.resize(created.size() - 2);
    }
}

TEST_F(CharacterControllerWorld, ReceiversGetEachHitWithTheMoveDirection)
{
    CharacterController& controller = MakeController();
    ControllerHitSpy* spy = AddHitSpy(controller);
    ASSERT_NE(spy, nullptr);
    // The length is 0.05, from 0.03 and 0.04 as the sides of a right triangle, so the unit
    // direction is (0.6, -0.8, 0). Moving down 0.04 is more than the gap of 0.02, so this one move
    // reaches the ground.
    const Vector3f displacement(0.03f, -0.04f, 0.0f);
    EXPECT_EQ(controller.Move(displacement), CharacterController::kCollisionBelow);
    // Fatal, since the next line indexes the first hit.
    ASSERT_EQ(spy->hits.size(), 1u);
    const ControllerHitRecord& hit = spy->hits[0];
    EXPECT_EQ(hit.collider, Get<BoxCollider>(*created[0]));
    EXPECT_NEAR(hit.moveDirection.x, 0.6f, 1e-5f);
    EXPECT_NEAR(hit.moveDirection.y, -0.8f, 1e-5f);
    EXPECT_NEAR(hit.moveLength, 0.05f, 1e-6f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
    EXPECT_NEAR(hit.point.y, 0.0f, 0.01f);
}

TEST_F(CharacterControllerWorld, DisablingTheControllerInAHandlerKeepsTheOldState)
{
    CharacterController& controller = MakeController();
    // Gives the controller flags and a velocity from real moves, so the comparisons below have a
    // state to lose.
    Walk(controller, 5);
    const int32_t flags = controller.GetCollisionFlags();
    const Vector3f velocity = controller.GetVelocity();
    const Vector3f position = PositionOf(controller);
    // Added after the walk, so that the ground hits of those steps neither count nor set off the
    // action.
    ControllerHitSpy* spy = AddHitSpy(controller);
    spy->action = [&] { controller.SetEnabled(false); };
    // Into a wall and onto the ground: two hits, of which the second is dropped.
    Make("Wall", Vector3f(PositionOf(controller).x + 0.5f, 1.0f, 0.0f), {BoxCollider::GetTypeStatic()});
    // The return value still describes the whole move, although the handler disabled the
    // controller during it. The stored flags, the velocity and the transform's position are left
    // as they were before the call.
    EXPECT_EQ(controller.Move(Vector3f(1.0f, -0.1f, 0.0f)), CharacterController::kCollisionSides | CharacterController::kCollisionBelow);
    EXPECT_EQ(spy->hits.size(), 1u);
    EXPECT_EQ(controller.GetKitController(), nullptr);
    EXPECT_EQ(controller.GetCollisionFlags(), flags);
    EXPECT_EQ(controller.GetVelocity(), velocity);
    EXPECT_EQ(PositionOf(controller), position);
    // Without a controller a move changes nothing and answers 0.
    EXPECT_EQ(controller.Move(Vector3f(1.0f, 0.0f, 0.0f)), 0);
}

TEST_F(CharacterControllerWorld, SettersCheckTheirValues)
{
    CharacterController& controller = MakeController();
    // The message is both the trace label and the text that must be logged exactly once. The cases
    // share one controller, so each starts from the values the earlier ones left. The step offset
    // of 2.5 ends at 2, the default height.
    struct Case
    {
        const char* message;
        std::function<void()> set;
        std::function<bool()> holds;
    } cases[] = {
        {"A Character Controller cannot be a trigger.", [&] { controller.SetIsTrigger(true); }, [&] { return !controller.GetIsTrigger(); }},
        {"Step offset can't be negative", [&] { controller.SetStepOffset(-1.0f); }, [&] { return controller.GetStepOffset() == 0.0f; }},
        {"Step offset can't be greater than the height of the character controller", [&] { controller.SetStepOffset(2.5f); },
         [&] { return controller.GetStepOffset() == 2.0f; }},
        // A negative skin width is refused and the old one kept, so a rebuild still succeeds.
        {"Skin width must be greater than zero", [&] { controller.SetSkinWidth(-1.0f); controller.SetSlopeLimit(50.0f); },
         [&] { return controller.GetSkinWidth() == 0.08f && controller.GetKitController() != nullptr; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        // Made anew for each case, so messages of earlier cases are not in the count.
        LogCapture log;
        c.set();
        EXPECT_EQ(log.Count(c.message), 1) << log.All().c_str();
        EXPECT_TRUE(c.holds());
    }
    // Kept out of the table because no message is checked here, just that the value is raised to
    // 0.
    controller.SetMinMoveDistance(-3.0f);
    EXPECT_EQ(controller.GetMinMoveDistance(), 0.0f);
}

TEST_F(CharacterControllerWorld, AZeroDeltaTimeGivesAZeroVelocity)
{
    CharacterController& controller = MakeController();
    // A paused clock's frames last no time.
    time->SetTimeScale(0.0f);
    time->Update();
    // Fatal, because with any other delta time the velocity check below would not test this case.
    ASSERT_EQ(time->GetDeltaTime(), 0.0f);
    // A velocity is distance over time, and dividing this displacement by zero would give
    // infinities. The expected result is exactly zero.
    controller.Move(Vector3f(0.1f, -0.1f, 0.0f));
    EXPECT_EQ(controller.GetVelocity(), Vector3f());
}

TEST_F(CharacterControllerWorld, FirstStoredFormLimitsTheSlope)
{
    CharacterController& controller = MakeController();
    // Version 1 caps the limit at 45: 60 becomes 45 and 30 stays. Version 2 keeps 60. NaN is a
    // case of its own because a plain "greater than 45" test is false for it and would let it
    // through.
    struct Case
    {
        int version;
        float slope;
        float expected;
    } cases[] = {{1, 60.0f, 45.0f}, {2, 60.0f, 60.0f}, {1, 30.0f, 30.0f}, {1, std::nanf(""), 45.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        StoredControllerSettings* stored = NewObject<StoredControllerSettings>();
        stored->version = c.version;
        stored->m_SlopeLimit = c.slope;
        storedlayout::StoredObject bytes;
        storedlayout::Store(*stored, bytes);
        ASSERT_TRUE(storedlayout::SafeRead(bytes, controller));
        EXPECT_EQ(controller.GetSlopeLimit(), c.expected);
        // Created directly and not through the fixture's Make, so the test destroys it itself.
        DestroySingleObject(stored);
    }
}

TEST_F(CharacterControllerWorld, NegativeScaleMakesTheSameCapsule)
{
    CharacterController& controller = MakeController();
    Transform& transform = *controller.GetGameObject().QueryComponent<Transform>();
    float radius = 0.0f, height = 0.0f, flippedRadius = 0.0f, flippedHeight = 0.0f;
    transform.SetLocalScale(Vector3f(2.0f, 3.0f, 1.0f));
    controller.GetScaledRadiusAndHeight(radius, height);
    // With the signs kept, the larger of -2 and -1 would be -1, the wrong axis, and the sizes
    // would turn negative. Equal results show that the scale's magnitude is used.
    transform.SetLocalScale(Vector3f(-2.0f, -3.0f, -1.0f));
    controller.GetScaledRadiusAndHeight(flippedRadius, flippedHeight);
    // Added components take the smart reset: radius 0.5, height 2.
    EXPECT_EQ(radius, 1.0f);
    // This is the height without the two round ends: 2 scaled by 3 is 6, less twice the radius of
    // 1. The radius takes the larger of the x and z scales, 0.5 times 2.
    EXPECT_EQ(height, 4.0f);
    EXPECT_EQ(flippedRadius, radius);
    EXPECT_EQ(flippedHeight, height);
}
} // namespace
} // namespace physicstests
