#include "External/PhysicsKit/Tests/KitFixture.h"

#include <algorithm>
#include <functional>
#include <map>

namespace kittest
{
namespace
{
int s_ShaderRuns = 0;
uint16_t s_ShaderAnswer = pk::kFilterDefault;
uint16_t s_ShaderFlags = pk::kPairSolveContact | pk::kPairDetectDiscreteContact;

uint16_t CountingShader(uint32_t attributes0, pk::FilterData, uint32_t attributes1, pk::FilterData, uint16_t& pairFlags, const void*, uint32_t)
{
    ++s_ShaderRuns;
    pairFlags = ((attributes0 | attributes1) & pk::kFilterTrigger) ? uint16_t(0x414) : s_ShaderFlags;
    return s_ShaderAnswer;
}

struct RecordedContact
{
    uint16_t events;
    uint16_t points;
};

class RecordingEvents : public pk::SimulationEventCallback
{
public:
    void onContact(const pk::ContactPairHeader&, const pk::ContactPair* pairs, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
            contacts.push_back({pairs[i].events, pairs[i].contactCount});
    }
    void onTrigger(pk::TriggerPair* pairs, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
            triggers.push_back(pairs[i].status);
    }
    std::vector<RecordedContact> contacts;
    std::vector<uint16_t> triggers;
};
} // namespace

class KitReports : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        s_ShaderRuns = 0;
        s_ShaderAnswer = pk::kFilterDefault;
        s_ShaderFlags = pk::kPairSolveContact | pk::kPairDetectDiscreteContact;
        MakeScene(CountingShader);
        scene->setSimulationEventCallback(&events);
    }
    RecordingEvents events;
};

TEST_F(KitReports, FilterShaderRunsOncePerPairAndAgainAfterRefiltering)
{
    pk::RigidStatic* ground = AddStatic(pk::Geometry::box(pk::Vec3(5.0f, 0.5f, 5.0f)), pk::Vec3());
    pk::RigidDynamic* box = AddDynamic(pk::Geometry::box(pk::Vec3(0.5f, 0.5f, 0.5f)), pk::Vec3(0.0f, 1.2f, 0.0f));
    Step(0.02f, 30);
    EXPECT_EQ(s_ShaderRuns, 1);
    pk::Shape* shape = nullptr;
    box->getShapes(&shape, 1);
    shape->setSimulationFilterData(pk::FilterData{1, 0, 0, 0});
    Step(0.02f, 5);
    EXPECT_EQ(s_ShaderRuns, 2);
    (void)ground;
}

TEST_F(KitReports, AShapeWithManyPairsIsRefilteredWithEachPartnerStillThere)
{
    // The ground pairs with every box; some boxes leave (their pairs go with them) before the
    // ground's filter changes: the shader runs again for exactly the boxes that stayed, and they
    // still rest on the ground.
    pk::RigidStatic* ground = AddStatic(pk::Geometry::box(pk::Vec3(20.0f, 0.5f, 20.0f)), pk::Vec3());
    std::vector<pk::RigidDynamic*> boxes;
    for (int i = 0; i < 20; ++i)
        boxes.push_back(AddDynamic(pk::Geometry::box(pk::Vec3(0.5f, 0.5f, 0.5f)), pk::Vec3(float(i % 5) * 3.0f - 6.0f, 1.0f, float(i / 5) * 3.0f - 6.0f)));
    Step(0.02f, 3);
    EXPECT_EQ(s_ShaderRuns, 20);
    for (int i = 0; i < 20; i += 3)
    {
        scene->removeActor(*boxes[size_t(i)]);
        boxes[size_t(i)] = nullptr;
    }
    Step(0.02f, 1);
    pk::Shape* shape = nullptr;
    ground->getShapes(&shape, 1);
    shape->setSimulationFilterData(pk::FilterData{1, 0, 0, 0});
    Step(0.02f, 3);
    EXPECT_EQ(s_ShaderRuns, 20 + 13);
    for (pk::RigidDynamic* box : boxes)
        if (box != nullptr)
        {
            EXPECT_NEAR(box->getGlobalPose().p.y, 1.0f, 0.05f);
        }
}

