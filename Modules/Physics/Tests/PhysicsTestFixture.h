#pragma once
// The object model with a PhysicsManager in its slot and the kit set up as the class
// initialisation sets it up; the kit's call log records what the engine sends.
#include <gtest/gtest.h>
#include "External/PhysicsKit/CallLog.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsSetup.h"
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
        // The class registry initialised the class already; each test starts from a new kit.
        PhysicsManager::CleanupClass();
        PhysicsManager::InitializeClass();
        manager = NewObject<PhysicsManager>();
        manager->Reset();
        SetManagerInContext(kPhysicsManagerSlot, manager);
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        pk::calllog::clear();
        pk::calllog::setEnabled(true);
    }
    void TearDown() override
    {
        pk::calllog::setEnabled(false);
        pk::calllog::clear();
        DestroySingleObject(manager);
        PhysicsManager::CleanupClass();
    }
    PhysicsManager* manager = nullptr;
};
} // namespace physicstests
