#pragma once
// The object model with the 2D module started, a reset settings object in its slot and a time
// manager stepping 0.02 s.
#include <gtest/gtest.h>
#include "External/Physics2DKit/World.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Testing/Physics2D/Physics2DStartStop.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace physics2dtests
{
class Physics2DTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        playertests::EnsurePlayerObjectModel();
        settings = StartFreshPhysics2D();
        manager = GetPhysics2DManager();
        time = NewObject<TimeManager>();
        time->Reset();
        time->SetFixedDeltaTime(0.02f);
        SetManagerInContext(kTimeManagerSlot, time);
    }
    void TearDown() override
    {
        SetManagerInContext(kTimeManagerSlot, nullptr);
        DestroySingleObject(time);
        StopPhysics2D(settings);
    }
    Physics2DKit::b2World& World() { return *manager->GetWorld(); }

    Physics2DSettings* settings = nullptr;
    Physics2DManager* manager = nullptr;
    TimeManager* time = nullptr;
};
} // namespace physics2dtests