TEST_F(KitReports, SuppressedPairMakesNoContact)
{
    s_ShaderAnswer = pk::kFilterSuppress;
    AddStatic(pk::Geometry::box(pk::Vec3(5.0f, 0.5f, 5.0f)), pk::Vec3());
    pk::RigidDynamic* box = AddDynamic(pk::Geometry::box(pk::Vec3(0.5f, 0.5f, 0.5f)), pk::Vec3(0.0f, 1.2f, 0.0f));
    Step(0.02f, 40);
    EXPECT_LT(box->getGlobalPose().p.y, 0.0f);  // fell through the ground
    EXPECT_TRUE(events.contacts.empty());
}

TEST_F(KitReports, TouchFoundPersistsAndLostWithPoints)
{
    s_ShaderFlags = 540;  // found, persists, lost, with points
    AddStatic(pk::Geometry::box(pk::Vec3(5.0f, 0.5f, 5.0f)), pk::Vec3());
    pk::RigidDynamic* box = AddDynamic(pk::Geometry::box(pk::Vec3(0.5f, 0.5f, 0.5f)), pk::Vec3(0.0f, 1.05f, 0.0f));
    Step(0.02f, 10);
    ASSERT_GE(events.contacts.size(), 2u);
    EXPECT_EQ(events.contacts[0].events, pk::kPairNotifyTouchFound);
    for (size_t i = 1; i < events.contacts.size(); ++i)
        EXPECT_EQ(events.contacts[i].events, pk::kPairNotifyTouchPersists);
    box->setLinearVelocity(pk::Vec3(0.0f, 10.0f, 0.0f));
    Step(0.02f, 10);
    EXPECT_EQ(events.contacts.back().events, pk::kPairNotifyTouchLost);
    int lost = 0;
    for (const RecordedContact& c : events.contacts)
    {
        EXPECT_GE(c.points, 1u);
        lost += c.events == pk::kPairNotifyTouchLost ? 1 : 0;
    }
    EXPECT_EQ(lost, 1);
}

namespace
{
// Every report with the step it came in, the moving actor of its pair and its first point.
struct SteppedContact
{
    int step;
    const pk::RigidActor* actor;
    uint16_t events;
    uint16_t points;
    pk::Vec3 point;
};

class SteppedRecordingEvents : public pk::SimulationEventCallback
{
public:
    void onContact(const pk::ContactPairHeader& header, const pk::ContactPair* pairs, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            const pk::RigidActor* moving = header.actors[0]->isDynamic() ? header.actors[0] : header.actors[1];
            const pk::Vec3 point = pairs[i].contactCount ? pairs[i].points[0].position : pk::Vec3();
            contacts.push_back({step, moving, pairs[i].events, pairs[i].contactCount, point});
            if (then)
                then(contacts.back());
        }
    }
    void onTrigger(pk::TriggerPair*, uint32_t) override {}
    int step = 0;
    std::vector<SteppedContact> contacts;
    // Runs inside the callback after each report is kept, as a game's own handler would.
    std::function<void(const SteppedContact&)> then;
};

class KitSteppedReports : public KitReports
{
protected:
    // Boxes resting on a ground plate 3 apart along x, all awake and touching after the first
    // step, whose reports with their points go to `recorded` stamped with the step.
    std::vector<pk::RigidDynamic*> RestBoxesOnTheGround(int count)
    {
        s_ShaderFlags = 540;
        scene->setSimulationEventCallback(&recorded);
        AddStatic(pk::Geometry::box(pk::Vec3(20.0f, 0.5f, 20.0f)), pk::Vec3());
        std::vector<pk::RigidDynamic*> boxes;
        for (int i = 0; i < count; ++i)
            boxes.push_back(AddDynamic(pk::Geometry::box(pk::Vec3(0.5f, 0.5f, 0.5f)), pk::Vec3(float(i) * 3.0f - 3.0f, 1.0f, 0.0f)));
        recorded.step = 1;
        Step(0.02f, 1);
        return boxes;
    }
    SteppedRecordingEvents recorded;
};
} // namespace

