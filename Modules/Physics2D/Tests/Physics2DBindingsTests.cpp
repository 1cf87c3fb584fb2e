// The module's script-facing registrations: every internal call once, grouped by class in the
// order scripts know them, and every class of the module known by id.
#include <cstring>
#include <set>
#include <string>
#include <gtest/gtest.h>
#include "Modules/Physics2D/Tests/Physics2DTestFixture.h"
#include "Modules/Physics2D/Scripting/Physics2DBindings.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/TypeManager.h"

namespace
{
// A run of count neighbouring entries in the registration table that belong to one class.
struct ClassCalls
{
    const char* className;
    int count;
};

// The class of "TovanEngine.<Class>::<method>".
std::string ClassOf(const char* name)
{
    const std::string full(name);
    const size_t start = std::strlen("TovanEngine.");
    // In the name of Physics2D's Simulate, the prefix takes 12 characters and "::" stands at 21,
    // so the 9 characters between them are the class. A name has to carry the prefix for this to
    // work.
    return full.substr(start, full.find("::") - start);
}

TEST(Physics2DBindings, EveryCallIsRegisteredOnceGroupedByClassInOrder)
{
    const ClassCalls expected[] = {
        {"Physics2D", 112},        {"Rigidbody2D", 71},        {"Collider2D", 27},         {"CircleCollider2D", 2},    {"BoxCollider2D", 6},
        {"EdgeCollider2D", 7},     {"CapsuleCollider2D", 4},   {"CompositeCollider2D", 13}, {"PolygonCollider2D", 10}, {"Collision2D", 1},
        {"Joint2D", 11},           {"AnchoredJoint2D", 6},     {"SpringJoint2D", 8},       {"DistanceJoint2D", 6},     {"FrictionJoint2D", 4},
        {"HingeJoint2D", 13},      {"RelativeJoint2D", 13},    {"SliderJoint2D", 17},      {"TargetJoint2D", 12},      {"FixedJoint2D", 5},
        {"WheelJoint2D", 11},      {"PhysicsMaterial2D", 5},   {"ConstantForce2D", 6},     {"Effector2D", 7},          {"AreaEffector2D", 14},
        {"BuoyancyEffector2D", 14}, {"PointEffector2D", 16},   {"PlatformEffector2D", 14}, {"SurfaceEffector2D", 12},
    };
    const InternalCallEntry* calls = GetPhysics2DInternalCalls();
    std::set<std::string> names;
    int index = 0;
    // index runs on from group to group without a reset, so one call too many or too few in a
    // class makes the class check fail from there on.
    for (const ClassCalls& group : expected)
        for (int i = 0; i < group.count; ++i, ++index)
        {
            // This has to stop the test: a null name marks the end of the table, and ClassOf would
            // build a string from it.
            ASSERT_NE(calls[index].name, nullptr) << group.className << " ends early";
            EXPECT_EQ(ClassOf(calls[index].name), group.className) << calls[index].name;
            EXPECT_NE(calls[index].function, nullptr) << calls[index].name;
            // insert reports false for a name already in the set, which spans the groups, so a
            // repeat under another class would be caught too.
            EXPECT_TRUE(names.insert(calls[index].name).second) << "twice: " << calls[index].name;
        }
    // The sum of the counts above; a call added to a class changes both its group and this total.
    EXPECT_EQ(index, 447);
    // The table carries no length, so the entry after the last call must be the one with the null
    // name.
    EXPECT_EQ(calls[index].name, nullptr) << "more calls than the classes list";
    EXPECT_NE(FindInternalCallInBlock(calls, "TovanEngine.Physics2D::Simulate"), nullptr);
    EXPECT_NE(FindInternalCallInBlock(calls, "TovanEngine.Physics2D::INTERNAL_CALL_Internal_Raycast"), nullptr);
    EXPECT_NE(FindInternalCallInBlock(calls, "TovanEngine.Collision2D::CreateCollisionContacts"), nullptr);
}

using Physics2DBindingClasses = physics2dtests::Physics2DTest;

TEST_F(Physics2DBindingClasses, EveryClassIsKnownByIdAndOnlyTheAbstractOnesCannotBeMade)
{
    const int32_t ids[] = {19, 50, 53, 58, 60, 61, 62, 66, 68, 70, 229, 230, 231, 232, 233, 234, 235, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255, 256, 257};
    // A subset of the IDs above. A class that becomes abstract or stops being so has to be moved
    // in or out of this set.
    const std::set<int32_t> abstractIds = {53, 229, 230, 246, 248};
    for (int32_t id : ids)
    {
        const RTTI* type = FindTypeByPersistentID(id);
        ASSERT_NE(type, nullptr) << id;
        const bool isAbstract = abstractIds.count(id) != 0;
        EXPECT_EQ(type->isAbstract, isAbstract) << type->className;
        if (isAbstract)
        {
            // Just the abstract types are produced, and they give null, so there is no object to
            // destroy.
            EXPECT_EQ(Object::Produce(type, type, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault), nullptr) << type->className;
        }
    }
}
} // namespace
