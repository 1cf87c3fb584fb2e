/*
 * Keeps a surface asset and its kit material in step. Loading and the setters write the stored
 * fields, AwakeFromLoad creates the kit material once the SDK exists, and ApplyTo passes the
 * values on, holding back numbers the kit would refuse. The material the manager caches as default
 * is also written into the kit's own default material. A list of live objects, joined in the
 * constructor and left in MainThreadCleanup, lets ReleaseAllPhysicMaterials drop the kit materials
 * before the kit goes.
 */
#include "Modules/Physics/PhysicMaterial.h"

#include <cmath>
#include <vector>
#include "External/PhysicsKit/Material.h"
#include "External/PhysicsKit/Physics.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsSetup.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Transfer/NameConversionRegistry.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(PhysicMaterial, {.persistentTypeID = 134, .callbacks = {.initialize = PhysicMaterial::InitializeClass}})

namespace
{
const char* const kTooManyMaterials = "Could not create Material. Maybe you have too many materials in your scene. Only 65535 are allowed.";

// Every live material, so that their kit materials are let go before the kit is.
std::vector<PhysicMaterial*>& LiveMaterials()
{
    static std::vector<PhysicMaterial*> materials;
    return materials;
}

float ClampBounciness(float value) { return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value; }

// What the kit may be given: it refuses values that are not finite, which would otherwise turn
// every body touching the surface NaN.
bool KitAccepts(float value) { return std::isfinite(value) && value >= 0.0f; }

// Loaded data can hold any integer, so the range is checked before the cast: 2 becomes multiply, 7
// falls back to average.
pk::CombineMode KitCombine(int32_t stored) { return stored >= 0 && stored <= 3 ? pk::CombineMode(stored) : pk::kCombineAverage; }
} // namespace

int ConvertCombineMode(int value)
{
    // Swapping 1 and 2 is its own inverse, so one table serves both directions: script 2 (minimum)
    // gives kTable[1] = 1, and stored 1 gives kTable[0] = 2. Zero and out-of-range values give 0,
    // average.
    static const int kTable[3] = {2, 1, 3};
    return value >= 1 && value <= 3 ? kTable[value - 1] : 0;
}

PhysicMaterial::PhysicMaterial(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    // The list holds bare pointers, so MainThreadCleanup must take this one out again before the
    // object is freed.
    LiveMaterials().push_back(this);
}

void PhysicMaterial::InitializeClass()
{
    // Lets data stored under the name "bouncyness" load into the field bounciness.
    RegisterAllowNameConversion("PhysicMaterial", "bouncyness", "bounciness");
}

template<class TransferFunction>
void PhysicMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    TRANSFER(dynamicFriction);
    TRANSFER(staticFriction);
    TRANSFER(bounciness);
    TRANSFER(frictionCombine);
    TRANSFER(bounceCombine);
}
IMPLEMENT_TRANSFERS(PhysicMaterial)

void PhysicMaterial::Reset()
{
    Super::Reset();
    // Only the fields change here; a kit material that already exists keeps its values until the
    // next ApplyTo.
    frictionCombine = kCombineAverage;
    bounceCombine = kCombineAverage;
    dynamicFriction = 0.6f;
    staticFriction = 0.6f;
    bounciness = 0.0f;
}

void PhysicMaterial::MainThreadCleanup()
{
    ReleaseMaterial();
    std::vector<PhysicMaterial*>& live = LiveMaterials();
    for (size_t i = 0; i < live.size(); ++i)
        if (live[i] == this)
        {
            // The last entry fills the gap, so removing A from A, B, C leaves C, B. The order
            // carries no meaning, and the constructor adds each object once, so the search can
            // stop.
            live[i] = live.back();
            live.pop_back();
            break;
        }
    Super::MainThreadCleanup();
}

void PhysicMaterial::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    pk::Physics* sdk = GetPhysicsSDK();
    // A repeated awake keeps the existing kit material, so shapes that share it stay connected and
    // only its values are refreshed.
    if (!m_KitMaterial && sdk)
    {
        // Values the kit refuses are left to ApplyTo's checks: the material starts from the
        // built-in ones.
        const float s = KitAccepts(staticFriction) ? staticFriction : 0.6f;
        const float d = KitAccepts(dynamicFriction) ? dynamicFriction : 0.6f;
        // The finite test has to come first: NaN fails both comparisons in ClampBounciness and
        // would pass through unchanged.
        const float b = std::isfinite(bounciness) ? ClampBounciness(bounciness) : 0.0f;
        m_KitMaterial = sdk->createMaterial(s, d, b);
        // After a failed creation the pointer stays null, ApplyTo() below does nothing, and a
        // later awake tries again.
        if (!m_KitMaterial)
            ErrorStringObject(kTooManyMaterials, GetInstanceID());
        else
            m_KitMaterial->userData = this;
    }
    // Needed for a new kit material too, since createMaterial takes no combine modes.
    ApplyTo();
    if (IsDefaultMaterial())
        ApplyToDefaultMaterial();
}