TEST_F(KitReports, PairsLostTogetherOrAfterARemovalEachReportTheirOwnBoxAndPoints)
{
    // Six boxes rest on the ground; one leaves the scene, then three are thrown up in one step.
    // Each report must still name its own box with points under that box, however the touching
    // pairs were stored over.
    s_ShaderFlags = 540;
    SteppedRecordingEvents recorded;
    scene->setSimulationEventCallback(&recorded);
    AddStatic(pk::Geometry::box(pk::Vec3(20.0f, 0.5f, 20.0f)), pk::Vec3());
    std::vector<pk::RigidDynamic*> boxes;
    for (int i = 0; i < 6; ++i)
        boxes.push_back(AddDynamic(pk::Geometry::box(pk::Vec3(0.5f, 0.5f, 0.5f)), pk::Vec3(float(i) * 3.0f - 7.5f, 1.0f, 0.0f)));
    Step(0.02f, 5);
    scene->removeActor(*boxes[0]);
    Step(0.02f, 2);
    for (int i : {1, 3, 4})
        boxes[size_t(i)]->setLinearVelocity(pk::Vec3(0.0f, 20.0f, 0.0f));
    recorded.contacts.clear();
    Step(0.02f, 3);
    std::map<const pk::RigidActor*, int> lost;
    for (const SteppedContact& contact : recorded.contacts)
    {
        const size_t index = size_t(std::find(boxes.begin(), boxes.end(), contact.actor) - boxes.begin());
        ASSERT_LT(index, boxes.size());
        EXPECT_NE(index, 0u) << "a report for the box that left";
        EXPECT_NEAR(contact.point.x, float(index) * 3.0f - 7.5f, 0.6f) << "box " << index;
        if (contact.events == pk::kPairNotifyTouchLost)
            ++lost[contact.actor];
        else
            EXPECT_EQ(contact.events, pk::kPairNotifyTouchPersists) << "box " << index;
    }
    EXPECT_EQ(lost.size(), 3u);
    for (int i : {1, 3, 4})
        EXPECT_EQ(lost[boxes[size_t(i)]], 1) << "box " << i;
    for (int i : {2, 5})
        EXPECT_EQ(lost.count(boxes[size_t(i)]), 0u) << "box " << i;
}

