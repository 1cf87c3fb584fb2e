#include <cmath>
#include "External/PhysicsKit/Material.h"
#include "External/PhysicsKit/Shape.h"
#include "Modules/Physics/PhysicMaterial.h"
#include "Modules/Physics/PhysicsSetup.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Transfer/Transfer.h"
#include "Modules/Physics/Tests/PhysicsWorldFixture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"

namespace physicstests
{
namespace
{
// Resets before naming and awakening, so each test starts from the default values. Nothing here
// keeps the object: the caller has to destroy it, which Material() arranges by listing it.
PhysicMaterial& NewMaterial(const char* name)
{
    PhysicMaterial* material = NewObject<PhysicMaterial>();
    material->Reset();
    material->SetName(name);
    material->AwakeFromLoad(kDefaultAwakeFromLoad);
    return *material;
}
} // namespace

// The manager's data with only its default material.
class StoredDefaultMaterial : public Object
{
    DECLARE_OBJECT_CLASS(StoredDefaultMaterial, Object)
public:
    StoredDefaultMaterial(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    PPtr<PhysicMaterial> m_DefaultMaterial;
};

// The member's name becomes the stored field name, so it has to match the one the manager reads.
// With another name the default material would stay unset and the cached-default check in the
// refresh test would fail.
template<class TransferFunction>
void StoredDefaultMaterial::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    TRANSFER(m_DefaultMaterial);
}
// The offset has to differ from that of the other stored class below (3530), since a persistent
// type ID stands for one class.
IMPLEMENT_OBJECT_CLASS(StoredDefaultMaterial, {.persistentTypeID = kFirstTestPersistentTypeID + 3531})
IMPLEMENT_TRANSFERS(StoredDefaultMaterial)

class PhysicMaterialTest : public PhysicsWorld
{
protected:
    // Materials go first, while the kit that made their kit materials still stands; the base
    // tear-down comes last. Whatever is in the list is destroyed here, so a test must add an
    // object once and not destroy it itself.
    void TearDown() override
    {
        for (PhysicMaterial* material : materials)
            DestroySingleObject(material);
        PhysicsWorld::TearDown();
    }
    // The list holds pointers, so a returned reference stays good when later calls make the vector
    // grow.
    PhysicMaterial& Material(const char* name = "M")
    {
        materials.push_back(&NewMaterial(name));
        return *materials.back();
    }
    std::vector<PhysicMaterial*> materials;
};

TEST_F(PhysicMaterialTest, CombineModesConvertBetweenTheScriptAndStoredNumbering)
{
    PhysicMaterial& m = Material();
    struct Case
    {
        int script;
        int stored;
        int readBack;
    };
    // Stored numbering swaps 1 and 2 and keeps 0 and 3. Script 1 is stored as 2 and read back as
    // 1; 7 and -1 lie outside the range and both end as 0.
    const Case cases[] = {{0, 0, 0}, {1, 2, 1}, {2, 1, 2}, {3, 3, 3}, {7, 0, 0}, {-1, 0, 0}};
    for (const Case& c : cases)
    {
        m.SetFrictionCombine(c.script);
        m.SetBounceCombine(c.script);
        EXPECT_EQ(m.GetStoredFrictionCombine(), c.stored) << c.script;
        EXPECT_EQ(m.GetFrictionCombine(), c.readBack) << c.script;
        EXPECT_EQ(m.GetStoredBounceCombine(), c.stored) << c.script;
        // The kit gets the stored number, not the script's: after setting 1 it holds 2.
        EXPECT_EQ(int(m.GetKitMaterial()->getFrictionCombineMode()), c.stored) << c.script;
    }
}

TEST_F(PhysicMaterialTest, OutOfRangeValuesAreLoggedAndCorrected)
{
    PhysicMaterial& m = Material("M");
    // Pairs a setter with its getter as member pointers, so one loop covers three properties.
    struct Case
    {
        void (PhysicMaterial::*set)(float);
        float (PhysicMaterial::*get)() const;
        float value;
        float stored;
        const char* message;  // null when nothing is logged
    };
    // Bounciness is held between 0 and 1: 1.5 becomes 1 and -0.2 becomes 0. Friction is raised to
    // 0 when negative, but 2 is accepted, so it is not capped at 1. The messages quote the value
    // as passed in, before correction. The order matters: the last bounciness and static friction
    // set are what the kit checks after the loop expect.
    const Case cases[] = {
        {&PhysicMaterial::SetBounciness, &PhysicMaterial::GetBounciness, 1.5f, 1.0f, "Physics material M cannot have bounciness = 1.500000"},
        {&PhysicMaterial::SetBounciness, &PhysicMaterial::GetBounciness, -0.2f, 0.0f, "Physics material M cannot have bounciness = -0.200000"},
        {&PhysicMaterial::SetBounciness, &PhysicMaterial::GetBounciness, 0.4f, 0.4f, nullptr},
        {&PhysicMaterial::SetDynamicFriction, &PhysicMaterial::GetDynamicFriction, -1.0f, 0.0f, "Physics material M cannot have dynamicFriction = -1.000000"},
        {&PhysicMaterial::SetStaticFriction, &PhysicMaterial::GetStaticFriction, -1.0f, 0.0f, "Physics material M cannot have staticFriction = -1.000000"},
        {&PhysicMaterial::SetStaticFriction, &PhysicMaterial::GetStaticFriction, 2.0f, 2.0f, nullptr},
    };
    for (const Case& c : cases)
    {
        // A fresh capture for each case, so that the count of one entry covers this setter call
        // alone.
        LogCapture log;
        (m.*c.set)(c.value);
        EXPECT_EQ((m.*c.get)(), c.stored);
        if (c.message)
        {
            ASSERT_EQ(log.Entries().size(), 1u) << c.message;
            EXPECT_EQ(log.Entries()[0].message, c.message);
            EXPECT_EQ(log.Entries()[0].instanceId, 0);
        }
        else
            EXPECT_TRUE(log.Entries().empty()) << log.All();
    }
    // One material went through all the cases, so the kit holds the last values set: static
    // friction 2 and bounciness 0.4.
    EXPECT_EQ(m.GetKitMaterial()->getStaticFriction(), 2.0f);
    EXPECT_EQ(m.GetKitMaterial()->getRestitution(), 0.4f);
}

TEST_F(PhysicMaterialTest, NonFiniteValuesAreStoredButNeverReachTheKit)
{
    PhysicMaterial& m = Material();
    // Puts a known finite value into the kit first; the check below then shows that NaN did not
    // replace it.
    m.SetDynamicFriction(0.3f);
    LogCapture log;
    m.SetDynamicFriction(NAN);
    m.SetBounciness(NAN);
    // NaN compares unequal even to itself, so an equality check could not confirm it.
    EXPECT_TRUE(std::isnan(m.GetDynamicFriction()));
    EXPECT_EQ(m.GetKitMaterial()->getDynamicFriction(), 0.3f);
    // No finite bounciness was set before, so the kit still has the 0 it started with.
    EXPECT_EQ(m.GetKitMaterial()->getRestitution(), 0.0f);
}

TEST_F(PhysicMaterialTest, InstancesAreNamedAfterTheirSourceAndBelongToTheirOwner)
{
    GameObject& owner = Make("Owner", Vector3f(), {SphereCollider::GetTypeStatic()});
    Collider& collider = *Get<SphereCollider>(owner);
    PhysicMaterial& ice = Material("Ice");
    ice.SetDynamicFriction(0.05f);
    ice.SetBounceCombine(3);

    PhysicMaterial* copy = PhysicMaterial::CreateInstance(&ice, &collider);
    ASSERT_NE(copy, nullptr);
    // Listed only after the null check, because the tear-down destroys every entry.
    materials.push_back(copy);
    EXPECT_STREQ(copy->GetName(), "Ice (Instance)");
    EXPECT_EQ(copy->GetDynamicFriction(), 0.05f);
    EXPECT_EQ(copy->GetBounceCombine(), 3);
    EXPECT_EQ(copy->GetOwnerInstanceID(), collider.GetInstanceID());
    EXPECT_NE(copy->GetKitMaterial(), ice.GetKitMaterial());
    // A material that already belongs to this collider is returned as it is. No new object is
    // made, so nothing is added to the list.
    EXPECT_EQ(PhysicMaterial::CreateInstance(copy, &collider), copy);

    // Without a source the instance starts from the defaults, friction 0.6 among them, and takes
    // "Default" as its base name.
    PhysicMaterial* fresh = PhysicMaterial::CreateInstance(nullptr, &collider);
    ASSERT_NE(fresh, nullptr);
    materials.push_back(fresh);
    EXPECT_STREQ(fresh->GetName(), "Default (Instance)");
    EXPECT_EQ(fresh->GetDynamicFriction(), 0.6f);
}

TEST_F(PhysicMaterialTest, OnlyBouncinessAndCombineChangesRefreshTheDefaultMaterial)
{
    PhysicMaterial& m = Material();
    // The manager's stored reference points at the material; its awake resolves it.
    StoredDefaultMaterial* source = NewObject<StoredDefaultMaterial>();
    source->m_DefaultMaterial = PPtr<PhysicMaterial>(&m);
    storedlayout::StoredObject stored;
    storedlayout::Store(*source, stored);
    // The stored form holds its own data by now, so the source object can go before the read.
    DestroySingleObject(source);
    ASSERT_TRUE(storedlayout::SafeRead(stored, *manager));
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_EQ(manager->GetCachedDefaultMaterial(), &m);
    // Taken before any change, so the checks below look at the same kit object throughout and show
    // it being updated in place.
    pk::Material& first = *GetDefaultPhysXMaterial();
    m.SetDynamicFriction(0.1f);
    EXPECT_EQ(m.GetKitMaterial()->getDynamicFriction(), 0.1f);
    // The friction setter reached the material's own kit material, while the shared default still
    // has the old 0.6.
    EXPECT_EQ(first.getDynamicFriction(), 0.6f);
    m.SetBounciness(0.5f);
    EXPECT_EQ(first.getRestitution(), 0.5f);
    // The bounciness change copied the other values too, so the friction of 0.1 set earlier
    // arrives only now.
    EXPECT_EQ(first.getDynamicFriction(), 0.1f);
}

// Stored data with the old field name.
class StoredPhysicMaterialOld : public NamedObject
{
    DECLARE_OBJECT_CLASS(StoredPhysicMaterialOld, NamedObject)
public:
    StoredPhysicMaterialOld(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    // These values differ from a reset material's (friction 0.6, bounciness 0), so finding them
    // after the read proves that they came from the stored data.
    float dynamicFriction = 0.2f;
    float staticFriction = 0.3f;
    float bouncyness = 0.7f;
    int32_t frictionCombine = 1;
    int32_t bounceCombine = 3;
};

// Base data goes first, then the fields under their old names, "bouncyness" included.
template<class TransferFunction>
void StoredPhysicMaterialOld::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    TRANSFER(dynamicFriction);
    TRANSFER(staticFriction);
    TRANSFER(bouncyness);
    TRANSFER(frictionCombine);
    TRANSFER(bounceCombine);
}
IMPLEMENT_OBJECT_CLASS(StoredPhysicMaterialOld, {.persistentTypeID = kFirstTestPersistentTypeID + 3530})
IMPLEMENT_TRANSFERS(StoredPhysicMaterialOld)

TEST_F(PhysicMaterialTest, OldDataWithBouncynessFillsTheBounciness)
{
    StoredPhysicMaterialOld* old = NewObject<StoredPhysicMaterialOld>();
    PhysicMaterial& m = Material();
    storedlayout::StoredObject stored;
    storedlayout::Store(*old, stored);
    ASSERT_TRUE(storedlayout::SafeRead(stored, m));
    EXPECT_EQ(m.GetBounciness(), 0.7f);
    EXPECT_EQ(m.GetDynamicFriction(), 0.2f);
    // Stored 1 is minimum: the scripts read it as 2.
    EXPECT_EQ(m.GetFrictionCombine(), 2);
    DestroySingleObject(old);
}
} // namespace physicstests

