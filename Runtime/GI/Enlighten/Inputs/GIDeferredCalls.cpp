/*
 * Wraps changes to one system or probe set as commands for the kit's update manager, which looks
 * the target up by GUID when the command runs. The two environment setters match the operation
 * signature, so they can be queued with the low and high GUID words as the two arguments.
 */
#include "Runtime/GI/Enlighten/Inputs/GIDeferredCalls.h"

namespace
{
Geo::GeoGuid EnvironmentGuid(const uint64_t* words)
{
    Geo::GeoGuid guid;
    guid.a = words[0];
    guid.b = words[1];
    return guid;
}
}

void SetSystemEnvironment(Enlighten::CpuSystem& system, const uint64_t* environmentWords)
{
    const Geo::GeoGuid environment = EnvironmentGuid(environmentWords);
    if (system.GetEnvironment() != environment)
        system.SetEnvironment(environment);
}

void SetProbeSetEnvironment(Enlighten::ProbeSet& probeSet, const uint64_t* environmentWords)
{
    probeSet.SetEnvironment(EnvironmentGuid(environmentWords));
}

void EnqueueSystemCall(Enlighten::MultithreadCpuUpdateManager& worker, const Geo::GeoGuid& system, GISystemCall2::Operation operation, uint64_t a,
                       uint64_t b)
{
    // The local array may go out of scope on return, because the GITargetCall constructor copies
    // its words.
    const uint64_t arguments[2] = {a, b};
    worker.EnqueueCommand<GISystemCall2>(&worker, system, operation, arguments);
}

void EnqueueSystemCall(Enlighten::MultithreadCpuUpdateManager& worker, const Geo::GeoGuid& system, GISystemCall6::Operation operation,
                       const uint64_t (&arguments)[6])
{
    // Both operation types are the same function pointer type, so only the argument shape picks
    // the overload.
    worker.EnqueueCommand<GISystemCall6>(&worker, system, operation, arguments);
}

void EnqueueProbeSetCall(Enlighten::MultithreadCpuUpdateManager& worker, const Geo::GeoGuid& probeSet, GIProbeSetCall::Operation operation,
                         uint64_t a, uint64_t b)
{
    const uint64_t arguments[2] = {a, b};
    worker.EnqueueCommand<GIProbeSetCall>(&worker, probeSet, operation, arguments);
}