TEST_F(KitReports, ManyPairsFoundPersistLostAndFoundAgainStepByStepWhilePairsComeAndGo)
{
    // Boxes apart from each other on one ground, each box one pair. Mid-run a third of them hop
    // (lost, then found again on landing), some leave the scene and a second set arrives, so the
    // touching pairs are regrown and shifted while lost ones wait for their reports. Each box's reports must run
    // found, persists in every following step, lost (carrying the points of its last touching
    // step), with its own points under it throughout.
    s_ShaderFlags = 540;
    SteppedRecordingEvents recorded;
    scene->setSimulationEventCallback(&recorded);
    AddStatic(pk::Geometry::box(pk::Vec3(60.0f, 0.5f, 60.0f)), pk::Vec3());
    std::vector<pk::RigidDynamic*> boxes;
    std::vector<pk::Vec3> homes;
    auto addBoxes = [&](int count, float z0) {
        for (int i = 0; i < count; ++i)
        {
            homes.push_back(pk::Vec3(float(i % 12) * 3.0f - 18.0f, 1.0f, z0 + float(i / 12) * 3.0f));
            boxes.push_back(AddDynamic(pk::Geometry::box(pk::Vec3(0.5f, 0.5f, 0.5f)), homes.back()));
        }
    };
    addBoxes(48, -30.0f);
    std::vector<bool> hopped(boxes.size(), false);
    std::vector<int> removedAt(boxes.size(), 0);
    const int kSteps = 50;
    // awake[step][box]: pairs of sleeping actors keep touching but report nothing.
    std::vector<std::vector<bool>> awake(kSteps + 1);
    for (int step = 1; step <= kSteps; ++step)
    {
        if (step == 8)
            for (size_t i = 0; i < 48; i += 3)
            {
                boxes[i]->setLinearVelocity(pk::Vec3(0.0f, 2.0f, 0.0f));
                hopped[i] = true;
            }
        // In the step the hopping boxes' pairs are lost, the arrivals regrow the touching pairs.
        if (step == 9)
        {
            for (size_t i = 1; i < 48; i += 7)
            {
                scene->removeActor(*boxes[i]);
                removedAt[i] = step;
            }
            addBoxes(60, 6.0f);
            hopped.resize(boxes.size(), false);
            removedAt.resize(boxes.size(), 0);
        }
        recorded.step = step;
        Step(0.02f, 1);
        for (size_t b = 0; b < boxes.size(); ++b)
            awake[size_t(step)].push_back(removedAt[b] == 0 && !boxes[b]->isSleeping());
    }

    for (size_t b = 0; b < boxes.size(); ++b)
    {
        std::vector<const SteppedContact*> mine;
        for (const SteppedContact& contact : recorded.contacts)
            if (contact.actor == boxes[b])
                mine.push_back(&contact);
        ASSERT_FALSE(mine.empty()) << "box " << b;
        EXPECT_EQ(mine.front()->events, pk::kPairNotifyTouchFound) << "box " << b;
        EXPECT_EQ(mine.front()->step, b < 48 ? 1 : 9) << "box " << b;
        int founds = 0;
        int losts = 0;
        for (size_t k = 0; k < mine.size(); ++k)
        {
            const SteppedContact& contact = *mine[k];
            EXPECT_GE(contact.points, 1u) << "box " << b << " step " << contact.step;
            EXPECT_NEAR(contact.point.x, homes[b].x, 0.6f) << "box " << b << " step " << contact.step;
            EXPECT_NEAR(contact.point.z, homes[b].z, 0.6f) << "box " << b << " step " << contact.step;
            if (removedAt[b] != 0)
            {
                EXPECT_LT(contact.step, removedAt[b]) << "a report for box " << b << " after it left";
            }
            founds += contact.events == pk::kPairNotifyTouchFound ? 1 : 0;
            losts += contact.events == pk::kPairNotifyTouchLost ? 1 : 0;
            if (k == 0)
                continue;
            const SteppedContact& before = *mine[k - 1];
            switch (contact.events)
            {
            case pk::kPairNotifyTouchFound:
                EXPECT_EQ(before.events, pk::kPairNotifyTouchLost) << "box " << b << " step " << contact.step;
                EXPECT_GT(contact.step, before.step) << "box " << b;
                break;
            case pk::kPairNotifyTouchPersists:
                EXPECT_NE(before.events, pk::kPairNotifyTouchLost) << "box " << b << " step " << contact.step;
                EXPECT_EQ(contact.step, before.step + 1) << "box " << b;
                break;
            case pk::kPairNotifyTouchLost:
                EXPECT_NE(before.events, pk::kPairNotifyTouchLost) << "box " << b << " step " << contact.step;
                EXPECT_EQ(contact.step, before.step + 1) << "box " << b;
                EXPECT_EQ(contact.point.x, before.point.x) << "box " << b << ": lost without its last points";
                EXPECT_EQ(contact.point.y, before.point.y) << "box " << b;
                EXPECT_EQ(contact.point.z, before.point.z) << "box " << b;
                break;
            default:
                ADD_FAILURE() << "box " << b << " event " << contact.events;
            }
        }
        if (hopped[b] && removedAt[b] == 0)
        {
            EXPECT_EQ(losts, 1) << "hopping box " << b;
            EXPECT_EQ(founds, 2) << "hopping box " << b << " landed again";
        }
        else if (removedAt[b] != 0 && !hopped[b])
            EXPECT_EQ(losts, 0) << "box " << b << " left the scene: its pair reports nothing";
        else if (removedAt[b] == 0)
        {
            EXPECT_EQ(losts, 0) << "resting box " << b;
            std::vector<bool> reported(kSteps + 1, false);
            for (const SteppedContact* contact : mine)
                reported[size_t(contact->step)] = true;
            for (int step = mine.front()->step; step <= kSteps; ++step)
                EXPECT_EQ(reported[size_t(step)], bool(awake[size_t(step)][b])) << "resting box " << b << " step " << step;
        }
    }
    EXPECT_EQ(scene->getNbTouchingPairs(), boxes.size() - 7);
}

