#pragma once
// Changes to the kit's systems and probe sets that the kit has no command of its own for: a
// command that, when the kit's command thread runs it, finds its target by GUID and calls an
// operation on it with the stored arguments. The target is looked up at execution, so a call
// queued for a system removed by then does nothing.
#include <cstdint>
#include <cstring>
#include "External/GIKit/EnlightenUpdateManager.h"

// An operation on the worker itself with the address of a parameter record.
template<class Parameters>
class GIWorkerCall final : public Enlighten::Command
{
public:
    typedef void (*Operation)(Enlighten::MultithreadCpuUpdateManager& worker, const Parameters& parameters);
    GIWorkerCall(Enlighten::MultithreadCpuUpdateManager* worker, Operation operation, const Parameters& parameters)
        : m_Worker(worker), m_Operation(operation), m_Parameters(parameters)
    {
    }
    void Execute() override { m_Operation(*m_Worker, m_Parameters); }

private:
    Enlighten::MultithreadCpuUpdateManager* m_Worker;
    Operation m_Operation;
    Parameters m_Parameters;
};

// An operation on one system or probe set with N 64-bit arguments; skipped when the worker does
// not hold the GUID.
template<class Target, int N>
class GITargetCall final : public Enlighten::Command
{
public:
    typedef void (*Operation)(Target& target, const uint64_t* arguments);
    GITargetCall(Enlighten::MultithreadCpuUpdateManager* worker, const Geo::GeoGuid& guid, Operation operation, const uint64_t (&arguments)[N])
        : m_Worker(worker), m_Guid(guid), m_Operation(operation)
    {
        memcpy(m_Arguments, arguments, sizeof(m_Arguments));
    }
    void Execute() override;

private:
    Enlighten::MultithreadCpuUpdateManager* m_Worker;
    Geo::GeoGuid m_Guid;
    uint64_t m_Arguments[N];
    Operation m_Operation;
};

template<>
inline void GITargetCall<Enlighten::CpuSystem, 2>::Execute()
{
    if (Enlighten::CpuSystem* system = m_Worker->FindSystem(m_Guid))
        m_Operation(*system, m_Arguments);
}
template<>
inline void GITargetCall<Enlighten::CpuSystem, 6>::Execute()
{
    if (Enlighten::CpuSystem* system = m_Worker->FindSystem(m_Guid))
        m_Operation(*system, m_Arguments);
}
template<>
inline void GITargetCall<Enlighten::ProbeSet, 2>::Execute()
{
    if (Enlighten::ProbeSet* probeSet = m_Worker->FindProbeSet(m_Guid))
        m_Operation(*probeSet, m_Arguments);
}

typedef GITargetCall<Enlighten::CpuSystem, 2> GISystemCall2;
typedef GITargetCall<Enlighten::CpuSystem, 6> GISystemCall6;
typedef GITargetCall<Enlighten::ProbeSet, 2> GIProbeSetCall;

// The engine's own operations: the environment id (low word, high word) a system or probe set is
// lit by; a system keeps its stored id when it is the same.
void SetSystemEnvironment(Enlighten::CpuSystem& system, const uint64_t* environmentWords);
void SetProbeSetEnvironment(Enlighten::ProbeSet& probeSet, const uint64_t* environmentWords);

// Queue (or, without a worker thread, run at once) a call on a system or probe set.
void EnqueueSystemCall(Enlighten::MultithreadCpuUpdateManager& worker, const Geo::GeoGuid& system, GISystemCall2::Operation operation, uint64_t a,
                       uint64_t b);
void EnqueueSystemCall(Enlighten::MultithreadCpuUpdateManager& worker, const Geo::GeoGuid& system, GISystemCall6::Operation operation,
                       const uint64_t (&arguments)[6]);
void EnqueueProbeSetCall(Enlighten::MultithreadCpuUpdateManager& worker, const Geo::GeoGuid& probeSet, GIProbeSetCall::Operation operation,
                         uint64_t a, uint64_t b);
template<class Parameters>
void EnqueueWorkerCall(Enlighten::MultithreadCpuUpdateManager& worker, typename GIWorkerCall<Parameters>::Operation operation, const Parameters& parameters)
{
    worker.EnqueueCommand<GIWorkerCall<Parameters>>(&worker, operation, parameters);
}
