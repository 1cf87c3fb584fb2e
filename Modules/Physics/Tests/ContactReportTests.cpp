/*
 * Steps worlds with trigger colliders and checks which messages arrive, on which object and in
 * what order. Spies added to the objects record deliveries in a shared list, which Trace turns
 * into readable strings. A spy's message mask decides whether it takes stays, and that in turn
 * decides whether the contact reporter keeps a pair as an enter pair or a stay pair. The pair
 * counts are therefore checked next to the messages.
 */
#include "Modules/Physics/Tests/PhysicsWorldFixture.h"

#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/CallLog.h"
#include "External/PhysicsKit/Shape.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Testing/LogCapture.h"

namespace physicstests
{
namespace
{
// "message receiver<-other" for each delivery of the messages named, in order.
std::vector<std::string> Trace(std::initializer_list<const char*> messages)
{
    // The outer loop walks the deliveries, so the result keeps their order. The list of message
    // names only filters, and the order of its names has no effect.
    std::vector<std::string> out;
    for (const Delivery& d : Deliveries())
        for (const char* m : messages)
            if (d.message == m)
                out.push_back(d.message + " " + d.receiver->GetName() + "<-" + d.other->GetGameObject().GetName());
    return out;
}
} // namespace

class TriggerWorld : public PhysicsWorld
{
protected:
    GameObject& TriggerBox(const char* name, const Vector3f& position, const Vector3f& size)
    {
        // The box gets no Rigidbody, so a trigger made here reports only when something with a
        // body touches it.
        GameObject& go = Make(name, position, {BoxCollider::GetTypeStatic()});
        Get<BoxCollider>(go)->SetSize(size);
        Get<BoxCollider>(go)->SetIsTrigger(true);
        return go;
    }
    GameObject& Ball(const char* name, const Vector3f& position)
    {
        return Make(name, position, {Rigidbody::GetTypeStatic(), SphereCollider::GetTypeStatic()});
    }
};

TEST_F(TriggerWorld, BodyFallingThroughATriggerEntersThenLeavesOnBothSides)
{
    GameObject& zone = TriggerBox("Zone", Vector3f(), Vector3f(4.0f, 1.0f, 4.0f));
    GameObject& ball = Ball("Ball", Vector3f(0.0f, 2.0f, 0.0f));
    // A mask of 0 asks for no stays, so the trace holds only enters and exits even though the ball
    // spends several steps inside.
    AddSpy(zone, 0);
    AddSpy(ball, 0);
    Step(60);
    // For both events the trigger's side is told first and the other side second.
    const std::vector<std::string> expected = {
        "OnTriggerEnter Zone<-Ball", "OnTriggerEnter Ball<-Zone", "OnTriggerExit Zone<-Ball", "OnTriggerExit Ball<-Zone"};
    EXPECT_EQ(Trace({"OnTriggerEnter", "OnTriggerStay", "OnTriggerExit"}), expected);
    // The exit must also remove the pair from the reporter; a pair left behind would go on
    // referring to its colliders.
    EXPECT_EQ(GetPhysicsContactReporter().EnterPairCount(), 0u);
}

TEST_F(TriggerWorld, TriggerChildOfABodyTellsItselfAndTheBody)
{
    GameObject& ground = Make("Ground", Vector3f(), {BoxCollider::GetTypeStatic()});
    GameObject& body = Make("Body", Vector3f(0.0f, 1.5f, 0.0f), {Rigidbody::GetTypeStatic()});
    // The body has no collider of its own. The sphere sits on its child and must attach itself to
    // the parent's Rigidbody, which the ASSERT below confirms.
    GameObject& sensor = Make("Sensor", Vector3f(0.0f, 1.5f, 0.0f), {SphereCollider::GetTypeStatic()}, &TransformOf(body));
    Get<SphereCollider>(sensor)->SetIsTrigger(true);
    ASSERT_EQ(Get<SphereCollider>(sensor)->GetRigidbody(), Get<Rigidbody>(body));
    AddSpy(ground, 0);
    AddSpy(body, 0);
    AddSpy(sensor, 0);
    Step(30);
    // One contact gives three messages. The sensor and the ground name each other, and then the
    // body hears of the ground because the sensor's collider belongs to it. The ground is told
    // once, with the sensor as the other side.
    const std::vector<std::string> expected = {"OnTriggerEnter Sensor<-Ground", "OnTriggerEnter Ground<-Sensor", "OnTriggerEnter Body<-Ground"};
    EXPECT_EQ(Trace({"OnTriggerEnter"}), expected);
}

TEST_F(TriggerWorld, DisablingTheOtherInsideStayEndsThePairWhileDestroyingIsRefused)
{
    manager->SetGravity(Vector3f());
    GameObject& zone = TriggerBox("Zone", Vector3f(), Vector3f(4.0f, 4.0f, 4.0f));
    GameObject& ball = Ball("Ball", Vector3f());
    // Without gravity the ball drifts at 0.01 units a second, so it keeps moving yet stays well
    // inside the 4-unit zone.
    Get<Rigidbody>(ball)->GetActor()->setLinearVelocity(pk::Vec3(0.01f, 0.0f, 0.0f));
    PhysicsSpy& spy = AddSpy(zone, MessageBit(kOnTriggerStay));
    Step(3);
    ASSERT_EQ(GetPhysicsContactReporter().StayPairCount(), 1u);
    // The stays start in the step that entered.
    ASSERT_EQ(Trace({"OnTriggerStay"}).size(), 3u);

    LogCapture log;
    // The action runs in the middle of a delivery. Destroying the ball is refused there, so the
    // next line can still use it, and disabling its collider is what ends the pair.
    spy.action = [&](const Delivery& d) {
        if (d.message != "OnTriggerStay")
            return;
        DestroyObjectChecked(&ball);
        Get<SphereCollider>(ball)->SetEnabled(false);
    };
    Step();
    EXPECT_TRUE(log.Contains("Destroying GameObjects immediately is not permitted during physics trigger/contact"));
    EXPECT_EQ(GetPhysicsContactReporter().StayPairCount(), 0u);
    // The count is taken after the pair has ended. Any growth over the next three steps would mean
    // that stays still go to a disabled collider.
    const size_t stays = Trace({"OnTriggerStay"}).size();
    Step(3);
    EXPECT_EQ(Trace({"OnTriggerStay"}).size(), stays);
}

TEST_F(TriggerWorld, AStayHandlerAddedWhileOverlappingStartsTheStays)
{
    manager->SetGravity(Vector3f());
    GameObject& zone = TriggerBox("Zone", Vector3f(), Vector3f(4.0f, 4.0f, 4.0f));
    GameObject& ball = Ball("Ball", Vector3f());
    Get<Rigidbody>(ball)->GetActor()->setLinearVelocity(pk::Vec3(0.01f, 0.0f, 0.0f));
    AddSpy(zone, 0);
    Step(2);
    EXPECT_EQ(GetPhysicsContactReporter().EnterPairCount(), 1u);
    EXPECT_TRUE(Trace({"OnTriggerStay"}).empty());
    // The second spy asks for stays, and the existing pair must change from an enter pair to a
    // stay pair at once, before another step runs.
    AddSpy(zone, MessageBit(kOnTriggerStay));
    EXPECT_EQ(GetPhysicsContactReporter().StayPairCount(), 1u);
    Step(2);
    // Two steps give two stays, all on the zone, because the ball has no spy.
    EXPECT_EQ(Trace({"OnTriggerStay"}), (std::vector<std::string>{"OnTriggerStay Zone<-Ball", "OnTriggerStay Zone<-Ball"}));
}

TEST_F(TriggerWorld, OverlappingStaticTriggersWithoutBodiesAreNotSimulated)
{
    // The boxes overlap from x = -0.5 to x = 1, so only the missing bodies can explain the
    // silence.
    GameObject& a = TriggerBox("A", Vector3f(), Vector3f(2.0f, 2.0f, 2.0f));
    GameObject& b = TriggerBox("B", Vector3f(0.5f, 0.0f, 0.0f), Vector3f(2.0f, 2.0f, 2.0f));
    AddSpy(a, MessageBit(kOnTriggerStay));
    AddSpy(b, MessageBit(kOnTriggerStay));
    pk::calllog::setEnabled(true);
    Step(5);
    EXPECT_EQ(pk::calllog::countPrefix("Scene::simulate"), 0u);
    EXPECT_TRUE(Deliveries().empty());
}

TEST_F(TriggerWorld, ALeavingShapeReportedTwiceIsTakenFromItsPairOnlyOnce)
{
    GameObject& zone = TriggerBox("Zone", Vector3f(), Vector3f(4.0f, 4.0f, 4.0f));
    manager->SetGravity(Vector3f());
    GameObject& ball = Ball("Ball", Vector3f());
    Get<Rigidbody>(ball)->GetActor()->setLinearVelocity(pk::Vec3(0.01f, 0.0f, 0.0f));
    AddSpy(zone, 0);
    Step();
    ASSERT_EQ(GetPhysicsContactReporter().EnterPairCount(), 1u);
    Deliveries().clear();

    // The second report of the same leaving pair finds it flagged already: its colliders may be
    // gone by then, so it is dropped rather than read.
    pk::TriggerPair pair;
    // Fills in a kit report by hand: the ball's shape was removed while it touched the zone. The
    // actors are taken from the shapes so that the report matches the pair the reporter already
    // holds.
    pair.triggerShape = Get<BoxCollider>(zone)->GetShape();
    pair.triggerActor = pair.triggerShape->getActor();
    pair.otherShape = Get<SphereCollider>(ball)->GetShape();
    pair.otherActor = pair.otherShape->getActor();
    pair.status = pk::kPairNotifyTouchLost;
    pair.flags = pk::kRemovedOtherShape;
    GetPhysicsContactReporter().onTrigger(&pair, 1);
    GetPhysicsContactReporter().onTrigger(&pair, 1);
    // The reports are only queued until this call delivers them. Two reports must give one exit,
    // and it goes to the zone because the ball has no spy.
    GetPhysicsContactReporter().Dispatch();
    EXPECT_EQ(Trace({"OnTriggerExit"}), std::vector<std::string>{"OnTriggerExit Zone<-Ball"});
    EXPECT_EQ(GetPhysicsContactReporter().EnterPairCount(), 0u);
}
} // namespace physicstests