TEST_F(KitSteppedReports, ABoxRemovedByTheCallbackMidStepLeavesTheLostReportOfAnother)
{
    // Three boxes rest on the ground; one hops, and in the step its pair is lost the callback
    // removes the box of the first report it gets. The hopping box's lost report still comes.
    // The step a velocity is set in still finds the box on the ground: it leaves in the next.
    std::vector<pk::RigidDynamic*> boxes = RestBoxesOnTheGround(3);
    pk::RigidDynamic* hopping = boxes[2];
    hopping->setLinearVelocity(pk::Vec3(0.0f, 2.0f, 0.0f));
    recorded.step = 2;
    Step(0.02f, 1);
    const pk::RigidActor* removed = nullptr;
    recorded.then = [&](const SteppedContact& contact) {
        if (!removed && contact.actor != hopping && contact.events == pk::kPairNotifyTouchPersists)
        {
            removed = contact.actor;
            scene->removeActor(*const_cast<pk::RigidActor*>(contact.actor));
        }
    };
    recorded.step = 3;
    Step(0.02f, 1);
    ASSERT_NE(removed, nullptr);
    bool hopperLost = false;
    for (const SteppedContact& contact : recorded.contacts)
        hopperLost = hopperLost || (contact.actor == hopping && contact.events == pk::kPairNotifyTouchLost && contact.step == 3);
    EXPECT_TRUE(hopperLost);
    EXPECT_EQ(scene->getNbTouchingPairs(), 1u);
}

