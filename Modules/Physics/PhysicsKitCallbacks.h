#pragma once
// The three objects the engine hands to the physics kit: the allocator (engine memory under the
// physics label), the error reporter (the central log) and the CPU dispatcher (the job system).
#include "External/PhysicsKit/Foundation.h"
#include "External/PhysicsKit/Tasks.h"

class PhysicsAllocator : public pk::AllocatorCallback
{
public:
    void* allocate(size_t size, const char* typeName, const char* file, int line) override;
    void deallocate(void* ptr) override;
};

// Debug and performance warnings are dropped. Everything else is logged as an error prefixed
// "[Physics.PhysX] " (cut at 10240 characters); debug info is also logged once as a plain entry.
class PhysicsErrorReporter : public pk::ErrorCallback
{
public:
    void reportError(pk::ErrorCode code, const char* message, const char* file, int line) override;
};

// Each task becomes one job; the job runs the task, then releases it.
class PhysicsCpuDispatcher : public pk::CpuDispatcher
{
public:
    void submitTask(pk::BaseTask& task) override;
    uint32_t getWorkerCount() const override;
};

PhysicsAllocator& GetPhysicsAllocator();
PhysicsErrorReporter& GetPhysicsErrorReporter();
PhysicsCpuDispatcher* GetPhysXCpuDispatcher();
