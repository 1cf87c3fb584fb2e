#pragma once
// A foundation, physics object and scene on plain malloc, with the errors the kit reports kept
// for the test to read.
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/Foundation.h"
#include "External/PhysicsKit/Material.h"
#include "External/PhysicsKit/Physics.h"
#include "External/PhysicsKit/Scene.h"

namespace kittest
{
class MallocAllocator : public pk::AllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char*, int) override;
    void deallocate(void* ptr) override;
    size_t live = 0;
    // Requests of this many bytes or more find no room.
    size_t refuseFrom = SIZE_MAX;
};

class RecordingErrors : public pk::ErrorCallback
{
public:
    void reportError(pk::ErrorCode code, const char* message, const char*, int) override
    {
        codes.push_back(code);
        messages.push_back(message);
    }
    std::vector<int> codes;
    std::vector<std::string> messages;
};

class KitTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Default scene: gravity (0, -9.81, 0), no dispatcher (the step runs inside simulate).
    pk::Scene* MakeScene(pk::SimulationFilterShader shader = nullptr);
    pk::RigidDynamic* AddDynamic(const pk::Geometry& geometry, const pk::Vec3& position, uint32_t shapeFlags = pk::kSimulationShape);
    pk::RigidStatic* AddStatic(const pk::Geometry& geometry, const pk::Vec3& position, uint32_t shapeFlags = pk::kSimulationShape);
    void Step(float dt = 0.02f, int count = 1);

    MallocAllocator allocator;
    RecordingErrors errors;
    pk::Foundation* foundation = nullptr;
    pk::Physics* physics = nullptr;
    pk::Scene* scene = nullptr;
    pk::Material* material = nullptr;
    std::vector<pk::RigidActor*> actors;
};
} // namespace kittest