TEST_F(KitSteppedReports, ABoxRemovedByTheCallbackLeavesTheOtherRestingPairsTouching)
{
    // Three boxes rest on the ground, all awake. The callback removes the box of the first
    // persists report, which frees that pair's manifold in the middle of the walk: the other two
    // pairs still touch and must neither be lost nor found again.
    RestBoxesOnTheGround(3);
    const pk::RigidActor* removed = nullptr;
    recorded.then = [&](const SteppedContact& contact) {
        if (!removed && contact.events == pk::kPairNotifyTouchPersists)
        {
            removed = contact.actor;
            scene->removeActor(*const_cast<pk::RigidActor*>(contact.actor));
        }
    };
    for (int step = 2; step <= 4; ++step)
    {
        recorded.step = step;
        Step(0.02f, 1);
    }
    ASSERT_NE(removed, nullptr);
    std::map<const pk::RigidActor*, std::vector<int>> persisted;
    for (const SteppedContact& contact : recorded.contacts)
    {
        if (contact.step == 1)
            continue;
        EXPECT_NE(contact.events, pk::kPairNotifyTouchLost) << "step " << contact.step;
        EXPECT_NE(contact.events, pk::kPairNotifyTouchFound) << "step " << contact.step;
        if (contact.actor != removed)
            persisted[contact.actor].push_back(contact.step);
    }
    EXPECT_EQ(persisted.size(), 2u);
    for (const auto& [actor, steps] : persisted)
        EXPECT_EQ(steps, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(scene->getNbTouchingPairs(), 2u);
}

TEST_F(KitSteppedReports, AStepStartedFromAContactCallbackIsRefused)
{
    // A step run inside the callback would rewrite the points the reports of the step being
    // delivered still read. It is refused with an error and the delivery goes on.
    RestBoxesOnTheGround(2);
    int nestedSteps = 0, nestedFetches = 0, tries = 0;
    recorded.then = [&](const SteppedContact&) {
        ++tries;
        nestedSteps += scene->simulate(0.02f) ? 1 : 0;
        nestedFetches += scene->fetchResults(true) ? 1 : 0;
    };
    recorded.step = 2;
    Step(0.02f, 1);
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(nestedSteps, 0);
    EXPECT_EQ(nestedFetches, 0);
    ASSERT_EQ(errors.codes.size(), 2u);
    EXPECT_EQ(errors.codes[0], pk::kInvalidOperation);
    EXPECT_EQ(errors.messages[0], "Scene::simulate: not allowed while the scene delivers its reports");
    errors.codes.clear();
    errors.messages.clear();
    recorded.then = nullptr;
    recorded.step = 3;
    Step(0.02f, 1);
    EXPECT_TRUE(errors.codes.empty());
    int persists = 0;
    for (const SteppedContact& contact : recorded.contacts)
    {
        EXPECT_NE(contact.events, pk::kPairNotifyTouchLost) << "step " << contact.step;
        persists += contact.step > 1 && contact.events == pk::kPairNotifyTouchPersists ? 1 : 0;
    }
    EXPECT_EQ(persists, 4);
}

TEST_F(KitReports, PairsKeepTheirReportsAcrossTheWrapOfTheStepsTheRecordsKeep)
{
    // The touching records keep the low 16 bits of the step they last touched in. One box rests
    // (asleep) and one slides across the steps where those bits wrap, and a third lands just
    // after: the resting and the sliding pair are found once and never lost, the sliding one
    // persists in every step, the landing one is found in the step it lands.
    s_ShaderFlags = 540;
    SteppedRecordingEvents recorded;
    scene->setSimulationEventCallback(&recorded);
    AddStatic(pk::Geometry::box(pk::Vec3(40.0f, 0.5f, 40.0f)), pk::Vec3());
    pk::RigidDynamic* resting = AddDynamic(pk::Geometry::box(pk::Vec3(0.5f, 0.5f, 0.5f)), pk::Vec3(-10.0f, 1.0f, 0.0f));
    pk::RigidDynamic* sliding = AddDynamic(pk::Geometry::box(pk::Vec3(0.5f, 0.5f, 0.5f)), pk::Vec3(0.0f, 1.0f, 0.0f));
    const int kWrap = 1 << 16;
    const int kPushAt = kWrap - 8, kLastStep = kWrap + 8;
    pk::RigidDynamic* landing = nullptr;
    for (int step = 1; step <= kLastStep; ++step)
    {
        if (step == kPushAt)
            sliding->setLinearVelocity(pk::Vec3(0.5f, 0.0f, 0.0f));
        if (step == kPushAt + 2)
            landing = AddDynamic(pk::Geometry::box(pk::Vec3(0.5f, 0.5f, 0.5f)), pk::Vec3(10.0f, 1.2f, 0.0f));
        recorded.step = step;
        Step(0.02f, 1);
    }
    ASSERT_NE(landing, nullptr);
    std::map<const pk::RigidActor*, std::vector<const SteppedContact*>> reports;
    for (const SteppedContact& contact : recorded.contacts)
        reports[contact.actor].push_back(&contact);
    for (const pk::RigidActor* actor : {static_cast<const pk::RigidActor*>(resting), static_cast<const pk::RigidActor*>(sliding)})
    {
        const std::vector<const SteppedContact*>& mine = reports[actor];
        ASSERT_FALSE(mine.empty());
        EXPECT_EQ(mine.front()->events, pk::kPairNotifyTouchFound);
        EXPECT_EQ(mine.front()->step, 1);
        for (size_t k = 1; k < mine.size(); ++k)
            EXPECT_EQ(mine[k]->events, pk::kPairNotifyTouchPersists) << "step " << mine[k]->step;
    }
    std::vector<int> slidingSteps;
    for (const SteppedContact* contact : reports[sliding])
        if (contact->step >= kPushAt)
            slidingSteps.push_back(contact->step);
    ASSERT_EQ(slidingSteps.size(), size_t(kLastStep - kPushAt + 1));
    for (size_t k = 0; k < slidingSteps.size(); ++k)
        EXPECT_EQ(slidingSteps[k], kPushAt + int(k));
    const std::vector<const SteppedContact*>& landed = reports[landing];
    ASSERT_FALSE(landed.empty());
    EXPECT_EQ(landed.front()->events, pk::kPairNotifyTouchFound);
    EXPECT_GE(landed.front()->step, kWrap - 6);
    for (size_t k = 1; k < landed.size(); ++k)
        EXPECT_EQ(landed[k]->events, pk::kPairNotifyTouchPersists) << "step " << landed[k]->step;
    EXPECT_EQ(scene->getNbTouchingPairs(), 3u);
}

TEST_F(KitReports, SphereFallingThroughTriggerReportsEnterThenExit)
{
    AddStatic(pk::Geometry::box(pk::Vec3(1.0f, 1.0f, 1.0f)), pk::Vec3(), pk::kTriggerShape);
    pk::RigidDynamic* sphere = AddDynamic(pk::Geometry::sphere(0.25f), pk::Vec3(0.0f, 2.0f, 0.0f));
    sphere->setLinearVelocity(pk::Vec3(0.0f, -5.0f, 0.0f));
    Step(0.02f, 60);
    ASSERT_EQ(events.triggers.size(), 2u);
    EXPECT_EQ(events.triggers[0], pk::kPairNotifyTouchFound);
    EXPECT_EQ(events.triggers[1], pk::kPairNotifyTouchLost);
    EXPECT_TRUE(events.contacts.empty());
    EXPECT_LT(sphere->getGlobalPose().p.y, -1.25f);
}
} // namespace kittest
