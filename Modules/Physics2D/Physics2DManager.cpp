#include "Modules/Physics2D/Physics2DManager.h"

#include <cmath>
#include "External/Physics2DKit/World.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Player/Settings/TimeManager.h"

using namespace Physics2DKit;

Physics2DManager* GetPhysics2DManager() { return static_cast<Physics2DManager*>(GetPhysics2DInterface()); }

Physics2DManager::Physics2DManager(MemLabelIdentifier label) : m_Label(label) {}

Physics2DManager::~Physics2DManager() { DestroyWorld(); }

void Physics2DManager::CreateWorld(const Vector2f& gravity)
{
    if (m_World)
        return;
    m_World = TOVAN_NEW(b2World, m_Label)(b2Vec2(gravity.x, gravity.y));
    m_World->SetContactListener(this);
    m_ContactFilter = TOVAN_NEW(b2ContactFilter, m_Label)();
    m_World->SetContactFilter(m_ContactFilter);
    b2BodyDef ground;
    ground.type = b2_staticBody;
    ground.allowSleep = true;
    ground.awake = false;
    ground.active = true;
    m_GroundBody = m_World->CreateBody(&ground);
}

void Physics2DManager::DestroyWorld()
{
    if (!m_World)
        return;
    m_World->SetContactFilter(nullptr);
    TOVAN_DELETE(m_ContactFilter, m_Label);
    if (m_GroundBody)
        m_World->DestroyBody(m_GroundBody);
    TOVAN_DELETE(m_World, m_Label);
    m_ContactFilter = nullptr;
    m_GroundBody = nullptr;
    m_World = nullptr;
}

bool Physics2DManager::IsWorldEmpty() const
{
    if (!m_World)
        return true;
    return m_World->GetBodyCount() == 1 && m_World->GetJointCount() == 0 && m_GroundBody && m_GroundBody->GetFixtureList() == nullptr &&
           m_GroundBody->GetJointList() == nullptr;
}

void Physics2DManager::RecreateWorldIfEmpty()
{
    if (m_World && !IsWorldEmpty())
        return;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    const Vector2f gravity = settings ? settings->GetGravity() : Vector2f(0.0f, -9.81f);
    DestroyWorld();
    CreateWorld(gravity);
}

void Physics2DManager::FixedUpdate()
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    TimeManager* time = GetTimeManagerPtr();
    if (settings && time && settings->GetAutoSimulation())
        Simulate(time->GetFixedDeltaTime());
}

bool Physics2DManager::Simulate(float step)
{
    if (IsWorldEmpty())
        return true;
    // A NaN or infinite step would poison every island as surely as a negative one.
    if (step < 0.0f || !std::isfinite(step))
    {
        WarningString("Physics2D.Simulate(...) was called with a negative time.  This is not supported therefore the simulation was not run.");
        return false;
    }
    if (m_InSimulation)
    {
        WarningString("Physics2D.Simulate(...) was called from a physics callback.  This is not supported as it can cause many side effects therefore the simulation was not run.");
        return false;
    }
    m_InSimulation = true;
    SyncTransforms();
    if (TimeManager* time = GetTimeManagerPtr())
        m_LastSimulationTime = time->GetFixedTime();
    m_LastSimulationStep = step;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    const int32_t velocityIterations = settings ? settings->GetVelocityIterations() : 8;
    const int32_t positionIterations = settings ? settings->GetPositionIterations() : 3;
    m_World->Step(step, velocityIterations, positionIterations);
    m_InterpolationListDirty = false;
    m_InSimulation = false;
    return true;
}

void Physics2DManager::SyncTransforms() {}

void Physics2DManager::InterpolatePoses() {}

void Physics2DManager::GetRigidbodyVelocity(Object&, float velocity[2]) { velocity[0] = velocity[1] = 0.0f; }

bool Physics2DManager::IsKinematic(Object&) { return false; }

void Physics2DManager::AutoSyncTransforms()
{
    if (GetAutoSyncTransforms())
        SyncTransforms();
}

void Physics2DManager::SetAutoSyncTransforms(bool value)
{
    if (Physics2DSettings* settings = GetPhysics2DSettings())
        settings->SetAutoSyncTransforms(value);
}

bool Physics2DManager::GetAutoSyncTransforms()
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return settings && settings->GetAutoSyncTransforms();
}