namespace physicstests
{
// Adds what the simulated tests share: a floor, and a way to put a material on an object's
// collider.
class PhysicMaterialWorld : public PhysicMaterialTest
{
protected:
    // Looks the collider up by its base class, so spheres and boxes both work; the object must
    // have one. The pointer comparison shows that the shape uses the material's own kit material,
    // not a copy.
    void Use(GameObject& go, PhysicMaterial& material)
    {
        Collider* collider = static_cast<Collider*>(go.QueryComponent<Collider>());
        collider->SetMaterial(material.GetInstanceID());
        ASSERT_EQ(collider->GetShape()->getMaterial(), material.GetKitMaterial());
    }
    // A floor whose top is at y = 0.
    GameObject& Floor(const Quaternionf& rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), const Vector3f& position = Vector3f(0.0f, -0.5f, 0.0f))
    {
        GameObject& floor = Make("Floor", position, {BoxCollider::GetTypeStatic()});
        // The box is 1 thick, so with its centre at -0.5 the top lies at -0.5 + 0.5 = 0.
        Get<BoxCollider>(floor)->SetSize(Vector3f(40.0f, 1.0f, 40.0f));
        TransformOf(floor).SetRotation(rotation);
        return floor;
    }
};

TEST_F(PhysicMaterialWorld, ABallReboundsByItsBounciness)
{
    struct Case
    {
        float bounciness;
        float low, high;  // the band of the first rebound's top, bottom of the ball above the floor
    };
    // The ball's centre starts at 2.5 with radius 0.5, so its bottom falls 2 units. Full
    // bounciness should bring it back near 2, none should leave it near 0.
    const Case cases[] = {{1.0f, 1.6f, 2.2f}, {0.0f, -0.01f, 0.1f}};
    float x = 0.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bounciness);
        GameObject& floor = Floor(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Vector3f(x, -0.5f, 0.0f));
        PhysicMaterial& material = Material();
        material.SetBounciness(c.bounciness);
        material.SetBounceCombine(3);
        GameObject& ball = Make("Ball", Vector3f(x, 2.5f, 0.0f), {Rigidbody::GetTypeStatic(), SphereCollider::GetTypeStatic()});
        Use(ball, material);
        Rigidbody& body = *Get<Rigidbody>(ball);
        bool bounced = false;
        // Starts below both bands, so a ball that never bounces fails the lower limit as well.
        float top = -1.0f;
        for (int i = 0; i < 150; ++i)
        {
            Step();
            const float v = body.GetVelocity().y;
            const float bottom = body.GetPosition().y - 0.5f;
            // The height condition keeps the start out: a ball that has not begun to fall also has
            // a velocity of at least 0.
            if (!bounced && bottom < 0.3f && v >= 0.0f)
                bounced = true;
            if (bounced)
            {
                top = std::max(top, bottom);
                // Moving down again means that the first rebound has passed its top.
                if (v < 0.0f)
                    break;
            }
        }
        EXPECT_TRUE(bounced);
        EXPECT_GT(top, c.low);
        EXPECT_LT(top, c.high);
        (void)floor;
        // Earlier floors and balls stay in the world; 50 clears the floor's width of 40.
        x += 50.0f;
    }
}