void PhysicMaterial::ApplyTo(pk::Material* target) const
{
    pk::Material* material = target ? target : m_KitMaterial;
    if (!material)
        return;
    // A refused value is skipped, so the target keeps the number it had before.
    if (KitAccepts(dynamicFriction))
        material->setDynamicFriction(dynamicFriction);
    if (KitAccepts(staticFriction))
        material->setStaticFriction(staticFriction);
    if (std::isfinite(bounciness))
        material->setRestitution(ClampBounciness(bounciness));
    material->setFrictionCombineMode(KitCombine(frictionCombine));
    material->setRestitutionCombineMode(KitCombine(bounceCombine));
}

void PhysicMaterial::ApplyToDefaultMaterial() const
{
    if (pk::Material* first = GetDefaultPhysXMaterial())
        ApplyTo(first);
}

void PhysicMaterial::ReleaseMaterial()
{
    if (!m_KitMaterial)
        return;
    m_KitMaterial->release();
    // Clearing the pointer makes a second call harmless: a material already let go by
    // ReleaseAllPhysicMaterials is not released again in MainThreadCleanup.
    m_KitMaterial = nullptr;
}

bool PhysicMaterial::IsDefaultMaterial() const
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager && manager->GetCachedDefaultMaterial() == this;
}

void PhysicMaterial::RefreshDefault() const
{
    if (IsDefaultMaterial())
        ApplyToDefaultMaterial();
}

PhysicMaterial* PhysicMaterial::CreateInstance(PhysicMaterial* shared, const Object* owner)
{
    const InstanceID ownerID = owner ? owner->GetInstanceID() : kInstanceIDNone;
    // With owner 42, a shared material without an owner is copied; passing that copy in again with
    // the same owner returns it, so repeated calls make no further copies. A null owner matches a
    // material that has none.
    if (shared && shared->m_OwnerInstanceID == ownerID)
        return shared;
    PhysicMaterial* copy = NewObject<PhysicMaterial>();
    if (!copy)
        return nullptr;
    // Without a shared material these reset values are what the copy keeps.
    copy->Reset();
    if (shared)
    {
        const core::string name = core::string(shared->GetName()) + " (Instance)";
        copy->SetName(name.c_str());
        copy->frictionCombine = shared->frictionCombine;
        copy->bounceCombine = shared->bounceCombine;
        copy->dynamicFriction = shared->dynamicFriction;
        copy->staticFriction = shared->staticFriction;
        copy->bounciness = shared->bounciness;
    }
    else
        copy->SetName("Default (Instance)");
    copy->m_OwnerInstanceID = ownerID;
    // Comes after the fields are filled, so the kit material is created with the copied values.
    copy->AwakeFromLoad(kDefaultAwakeFromLoad);
    return copy;
}

void PhysicMaterial::SetDynamicFriction(float value)
{
    // -0.5 is logged and becomes 0, while NaN fails the comparison, is stored, and is then held
    // back by KitAccepts.
    if (value < 0.0f)
    {
        ErrorStringFormat("Physics material %s cannot have dynamicFriction = %f", GetName(), value);
        value = 0.0f;
    }
    dynamicFriction = value;
    if (m_KitMaterial && KitAccepts(value))
        m_KitMaterial->setDynamicFriction(value);
}

void PhysicMaterial::SetStaticFriction(float value)
{
    if (value < 0.0f)
    {
        ErrorStringFormat("Physics material %s cannot have staticFriction = %f", GetName(), value);
        value = 0.0f;
    }
    staticFriction = value;
    if (m_KitMaterial && KitAccepts(value))
        m_KitMaterial->setStaticFriction(value);
}

void PhysicMaterial::SetBounciness(float value)
{
    // 1.5 and positive infinity are both brought to 1; NaN fails both comparisons and is stored
    // without reaching the kit.
    if (value < 0.0f || value > 1.0f)
    {
        ErrorStringFormat("Physics material %s cannot have bounciness = %f", GetName(), value);
        value = ClampBounciness(value);
    }
    bounciness = value;
    if (m_KitMaterial && std::isfinite(value))
        m_KitMaterial->setRestitution(value);
    RefreshDefault();
}

int PhysicMaterial::GetFrictionCombine() const { return ConvertCombineMode(frictionCombine); }

void PhysicMaterial::SetFrictionCombine(int value)
{
    // Script 1 (multiply) is stored as 2, and the getter turns it back into 1.
    frictionCombine = ConvertCombineMode(value);
    if (m_KitMaterial)
        m_KitMaterial->setFrictionCombineMode(KitCombine(frictionCombine));
    RefreshDefault();
}

int PhysicMaterial::GetBounceCombine() const { return ConvertCombineMode(bounceCombine); }

void PhysicMaterial::SetBounceCombine(int value)
{
    bounceCombine = ConvertCombineMode(value);
    if (m_KitMaterial)
        m_KitMaterial->setRestitutionCombineMode(KitCombine(bounceCombine));
    RefreshDefault();
}

// The objects stay in the list and keep their fields, so the loop walks an unchanging vector and a
// later AwakeFromLoad can build new kit materials from the same values.
void ReleaseAllPhysicMaterials()
{
    for (PhysicMaterial* material : LiveMaterials())
        material->ReleaseMaterial();
}
