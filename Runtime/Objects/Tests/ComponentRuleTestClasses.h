#pragma once
// Stand-ins with the names and inheritance of the engine component classes that the component
// relation tables name (physics, renderers, effectors, camera, canvas). The tables find classes
// by name, so these carry the real names; they are registered only in a process of their own
// (ComponentRulesProcess), never in the shared test process.
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/Transform.h"

namespace ruletest
{
#define RULE_TEST_COMPONENT(Class, Base)                         \
    class Class : public Base                                    \
    {                                                            \
        DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(Class, Base)       \
    public:                                                      \
        using Super::Super;                                      \
    };

class RuleBehaviour : public Behaviour
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(RuleBehaviour, Behaviour)
public:
    using Super::Super;

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

RULE_TEST_COMPONENT(Rigidbody2D, Component)
RULE_TEST_COMPONENT(Collider2D, RuleBehaviour)
RULE_TEST_COMPONENT(BoxCollider2D, Collider2D)
RULE_TEST_COMPONENT(Joint2D, RuleBehaviour)
RULE_TEST_COMPONENT(AnchoredJoint2D, Joint2D)
RULE_TEST_COMPONENT(HingeJoint2D, AnchoredJoint2D)
RULE_TEST_COMPONENT(Rigidbody, Component)
RULE_TEST_COMPONENT(Collider, Component)
RULE_TEST_COMPONENT(BoxCollider, Collider)
RULE_TEST_COMPONENT(MeshCollider, Collider)
RULE_TEST_COMPONENT(CapsuleCollider, Collider)
RULE_TEST_COMPONENT(Renderer, Component)
RULE_TEST_COMPONENT(MeshRenderer, Renderer)
RULE_TEST_COMPONENT(MeshFilter, Component)
RULE_TEST_COMPONENT(Effector2D, RuleBehaviour)
RULE_TEST_COMPONENT(PointEffector2D, Effector2D)
RULE_TEST_COMPONENT(AreaEffector2D, Effector2D)
RULE_TEST_COMPONENT(Camera, RuleBehaviour)
RULE_TEST_COMPONENT(Canvas, RuleBehaviour)
#undef RULE_TEST_COMPONENT

// True in the process where the classes above are registered (the object model is set up
// there). Elsewhere it runs the current test again in such a process, reports its result as a
// failure of the current test when it failed, and answers false: the test body then returns.
bool ComponentRulesProcess();
}