TEST_F(PhysicMaterialWorld, FrictionHoldsABoxOnASlopeOrLetsItSlide)
{
    struct Case
    {
        float friction;
        int combine;
        float minMove, maxMove;
    };
    // A 30 degree slope holds when friction is at least tan 30, about 0.577. Floor and box share
    // one material, so combining equal values gives 1, which holds, or 0, which slides.
    const Case cases[] = {{1.0f, 0, 0.0f, 0.01f}, {0.0f, 2, 1.0f, 100.0f}};
    // A quaternion takes half the angle: 15 degrees here for a turn of 30.
    const float half = 15.0f * 3.14159265f / 180.0f;
    const Quaternionf slope(0.0f, 0.0f, std::sin(half), std::cos(half));
    // The slope's up direction: (0, 1, 0) turned 30 degrees about Z.
    const Vector3f up(-std::sin(2.0f * half), std::cos(2.0f * half), 0.0f);
    float z = 0.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.friction);
        PhysicMaterial& material = Material();
        material.SetDynamicFriction(c.friction);
        material.SetStaticFriction(c.friction);
        material.SetFrictionCombine(c.combine);
        GameObject& floor = Floor(slope, Vector3f(0.0f, 0.0f, z));
        Use(floor, material);
        // Half the floor's thickness plus half the box's is 0.5 + 0.5 = 1, so the box starts just
        // touching the slope.
        GameObject& box = Make("Box", Vector3f(0.0f, 0.0f, z) + up * 1.0f, {Rigidbody::GetTypeStatic(), BoxCollider::GetTypeStatic()});
        TransformOf(box).SetRotation(slope);
        Use(box, material);
        Rigidbody& body = *Get<Rigidbody>(box);
        // Lets the contact settle first, so that this movement is not counted as sliding.
        Step(5);
        const Vector3f start = body.GetPosition();
        Step(50);
        const float moved = Magnitude(body.GetPosition() - start);
        EXPECT_GE(moved, c.minMove);
        EXPECT_LE(moved, c.maxMove);
        // The slide runs in the x-y plane, so spacing the slopes along z keeps the cases apart.
        z += 50.0f;
    }
}
} // namespace physicstests
