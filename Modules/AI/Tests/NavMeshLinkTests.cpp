/*
 * Checks links that join two places on the navmesh, both those added straight through the manager
 * and those an OffMeshLink component registers for itself. Most tests lay a floor, add a link and
 * then follow its handle through removal, area changes, moved endpoints or the end of play mode.
 * UpdateAgents with a time of 0 runs the link updates without advancing the simulation. The last
 * test reads a component from an older file layout.
 */
#include <gtest/gtest.h>
#include "Modules/AI/Components/OffMeshLink.h"
#include "Modules/AI/Tests/NavMeshTestMeshes.h"
#include "Modules/AI/Tests/NavigationWorld.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/LogCapture.h"

namespace Tovan
{
namespace
{
// Both ends are fixed points on the floor, so only the area decides whether the manager accepts
// the link.
NavMeshLinkDescription Link(int32_t area)
{
    return NavMeshLinkDescription{Vector3f(1, 0, 1), Vector3f(3, 0, 1), -1.0f, 1, 0.0f, area, 0};
}

class NavMeshLinkTest : public NavigationWorld
{
protected:
    // Two empty objects serve as endpoints and are kept in the fixture so that a test can move
    // them. UpdatePositions comes last, when the area and both ends are set.
    OffMeshLink& MakeLink(uint32_t area, bool autoUpdate)
    {
        start = &Make("Start", Vector3f(1, 0, 1), {});
        end = &Make("End", Vector3f(6, 0, 1), {});
        OffMeshLink& link = *Make("Link", Vector3f(0, 0, 0), {OffMeshLink::GetTypeStatic()}).QueryComponent<OffMeshLink>();
        link.SetAutoUpdatePositions(autoUpdate);
        link.SetArea(area);
        link.SetStartTransform(start->QueryTransform());
        link.SetEndTransform(end->QueryTransform());
        link.UpdatePositions();
        return link;
    }
    GameObject* start = nullptr;
    GameObject* end = nullptr;
};

TEST_F(NavMeshLinkTest, HandlesCarryTheSlotAndAVersionThatWraps)
{
    AddFloor(8, 8);
    const Quaternionf identity = Quaternionf::Identity();
    const uint32_t first = manager->AddLink(Link(0), Vector3f(0, 0, 0), identity);
    // The version sits above the low 16 bits, which hold the slot. Slot 0 starts at version 1,
    // giving 0x10000, and its reuse after a removal gives version 2, 0x20000.
    EXPECT_EQ(first, 0x10000u);
    manager->RemoveLink(first);
    EXPECT_FALSE(manager->IsValidLinkHandle(first));
    const uint32_t second = manager->AddLink(Link(0), Vector3f(0, 0, 0), identity);
    EXPECT_EQ(second, 0x20000u);
    EXPECT_TRUE(manager->IsValidLinkHandle(second));
    manager->RemoveLink(second);

    // Past 65,535 removals of one slot its handles still validate.
    for (int cycle = 0; cycle < 70000; ++cycle)
    {
        // The freed slot 0 is taken again each time, so 70,000 rounds carry the version past its
        // 16 bits. The wrap has to skip version 0, as that would make the handle 0, the value for
        // no link.
        const uint32_t handle = manager->AddLink(Link(0), Vector3f(0, 0, 0), identity);
        ASSERT_TRUE(handle != 0 && manager->IsValidLinkHandle(handle)) << "cycle " << cycle;
        manager->RemoveLink(handle);
        ASSERT_FALSE(manager->IsValidLinkHandle(handle));
    }
}

TEST_F(NavMeshLinkTest, NotWalkableAndUnmaskableAreasAreRefused)
{
    AddFloor(8, 8);
    LogCapture log;
    // Area 1 is a valid but not walkable area and is refused silently, whereas numbers outside 0
    // to 31 are refused with a message.
    EXPECT_EQ(manager->AddLink(Link(1), Vector3f(0, 0, 0), Quaternionf::Identity()), 0u);
    EXPECT_TRUE(log.Entries().empty());
    for (int32_t area : {40, -3})
        EXPECT_EQ(manager->AddLink(Link(area), Vector3f(0, 0, 0), Quaternionf::Identity()), 0u);
    EXPECT_EQ(log.Count("out of range 0 to 31"), 2u);
    // The other way of adding links makes the same range check, which brings the running count to
    // three.
    EXPECT_EQ(manager->AddOffMeshLink(Vector3f(1, 0, 1), Vector3f(3, 0, 1), 5, true, 40, 0), 0u);
    EXPECT_EQ(log.Count("out of range 0 to 31"), 3u);
}

TEST_F(NavMeshLinkTest, ComponentOfTheNotWalkableAreaRegistersOnlyOnceItsAreaChanges)
{
    AddFloor(8, 8);
    // Automatic updates are off, so nothing but the area change below can register the link.
    OffMeshLink& link = MakeLink(1, false);
    manager->UpdateAgents(0.0f);
    EXPECT_EQ(link.GetLinkHandle(), 0u);
    // Registers the link at once, without waiting for the next UpdateAgents.
    link.SetArea(0);
    EXPECT_NE(link.GetLinkHandle(), 0u);
    EXPECT_EQ(manager->GetPolygonOwner(link.GetLinkHandle()), link.GetInstanceID());
}

TEST_F(NavMeshLinkTest, AutomaticUpdatesWaitForAnEndpointToMovePastTheThreshold)
{
    AddFloor(8, 8);
    OffMeshLink& link = MakeLink(0, true);
    const NavMeshPolyRef registered = link.GetLinkHandle();
    ASSERT_NE(registered, 0u);
    float radius = 0, climb = 0;
    manager->GetAgentTypeSettings(0, &radius, &climb);
    // The movement allowed before a link is registered anew is the smaller of the agent type's
    // radius and climb.
    const float threshold = std::min(radius, climb);
    start->QueryTransform()->SetPosition(link.GetRegisteredStart() + Vector3f(threshold, 0, 0));
    manager->UpdateAgents(0.0f);
    EXPECT_EQ(link.GetLinkHandle(), registered) << "exactly the threshold is no move";
    start->QueryTransform()->SetPosition(link.GetRegisteredStart() + Vector3f(threshold * 1.01f, 0, 0));
    // A paused frame still updates the links.
    manager->UpdateAgents(0.0f);
    // Registering anew yields a new handle, so a handle kept from before the move no longer names
    // this link.
    EXPECT_NE(link.GetLinkHandle(), registered);
}

TEST_F(NavMeshLinkTest, LeavingPlayModeRemovesWhatScriptsLeftBehind)
{
    AddFloor(8, 8);
    // The second floor gives two data instances against one link, which covers both the plural and
    // the singular wording of the messages.
    AddFloor(4, 4, Vector3f(20, 0, 0));
    const uint32_t link = manager->AddLink(Link(0), Vector3f(0, 0, 0), Quaternionf::Identity());
    LogCapture log;
    manager->CleanupLeakedData();
    EXPECT_EQ(manager->GetDataInstanceCount(), 0);
    EXPECT_FALSE(manager->IsValidLinkHandle(link));
    EXPECT_TRUE(log.Contains("Removed 2 instances of leaked navmesh data while exiting play-mode."));
    EXPECT_TRUE(log.Contains("Removed 1 instance of leaked navmesh links while exiting play-mode."));
    // With the last data removed, the manager has no navmesh at all, so callers must expect null
    // here.
    EXPECT_EQ(manager->GetNavMesh(), nullptr);
}

TEST_F(NavMeshLinkTest, OlderFilesKeepTheAreaUnderItsFormerName)
{
    OffMeshLink* link = NewObject<OffMeshLink>();
    const std::string description = R"({"types": [{"classID": 191, "className": "OffMeshLink", "version": 2, "fields": [
        {"name": "m_NavMeshLayer", "type": "unsigned int"}]}],
      "objects": [{"id": 1, "type": 0, "values": {"m_NavMeshLayer": 3}}]})";
    ASSERT_TRUE(ReadObjectFromPythonFile(description, 1, *link));
    EXPECT_EQ(link->GetArea(), 3u);
    DestroySingleObject(link);
}
} // namespace
} // namespace Tovan
