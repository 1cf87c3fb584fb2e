#include "Runtime/Objects/Tests/ComponentRuleTestClasses.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Testing/ChildProcess.h"
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace ruletest
{
RTTI RuleBehaviour::ms_Type = {};
#define RULE_TEST_TYPE(Class) RTTI Class::ms_Type = {};
RULE_TEST_TYPE(Rigidbody2D)
RULE_TEST_TYPE(Collider2D)
RULE_TEST_TYPE(BoxCollider2D)
RULE_TEST_TYPE(Joint2D)
RULE_TEST_TYPE(AnchoredJoint2D)
RULE_TEST_TYPE(HingeJoint2D)
RULE_TEST_TYPE(Rigidbody)
RULE_TEST_TYPE(Collider)
RULE_TEST_TYPE(BoxCollider)
RULE_TEST_TYPE(MeshCollider)
RULE_TEST_TYPE(CapsuleCollider)
RULE_TEST_TYPE(Renderer)
RULE_TEST_TYPE(MeshRenderer)
RULE_TEST_TYPE(MeshFilter)
RULE_TEST_TYPE(Effector2D)
RULE_TEST_TYPE(PointEffector2D)
RULE_TEST_TYPE(AreaEffector2D)
RULE_TEST_TYPE(Camera)
RULE_TEST_TYPE(Canvas)
#undef RULE_TEST_TYPE

namespace
{
// Its presence marks the child process; the value is not looked at. If it were not passed on, the
// child would start yet another child.
const char* const kProcessVariable = "TOVAN_COMPONENT_RULE_CLASSES";

// The offset becomes part of the class's persistent id, so no two classes may share one.
template<class T>
void Register(int32_t offset, bool isAbstract = false)
{
    TypeManager::Get()->RegisterType(MakeTypeRegistrationDescriptor<T>(
        ClassRegistration{.persistentTypeID = kFirstTestPersistentTypeID + 3000 + offset, .isAbstract = isAbstract}));
}

// Base classes stand before the classes derived from them; keep that order when adding one.
void RegisterRuleClasses()
{
    Register<RuleBehaviour>(0, true);
    Register<Rigidbody2D>(1);
    Register<Collider2D>(2, true);
    Register<BoxCollider2D>(3);
    Register<Joint2D>(4, true);
    Register<AnchoredJoint2D>(5, true);
    Register<HingeJoint2D>(6);
    Register<Rigidbody>(7);
    Register<Collider>(8, true);
    Register<BoxCollider>(9);
    Register<MeshCollider>(10);
    Register<Renderer>(11, true);
    Register<MeshRenderer>(12);
    Register<MeshFilter>(13);
    Register<Effector2D>(14, true);
    Register<PointEffector2D>(15);
    Register<AreaEffector2D>(16);
    Register<Camera>(17);
    Register<Canvas>(18);
    Register<CapsuleCollider>(19);
}
}

bool ComponentRulesProcess()
{
    if (std::getenv(kProcessVariable) != nullptr)
    {
        testclasses::EnsureObjectModel(&RegisterRuleClasses);
        return true;
    }
    // There is a current test only while one is running, so this function must be called from a
    // test body.
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    // On Linux this path leads to the running executable itself.
    ChildResult result = RunProgram("/proc/self/exe", {filter}, {std::string(kProcessVariable) + "=1"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return false;
}
}
