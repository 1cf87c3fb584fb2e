// The cloth component's settings as applied to its actor, its wake-up requests, enabling and
// fading, and its stored form.
#include <cmath>
#include <cstring>
#include <string>
#include "External/ClothKit/ClothKit.h"
#include "Modules/Cloth/Tests/ClothWorld.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"

namespace clothtests
{
namespace
{
// Checks that component settings reach the simulated actor clamped, that acceleration changes and
// suspension govern sleep, that enabling and fading stay apart, and that the stored form survives
// a round trip. Each test builds a cloth on a grid mesh with MakeCloth and compares the
// component's getters with the actor from GetSimulatedCloth. Actor references are held across
// later calls, so the tests also depend on those calls not rebuilding the actor.
class ClothComponent : public ClothWorld
{
};
} // namespace

TEST_F(ClothComponent, SettingsAreClampedAsTheyAreAppliedAndReachTheActor)
{
    Cloth& cloth = MakeCloth(GridMesh({}));
    ASSERT_NE(cloth.GetSimulatedCloth(), nullptr);
    const ck::Cloth& actor = *cloth.GetSimulatedCloth();
    struct Case
    {
        const char* what;
        void (Cloth::*set)(float);
        float (Cloth::*get)() const;
        float value;
        float applied;
    };
    // Each row steps outside a limit except the last: a frequency of 0.5 rises to 1, friction 1.5
    // falls to 1, and NaN becomes 0. The world velocity scale of 7 passes unchanged, which shows
    // that it has no upper limit of 1.
    const Case cases[] = {
        {"solver frequency", &Cloth::SetSolverFrequency, &Cloth::GetSolverFrequency, 0.5f, 1.0f},
        {"sleep threshold", &Cloth::SetSleepThreshold, &Cloth::GetSleepThreshold, -1.0f, 0.0f},
        {"collision mass scale", &Cloth::SetCollisionMassScale, &Cloth::GetCollisionMassScale, -2.0f, 0.0f},
        {"friction", &Cloth::SetFriction, &Cloth::GetFriction, 1.5f, 1.0f},
        {"bending stiffness", &Cloth::SetBendingStiffness, &Cloth::GetBendingStiffness, -0.1f, 0.0f},
        {"stretching stiffness", &Cloth::SetStretchingStiffness, &Cloth::GetStretchingStiffness, std::nanf(""), 0.0f},
        {"damping", &Cloth::SetDamping, &Cloth::GetDamping, 2.0f, 1.0f},
        {"world velocity scale", &Cloth::SetWorldVelocityScale, &Cloth::GetWorldVelocityScale, 7.0f, 7.0f},
    };
    for (const Case& c : cases)
    {
        (cloth.*c.set)(c.value);
        // Exact comparison works because the expected limits are whole numbers that a float holds
        // exactly.
        EXPECT_EQ((cloth.*c.get)(), c.applied) << c.what;
    }
    EXPECT_EQ(actor.getSolverFrequency(), 1.0f);
    EXPECT_EQ(actor.getSleepLinearVelocity(), 0.0f);
    EXPECT_EQ(actor.getFrictionCoefficient(), 1.0f);
    EXPECT_EQ(actor.getStretchConfig(ck::ClothPhaseType::eBENDING).stiffness, 0.0f);
    // Stretching stiffness drives two phases, vertical and horizontal, while bending has its own,
    // so both are checked.
    EXPECT_EQ(actor.getStretchConfig(ck::ClothPhaseType::eVERTICAL).stiffness, 0.0f);
    EXPECT_EQ(actor.getStretchConfig(ck::ClothPhaseType::eHORIZONTAL).stiffness, 0.0f);
    EXPECT_EQ(actor.getDampingCoefficient(), ck::Vec3(1, 1, 1));
    // One scalar fills all three axes of both the linear and the angular inertia scale.
    cloth.SetWorldAccelerationScale(0.25f);
    EXPECT_EQ(actor.getLinearInertiaScale(), ck::Vec3(0.25f, 0.25f, 0.25f));
    EXPECT_EQ(actor.getAngularInertiaScale(), ck::Vec3(0.25f, 0.25f, 0.25f));
    cloth.SetUseGravity(false);
    EXPECT_TRUE(actor.isGravityDisabled());
    cloth.SetUseContinuousCollision(false);
    EXPECT_EQ(actor.getClothFlags() & ck::kClothSweptContact, 0u);
    cloth.SetUseVirtualParticles(true);
    // One virtual particle is expected per triangle, and a triangle takes three indices: 24
    // indices would give 8.
    EXPECT_EQ(actor.getNbVirtualParticles(), cloth.GetTriangles().size() / 3);
    cloth.SetUseVirtualParticles(false);
    EXPECT_EQ(actor.getNbVirtualParticles(), 0u);
}

TEST_F(ClothComponent, OnlyAChangedAccelerationAsksForAWakeUpWhichTheNextLateUpdateGives)
{
    Cloth& cloth = MakeCloth(GridMesh({}));
    ck::Cloth& actor = *cloth.GetSimulatedCloth();
    // Uses up any wake-up request left from set-up, so the check below sees requests from the
    // setters alone.
    cloth.LateUpdate();
    // Writing back the present values must not count as a change.
    cloth.SetExternalAcceleration(cloth.GetExternalAcceleration());
    cloth.SetRandomAcceleration(cloth.GetRandomAcceleration());
    cloth.SetWorldVelocityScale(cloth.GetWorldVelocityScale());
    EXPECT_FALSE(cloth.IsWakeUpRequested());
    // Sleep is forced first, so that being awake afterwards can be credited to LateUpdate.
    actor.putToSleep();
    cloth.SetExternalAcceleration(Vector3f(1, 0, 0));
    EXPECT_TRUE(cloth.IsWakeUpRequested());
    cloth.LateUpdate();
    EXPECT_FALSE(actor.isSleeping());
    EXPECT_FALSE(cloth.IsWakeUpRequested());
    // Put to sleep by the component (suspended), it stays asleep.
    cloth.SetSuspended(true);
    EXPECT_TRUE(cloth.IsPutToSleepByComponent());
    // This is a real change, yet LateUpdate must not wake an actor that the component itself put
    // to sleep; ending the suspension does.
    cloth.SetRandomAcceleration(Vector3f(0, 1, 0));
    cloth.LateUpdate();
    EXPECT_TRUE(actor.isSleeping());
    cloth.SetSuspended(false);
    EXPECT_FALSE(actor.isSleeping());
}

TEST_F(ClothComponent, EnablingAndFadingMoveOnlyWhatTheyName)
{
    Cloth& cloth = MakeCloth(GridMesh({}));
    // Fading out sets a target of 0 and leaves the component enabled.
    cloth.SetEnabledFading(false, 2.0f);
    EXPECT_TRUE(cloth.GetEnabled()) << "fading out keeps it enabled";
    EXPECT_EQ(cloth.GetFadeTarget(), 0.0f);
    cloth.SetEnabled(true);
    EXPECT_EQ(cloth.GetFadeTarget(), 0.0f) << "enabling an enabled cloth leaves the fade";
    EXPECT_EQ(cloth.GetFadeTime(), 2.0f);

    ck::Cloth* actor = cloth.GetSimulatedCloth();
    cloth.SetEnabled(false);
    // Pointer equality proves that the actor was kept, not built anew.
    EXPECT_EQ(cloth.GetSimulatedCloth(), actor) << "disabling keeps the actor";
    EXPECT_EQ(actor->getScene(), nullptr) << "out of the scene";
    // From the disabled state this enables the cloth and starts the fade at weight 0 towards 1.
    // SetupCloth finds the same mesh and puts the kept actor back into the scene.
    cloth.SetEnabledFading(true, 2.0f);
    EXPECT_TRUE(cloth.GetEnabled());
    EXPECT_EQ(cloth.GetSimulatedCloth(), actor) << "the same mesh re-uses it";
    EXPECT_NE(actor->getScene(), nullptr);
    EXPECT_EQ(cloth.GetFadeWeight(), 0.0f);
    EXPECT_EQ(cloth.GetFadeTarget(), 1.0f);
    EXPECT_EQ(cloth.GetFadeTime(), 2.0f);
}

TEST_F(ClothComponent, DisablingASleepingClothLeavesTheComponentsSleepFlagClear)
{
    Cloth& cloth = MakeCloth(GridMesh({}));
    ck::Cloth& actor = *cloth.GetSimulatedCloth();
    // Putting the actor to sleep directly, not through the component, must leave the component's
    // own flag clear when it is disabled.
    actor.putToSleep();
    cloth.SetEnabled(false);
    EXPECT_FALSE(cloth.IsPutToSleepByComponent());
    // Disabling counts as one suspension, which enabling takes back to 0.
    EXPECT_EQ(cloth.GetSuspendCount(), 1);
    cloth.SetEnabled(true);
    EXPECT_FALSE(actor.isSleeping()) << "the re-use step wakes it";
    EXPECT_EQ(cloth.GetSuspendCount(), 0);
}

TEST_F(ClothComponent, TheStoredFormCarriesItsFlagsRawCoefficientsAndRoundTrips)
{
    Cloth& source = MakeCloth(GridMesh({}));
    source.SetFriction(0.25f);
    source.SetExternalAcceleration(Vector3f(1, 2, 3));
    // Starts from a copy because SetCoefficients receives a bare pointer without a length; the
    // array must cover the cloth's particles.
    dynamic_array<ClothConstrainCoefficients> values(source.GetCoefficients());
    // 0.5 and 0.125 are exact in binary, so the value read back can be compared for equality.
    values[1] = ClothConstrainCoefficients{0.5f, 0.125f};
    source.SetCoefficients(values.data());
    storedlayout::StoredObject stored;
    storedlayout::Store(source, stored);
    const std::string tree = storedlayout::DescribeTree(stored.tree);
    for (const char* field : {"m_ExternalAcceleration:Vector3f 12 flags=0x200000", "m_RandomAcceleration:Vector3f 12 flags=0x200000",
                              "m_SolverFrequency:float 4 flags=0x800000", "m_Coefficients:vector -1 flags=0x8001",
                              "data:ClothConstrainCoefficients 8", "maxDistance:float 4", "collisionSphereDistance:float 4",
                              "data:PPtr<CapsuleCollider>", "data:pair", "first:PPtr<SphereCollider>", "second:PPtr<SphereCollider>"})
        EXPECT_NE(tree.find(field), std::string::npos) << field << "\n" << tree;
    // The coefficients sit as one raw block after their count.
    const uint32_t count = uint32_t(values.size());
    std::string bytes(reinterpret_cast<const char*>(stored.bytes.data()), stored.bytes.size());
    // Builds the expected bytes: a 4-byte count, then 8 bytes per coefficient, so 9 particles
    // would give 4 + 72 = 76 bytes. A match shows that nothing lies between the entries.
    std::string block(reinterpret_cast<const char*>(&count), 4);
    block.append(reinterpret_cast<const char*>(values.data()), values.size() * 8);
    EXPECT_NE(bytes.find(block), std::string::npos);

    // Reads the same bytes twice, first directly and then through the stored type tree; both must
    // restore the same object.
    for (bool throughTree : {false, true})
    {
        // A fresh cloth has not been given the changed friction and coefficients, so finding them
        // later shows that they came from the stored bytes.
        Cloth& read = MakeCloth(GridMesh({}), Vector3f(), "Read");
        if (throughTree)
            ASSERT_TRUE(storedlayout::SafeRead(stored, read));
        else
            ASSERT_TRUE(ReadObjectFromByteArray(read, stored.bytes));
        dynamic_array<uint8_t> again(kMemTempAlloc);
        WriteObjectToByteArray(read, again);
        // The sizes are asserted first, since the comparison below runs over the new length and
        // could otherwise read past the stored bytes.
        ASSERT_EQ(again.size(), stored.bytes.size()) << throughTree;
        EXPECT_EQ(std::memcmp(again.data(), stored.bytes.data(), again.size()), 0) << throughTree;
        EXPECT_EQ(read.GetFriction(), 0.25f);
        EXPECT_EQ(read.GetCoefficients()[1].collisionSphereDistance, 0.125f);
    }
}
} // namespace clothtests
