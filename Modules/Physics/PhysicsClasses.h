#pragma once
// The module's component and asset classes as the class registry knows them: names, persistent
// ids, bases and namespaces. Their state and behaviour grow here as each lands.
#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/CharacterJoint.h"
#include "Modules/Physics/Collider.h"
#include "Modules/Physics/ConfigurableJoint.h"
#include "Modules/Physics/FixedJoint.h"
#include "Modules/Physics/HingeJoint.h"
#include "Modules/Physics/Joint.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/SpringJoint.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/NamedObject.h"

