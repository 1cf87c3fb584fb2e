#pragma once
// The object model with a PhysicsManager in its slot and the kit set up as the class
// initialisation sets it up; the kit's call log records what the engine sends.
#include <gtest/gtest.h>
#include "External/PhysicsKit/CallLog.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsSetup.h"
#include "Runtime/Testing/Physics/PhysicsStartStop.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace physicstests
{
class PhysicsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        playertests::EnsurePlayerObjectModel();
        manager = StartFreshPhysics();
        pk::calllog::clear();
        pk::calllog::setEnabled(true);
    }
    void TearDown() override
    {
        pk::calllog::setEnabled(false);
        pk::calllog::clear();
        StopPhysics(manager);
    }
    PhysicsManager* manager = nullptr;
};
} // namespace physicstests
