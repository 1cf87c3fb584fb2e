#include <gtest/gtest.h>
#include "Modules/CloudWebServices/CloudEnvironment.h"
#include "Modules/CloudWebServices/CloudServiceHandler.h"
#include "Modules/CloudWebServices/CloudWebServicesManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Testing/Files/LocalDiskFixture.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace
{
class CloudWebServicesManagerTest : public LocalDiskFixture
{
protected:
    void SetUp() override
    {
        LocalDiskFixture::SetUp();
        playertests::EnsurePlayerObjectModel();
        SetCloudBaseFolders(core::string(At("persistent").c_str()), core::string());
        manager = NewObject<CloudWebServicesManager>();
        SetManagerInContext(kCloudWebServicesManagerSlot, manager);
    }
    void TearDown() override
    {
        DestroyManager();
        SetCloudBaseFolders(core::string(), core::string());
        LocalDiskFixture::TearDown();
    }
    void DestroyManager()
    {
        if (manager == nullptr)
            return;
        SetManagerInContext(kCloudWebServicesManagerSlot, nullptr);
        DestroySingleObject(manager);
        manager = nullptr;
    }
    CloudServiceHandler* Initialised(int32_t type)
    {
        CloudServiceHandler* handler = manager->GetServiceHandler(type);
        EXPECT_TRUE(handler->Init(core::string("proj"), 0));
        return handler;
    }

    CloudWebServicesManager* manager = nullptr;
};

TEST_F(CloudWebServicesManagerTest, OneHandlerPerServiceTypeAndNoneForOtherTypes)
{
    CloudServiceHandler* analytics = manager->GetServiceHandler(kCloudServiceAnalytics);
    ASSERT_NE(analytics, nullptr);
    EXPECT_EQ(manager->GetServiceHandler(kCloudServiceAnalytics), analytics);
    EXPECT_EQ(analytics->GetServiceType(), kCloudServiceAnalytics);
    EXPECT_NE(manager->GetServiceHandler(kCloudServiceEditor), analytics);
    for (int32_t type : {0, 3, -1, 99})
        EXPECT_EQ(manager->GetServiceHandler(type), nullptr) << type;
}

// The frame step is the module's, not the manager's: a manager made or destroyed leaves the slot
// alone, and the step without a manager does nothing.
TEST_F(CloudWebServicesManagerTest, TheModuleStartFillsTheFrameStepWithOrWithoutAManager)
{
    EXPECT_EQ(GetPlayerLoopCallbacks().slots[kCloudWebServicesLoopSlot], nullptr) << "making the manager fills nothing";
    StartCloudWebServicesModule();
    EXPECT_EQ(GetPlayerLoopCallbacks().slots[kCloudWebServicesLoopSlot], &CloudWebServicesManager::ProcessFrame);
    EXPECT_STREQ(GetPlayerLoopSlotWriter(kCloudWebServicesLoopSlot).library, "CloudWebServices");
    DestroyManager();
    EXPECT_EQ(GetPlayerLoopCallbacks().slots[kCloudWebServicesLoopSlot], &CloudWebServicesManager::ProcessFrame);
    CloudWebServicesManager::ProcessFrame();
    ShutdownCloudWebServicesModule();
    EXPECT_EQ(GetPlayerLoopCallbacks().slots[kCloudWebServicesLoopSlot], nullptr);
}

TEST_F(CloudWebServicesManagerTest, FramesUpdateInitialisedHandlersAndDropTheEditorOne)
{
    CloudServiceHandler* analytics = Initialised(kCloudServiceAnalytics);
    Initialised(kCloudServiceEditor);
    EXPECT_EQ(manager->GetProcessingCount(), 2u);
    CloudWebServicesManager::ProcessFrame();
    EXPECT_EQ(manager->GetProcessingCount(), 1u);
    CloudWebServicesManager::ProcessFrame();
    EXPECT_EQ(manager->GetProcessingCount(), 1u);
    // The last release shuts the handler down, which takes it out of the frame's list.
    manager->RemoveServiceHandler(analytics);
    analytics->Release();
    EXPECT_EQ(manager->GetProcessingCount(), 0u);
}

TEST_F(CloudWebServicesManagerTest, HandlersReferencedElsewhereOutliveTheManager)
{
    CloudServiceHandler* analytics = Initialised(kCloudServiceAnalytics);
    analytics->AddRef();
    DestroyManager();
    EXPECT_TRUE(analytics->IsInitialized());
    EXPECT_FALSE(analytics->Update());
    analytics->Release();
}
}
