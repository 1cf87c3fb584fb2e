#include "External/Physics2DKit/Tests/WorldTestSupport.h"

using namespace Physics2DKitTesting;

TEST_F(Physics2DWorldTest, ColumnOfTenBoxesSettlesAtItsSkinsAndSleeps)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    AddGroundEdge(world);
    RecordingOwner owners[10];
    b2Body* boxes[10];
    for (int i = 0; i < 10; ++i)
        boxes[i] = AddBox(world, b2_dynamicBody, b2Vec2(0.0f, 0.55f + 1.05f * float(i)), 0.5f, 0.5f, 1.0f, 0.6f, &owners[i]);

    for (int step = 0; step < 600; ++step)
        world.Step(kStep, 8, 3);

    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FALSE(boxes[i]->IsAwake());
        // Each resting face is the two 0.01 skins apart, less the 0.005 slop the solver allows.
        // The load of the boxes above presses the lower joints deeper (the reference engine rests
        // at the same heights), down to the three slops the position solver accepts, so the
        // column is checked joint by joint rather than against sums of 1.015 (the top box rests
        // 0.02 lower than 0.515 + 9 x 1.015).
        if (i == 0)
        {
            EXPECT_NEAR(boxes[i]->GetPosition().y, 0.515f, 0.01f);
        }
        else
        {
            const float gap = boxes[i]->GetPosition().y - boxes[i - 1]->GetPosition().y;
            EXPECT_GE(gap, 1.0f + 2.0f * b2_polygonRadius - 3.0f * b2_linearSlop);
            // Resting, never floating apart.
            EXPECT_LE(gap, 1.0f + 2.0f * b2_polygonRadius);
        }
        EXPECT_LT(std::abs(boxes[i]->GetPosition().x), 0.01f);
        // The automatic mass of a unit box of density 1, written back.
        EXPECT_NEAR(owners[i].mass, 1.0f, 1e-5f);
    }
}

TEST_F(Physics2DWorldTest, RestingBoxSleepsHalfASecondAfterItsVelocitiesFallWithinTolerance)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    AddGroundEdge(world);
    b2Body* box = AddBox(world, b2_dynamicBody, b2Vec2(0.0f, 0.7f), 0.5f, 0.5f);

    const float linearTolerance = b2_linearSleepTolerance * b2_linearSleepTolerance;
    const float angularTolerance = b2_angularSleepTolerance * b2_angularSleepTolerance;
    int restingSince = -1;
    int asleepAt = -1;
    for (int step = 0; step < 300 && asleepAt < 0; ++step)
    {
        world.Step(kStep, 8, 3);
        if (!box->IsAwake())
        {
            asleepAt = step;
            break;
        }
        const bool resting = b2Dot(box->GetLinearVelocity(), box->GetLinearVelocity()) <= linearTolerance &&
                             box->GetAngularVelocity() * box->GetAngularVelocity() <= angularTolerance;
        if (!resting)
            restingSince = -1;
        else if (restingSince < 0)
            restingSince = step;
    }
    ASSERT_GE(restingSince, 0);
    ASSERT_GE(asleepAt, 0);
    // The first resting step counts as one of the 30 steps of 1/60 s that make half a second.
    EXPECT_EQ(asleepAt - restingSince + 1, 30);
}

TEST_F(Physics2DWorldTest, BodyWithoutAutoSleepKeepsItsWholeIslandAwake)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    AddGroundEdge(world);
    b2Body* lower = AddBox(world, b2_dynamicBody, b2Vec2(0.0f, 0.55f), 0.5f, 0.5f);
    b2Body* upper = AddBox(world, b2_dynamicBody, b2Vec2(0.0f, 1.6f), 0.5f, 0.5f);
    b2Body* apart = AddBox(world, b2_dynamicBody, b2Vec2(5.0f, 0.55f), 0.5f, 0.5f);
    upper->SetSleepingAllowed(false);

    for (int step = 0; step < 300; ++step)
        world.Step(kStep, 8, 3);

    EXPECT_TRUE(upper->IsAwake());
    EXPECT_TRUE(lower->IsAwake());
    EXPECT_FALSE(apart->IsAwake());
}
