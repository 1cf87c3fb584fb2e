/*
 * Runs wind zones on real game objects against a fresh manager for each test, and checks the
 * forces, the order of the zone list and the stored form of a zone. The fixture creates the
 * manager before any zone, because enabled zones link themselves into it, and destroys the zones
 * before the manager. Most force checks use time 0 and boxes centred at x = z = 0, where the pulse
 * has a known value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>
#include "Modules/Wind/WindManager.h"
#include "Modules/Wind/WindZone.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace
{
// At phase 0 the three cosines are 1, so the pulse is 1 + 3 * 0.333 * 0.5 = 1.4995 with the
// default magnitude of 0.5.
const float kDefaultPulse = 1.0f + 3.0f * 0.333f * 0.5f;

class WindZoneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        playertests::EnsurePlayerObjectModel();
        CreateWindManager();
        // The manager has to exist before its pointer is handed over as the particle system's
        // list.
        SetWindZoneList(GetWindManagerPtr());
    }
    void TearDown() override
    {
        // Objects go in reverse order of creation while the manager is still there, so each zone
        // can unlink itself from a live list.
        for (auto it = created.rbegin(); it != created.rend(); ++it)
            DestroyObjectChecked(*it);
        // The shared list pointer is cleared first so that it does not outlive the manager it
        // points to.
        SetWindZoneList(nullptr);
        DestroyWindManager();
    }
    // The new zone is enabled and so already listed on return; the fixture keeps its game object
    // and destroys it in TearDown.
    WindZone& MakeZone(const Vector3f& position)
    {
        GameObject* go = CreateGameObject("Zone", "Transform", "WindZone", nullptr);
        created.push_back(go);
        go->QueryComponent<Transform>()->SetPosition(position);
        return *go->QueryComponent<WindZone>();
    }
    WindZone& MakeRadial(const Vector3f& position, float radius)
    {
        WindZone& zone = MakeZone(position);
        // The mode and radius are set after the zone has joined the list, which does not change
        // its place there.
        zone.SetMode(kWindZoneSpherical);
        zone.SetRadius(radius);
        return zone;
    }
    static std::vector<WindZone*> Listed()
    {
        std::vector<WindZone*> zones;
        for (WindZone* z = GetWindManager().GetFirst(); z != nullptr; z = WindManager::GetNext(*z))
            zones.push_back(z);
        return zones;
    }
    std::vector<GameObject*> created;
};

TEST_F(WindZoneTest, WithNoActiveZoneEveryQueryAnswersZeros)
{
    WindZone& zone = MakeZone(Vector3f(0, 0, 0));
    // Disabling takes the zone out of the list, so the sums below keep their starting zeros.
    zone.SetEnabled(false);
    const AABB box(Vector3f(1, 2, 3), Vector3f(1, 1, 1));
    const Vector4f force = GetWindManager().ComputeWindForce(box, 0.0f);
    EXPECT_EQ(force.x, 0.0f); EXPECT_EQ(force.y, 0.0f); EXPECT_EQ(force.z, 0.0f); EXPECT_EQ(force.w, 0.0f);
    for (int32_t mode : {0, 1})
    {
        const Vector3f main = GetWindManager().ComputeMainWind(box, mode);
        EXPECT_EQ(main.x, 0.0f); EXPECT_EQ(main.y, 0.0f); EXPECT_EQ(main.z, 0.0f);
    }
    EXPECT_EQ(GetWindZoneList().GetCount(), 0u);
}

TEST_F(WindZoneTest, DirectionalZoneAtTheDefaultsPulsesAlongItsForwardAxis)
{
    // A directional zone ignores its own position, so placing it at (5, 0, 5) must not change the
    // result.
    WindZone& zone = MakeZone(Vector3f(5, 0, 5));
    const AABB box(Vector3f(0, 3, 0), Vector3f(1, 1, 1));
    Vector4f force = GetWindManager().ComputeWindForce(box, 0.0f);
    EXPECT_NEAR(force.z, kDefaultPulse, 1e-6f);
    EXPECT_NEAR(force.w, kDefaultPulse, 1e-6f);
    EXPECT_NEAR(force.x, 0.0f, 1e-6f);

    // Turned a quarter about y, its forward axis is +x.
    zone.GetGameObjectPtr()->QueryComponent<Transform>()->SetRotation(EulerToQuaternion(Vector3f(0, 1.5707964f, 0), kOrderXYZ));
    force = GetWindManager().ComputeWindForce(box, 0.0f);
    EXPECT_NEAR(force.x, kDefaultPulse, 1e-5f);
    EXPECT_NEAR(force.z, 0.0f, 1e-5f);
    const Vector3f main = GetWindManager().ComputeMainWind(box, 0);
    // The main wind leaves out the pulse, so the result is the plain strength 1 and not 1.4995.
    EXPECT_NEAR(main.x, 1.0f, 1e-5f);

    // The phase moves with the box's position, so two boxes at one height pulse differently.
    const Vector4f other = GetWindManager().ComputeWindForce(AABB(Vector3f(10, 3, 0), Vector3f(1, 1, 1)), 0.0f);
    // At x = 10 the phase is 1, which makes the pulse about 1.411 against 1.4995.
    EXPECT_GT(std::fabs(other.w - force.w), 1e-3f);
}

TEST_F(WindZoneTest, RadialZoneReachesBoxesWithinItsRadiusWithFalloff)
{
    WindZone& zone = MakeRadial(Vector3f(0, 0, 0), 20.0f);
    // Nearest points 20 and 25 away: nothing.
    for (float nearest : {20.0f, 25.0f})
    {
        // With extent 1, the near face lies exactly at the wanted distance. At 20 the falloff is 1
        // - 400/400 = 0, which already counts as out of reach; at 25 it is negative.
        const Vector4f force = zone.ComputeWindForce(AABB(Vector3f(nearest + 1.0f, 0, 0), Vector3f(1, 1, 1)), 0.0f);
        EXPECT_EQ(force.x, 0.0f); EXPECT_EQ(force.w, 0.0f);
    }
    // A box holding the zone's position: falloff 1, pointing at the box's upper half.
    const AABB around(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    EXPECT_EQ(zone.ComputeFalloff(around), 1.0f);
    const Vector4f force = zone.ComputeWindForce(around, 0.0f);
    // The aim point is half the extent above the centre, here (0, 1, 0), so the direction is
    // straight up even though box and zone share a centre.
    EXPECT_NEAR(force.y, kDefaultPulse, 1e-5f);
    EXPECT_NEAR(force.w, kDefaultPulse, 1e-5f);
    // Half-way out: falloff 1 - 100/400.
    EXPECT_NEAR(zone.ComputeFalloff(AABB(Vector3f(11, 0, 0), Vector3f(1, 1, 1))), 0.75f, 1e-6f);
}

// The zone list starts empty, and the manager going away unlinks every zone it still lists, so a
// later manager starts empty again.
TEST_F(WindZoneTest, TheListStartsEmptyAndIsUnlinkedWhenTheManagerGoes)
{
    EXPECT_EQ(GetWindManager().GetFirst(), nullptr);
    EXPECT_EQ(GetWindManager().GetCount(), 0u);
    WindZone& a = MakeZone(Vector3f(0, 0, 0));
    WindZone& b = MakeZone(Vector3f(0, 0, 0));
    ASSERT_EQ(Listed(), (std::vector<WindZone*>{&a, &b}));

    // The zones stay alive here while their manager goes, so it is the manager that has to clear
    // their links.
    SetWindZoneList(nullptr);
    DestroyWindManager();
    // Before this the first zone pointed at the second, so a null link shows that the list was
    // taken apart.
    EXPECT_EQ(WindManager::GetNext(a), nullptr);
    EXPECT_EQ(WindManager::GetNext(b), nullptr);
    // A new manager does not pick up zones that are already enabled. TearDown then destroys zones
    // that are in no list, which Remove has to accept.
    CreateWindManager();
    SetWindZoneList(GetWindManagerPtr());
    EXPECT_EQ(GetWindManager().GetFirst(), nullptr);
    EXPECT_EQ(GetWindManager().GetCount(), 0u);
}

TEST_F(WindZoneTest, ListFollowsEnablingOrderAndMode2IsRadialButAbsentFromTheMainWind)
{
    WindZone& a = MakeZone(Vector3f(0, 0, 0));
    WindZone& b = MakeZone(Vector3f(0, 0, 0));
    WindZone& c = MakeRadial(Vector3f(0, 0, 0), 20.0f);
    EXPECT_EQ(Listed(), (std::vector<WindZone*>{&a, &b, &c}));
    a.SetEnabled(false);
    EXPECT_EQ(Listed(), (std::vector<WindZone*>{&b, &c}));
    a.SetEnabled(true);
    // Enabling again appends the zone at the end; it does not return to its old place.
    EXPECT_EQ(Listed(), (std::vector<WindZone*>{&b, &c, &a}));
    b.GetGameObjectPtr()->SetActive(false);
    EXPECT_EQ(Listed(), (std::vector<WindZone*>{&c, &a}));

    // The directional zone must be off, or it would add to the main wind of mode 0.
    a.SetEnabled(false);
    // The main wind compares modes exactly, so 2 matches neither query, while the force treats a
    // mode other than directional as radial.
    c.SetMode(2);
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    for (int32_t mode : {0, 1})
        EXPECT_EQ(SqrMagnitude(GetWindManager().ComputeMainWind(box, mode)), 0.0f) << mode;
    EXPECT_GT(GetWindManager().ComputeWindForce(box, 0.0f).w, 0.0f);
}

TEST_F(WindZoneTest, ResetStoredFormAndRefusedValues)
{
    WindZone& zone = MakeRadial(Vector3f(0, 0, 0), 7.0f);
    zone.SetWindMain(3.0f);
    zone.SetWindPulseFrequency(2.0f);
    {
        LogCapture log;
        for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        {
            zone.SetWindMain(bad);
            zone.SetRadius(-bad);
        }
        // Two bad values through two setters give four errors, one for each refused call.
        EXPECT_EQ(log.CountOfType(kLogTypeError), 4u);
    }
    EXPECT_EQ(zone.GetWindMain(), 3.0f);
    EXPECT_EQ(zone.GetRadius(), 7.0f);

    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(zone, bytes);
    // The copy starts from the defaults 0, 20 and 0.01, so the values expected below can only come
    // from the stored bytes.
    WindZone& copy = MakeZone(Vector3f(0, 0, 0));
    ASSERT_TRUE(ReadObjectFromByteArray(copy, bytes));
    EXPECT_EQ(copy.GetMode(), 1);
    EXPECT_EQ(copy.GetRadius(), 7.0f);
    EXPECT_EQ(copy.GetWindPulseFrequency(), 2.0f);

    // The zone holds mode 1, radius 7, main 3 and frequency 2 at this point, so those four checks
    // show a real change.
    zone.Reset();
    EXPECT_EQ(zone.GetMode(), 0);
    EXPECT_EQ(zone.GetRadius(), 20.0f);
    EXPECT_EQ(zone.GetWindMain(), 1.0f);
    EXPECT_EQ(zone.GetWindTurbulence(), 1.0f);
    EXPECT_EQ(zone.GetWindPulseMagnitude(), 0.5f);
    EXPECT_EQ(zone.GetWindPulseFrequency(), 0.01f);
}

TEST_F(WindZoneTest, ParticleListSeesEnabledZonesInOrder)
{
    WindZone& a = MakeZone(Vector3f(1, 2, 3));
    MakeRadial(Vector3f(0, 0, 0), 5.0f);
    a.SetWindMain(4.0f);
    const WindZoneList& list = GetWindZoneList();
    // The count is asserted first because GetZone leaves its output untouched for an index past
    // the end.
    ASSERT_EQ(list.GetCount(), 2u);
    WindZoneSample first, second;
    list.GetZone(0, first);
    list.GetZone(1, second);
    EXPECT_EQ(first.m_WindMain, 4.0f);
    // Row 0, column 3 of the matrix holds the x translation, here the zone's x of 1.
    EXPECT_EQ(first.localToWorld.Get(0, 3), 1.0f);
    EXPECT_EQ(second.m_Mode, 1);
    EXPECT_EQ(second.m_Radius, 5.0f);
}
} // namespace
