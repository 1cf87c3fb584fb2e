#pragma once
// The module's component and asset classes as the class registry knows them: names, persistent
// ids, bases and namespaces. Their state and behaviour grow here as each lands.
#include "Modules/Physics/CharacterJoint.h"
#include "Modules/Physics/Collider.h"
#include "Modules/Physics/ConfigurableJoint.h"
#include "Modules/Physics/FixedJoint.h"
#include "Modules/Physics/HingeJoint.h"
#include "Modules/Physics/Joint.h"
#include "Modules/Physics/SpringJoint.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/NamedObject.h"

#define TOVAN_PHYSICS_CLASS(Class, Base)                                                 \
    class Class : public Base                                                            \
    {                                                                                    \
        DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(Class, Base)                               \
    public:                                                                              \
        Class(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {} \
    };


// Colliders whose geometry comes with their own kind of data: until then they build no shape.
#define TOVAN_PHYSICS_COLLIDER_WITHOUT_GEOMETRY(Class)                                      \
    class Class : public Collider                                                            \
    {                                                                                        \
        DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(Class, Collider)                               \
    public:                                                                                  \
        Class(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}     \
        void Create(Rigidbody*) override {}                                                  \
    };
TOVAN_PHYSICS_COLLIDER_WITHOUT_GEOMETRY(CharacterController)
#undef TOVAN_PHYSICS_COLLIDER_WITHOUT_GEOMETRY

#undef TOVAN_PHYSICS_CLASS
