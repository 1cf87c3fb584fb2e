#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ThreadableGfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GpuProgramRequests.h"
#include "Runtime/Jobs/AtomicQueue.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/SystemHeapSetup.h"

namespace
{
const char* const kWorkerThreadName = "TovanGfxDeviceWorker";
const uint64_t kWorkerTempAllocatorSize = 256 * 1024;
// The GL driver's first shader compile alone takes about 7 MB from the C heap in small pieces on
// this thread, and the first frame's storage more.
const size_t kWorkerSystemHeapReserve = 16 * 1024 * 1024;
// The read position is handed back to the writer at least this often.
const int kCommandsPerRelease = 64;

// The stream's stall hooks carry no context; the worker thread notes its worker here.
thread_local GfxDeviceWorker* t_RunningWorker = nullptr;
thread_local uint32_t t_CommandStart = 0;

// Before the worker sleeps for want of data it hands back every finished command (the writer may
// wait for that space) and serves the program requests that may be why it was woken.
void WorkerReaderStall(int sleeping)
{
    RenderThreadStreamWaitTimer(sleeping);
    GfxDeviceWorker* worker = t_RunningWorker;
    if (worker == nullptr)
        return;
    if (sleeping != 0)
        worker->GetStream()->ReleaseReadUpTo(t_CommandStart);
    worker->ServeProgramRequests();
}

bool WorkerReaderSpin()
{
    if (t_RunningWorker != nullptr)
        t_RunningWorker->ServeProgramRequests();
    return false;
}
}

GfxDeviceWorker::GfxDeviceWorker(GfxCommandStream* stream)
    : m_Stream(stream)
    , m_ProgramRequests(CreateGpuProgramRequestQueue())
{
}

GfxDeviceWorker::~GfxDeviceWorker()
{
    if (m_Thread != nullptr)
    {
        m_Thread->WaitForExit(true);
        TOVAN_DELETE(m_Thread, kMemGfxThread);
        m_Thread = nullptr;
    }
    // The back end goes with the worker, on the thread that destroys it.
    SetRealGfxDeviceThreadOwner(GetCurrentThreadID());
    if (m_RealDevice != nullptr && GetRealGfxDeviceUnchecked() == m_RealDevice)
        DestroyRealGfxDevice();
    DestroyGpuProgramRequestQueue(m_ProgramRequests);
    TOVAN_FREE(kMemGfxThread, m_BulkBuffer);
}

uint8_t* GfxDeviceWorker::GetBulkBuffer(uint32_t size)
{
    if (size > m_BulkBufferSize)
    {
        TOVAN_FREE(kMemGfxThread, m_BulkBuffer);
        m_BulkBuffer = static_cast<uint8_t*>(TOVAN_MALLOC_ALIGNED(kMemGfxThread, size, 16));
        m_BulkBufferSize = m_BulkBuffer != nullptr ? size : 0;
    }
    return m_BulkBuffer;
}

void GfxDeviceWorker::AdoptJobStream(GfxCommandStream& stream)
{
    stream.SetReaderWaitHook(&WorkerReaderStall);
    stream.SetReaderSpinHook(&WorkerReaderSpin);
}

void GfxDeviceWorker::SetRealDevice(GfxDevice* device)
{
    m_RealDevice = device;
    m_RealThreadable = dynamic_cast<ThreadableGfxDevice*>(device);
}

bool GfxDeviceWorker::StartThread()
{
    m_Thread = TOVAN_NEW(Thread, kMemGfxThread)();
    m_Thread->SetName(kWorkerThreadName);
    m_Thread->SetTempAllocatorSize(kWorkerTempAllocatorSize);
    m_RealDevice->ReleaseThreadOwnership();
    if (!m_Thread->Run(&ThreadEntry, this, 0, GetThreadProcessor()))
    {
        m_RealDevice->AcquireThreadOwnership();
        TOVAN_DELETE(m_Thread, kMemGfxThread);
        m_Thread = nullptr;
        return false;
    }
    m_Thread->SetPriority(static_cast<ThreadPriority>(GetThreadPriority()));
    return true;
}

const char* GfxDeviceWorker::GetThreadName() const
{
    return m_Thread != nullptr ? m_Thread->GetName() : nullptr;
}

void* GfxDeviceWorker::ThreadEntry(void* userData)
{
    GfxDeviceWorker& worker = *static_cast<GfxDeviceWorker*>(userData);
    ReserveThreadSystemHeap(kWorkerSystemHeapReserve);
    worker.m_RealDevice->AcquireThreadOwnership();
    SetRealGfxDeviceThreadOwner(GetCurrentThreadID());
    if (worker.m_RealThreadable != nullptr)
        worker.m_RealThreadable->OnDeviceCreated();
    t_RunningWorker = &worker;
    worker.m_Stream->SetReaderWaitHook(&WorkerReaderStall);
    worker.m_Stream->SetReaderSpinHook(&WorkerReaderSpin);
    worker.RunCommands(*worker.m_Stream);
    // The device is destroyed on another thread: an OpenGL context must not stay bound to this one.
    if (worker.m_OwnsDevice)
        worker.m_RealDevice->ReleaseThreadOwnership();
    t_RunningWorker = nullptr;
    return nullptr;
}

bool GfxDeviceWorker::RunCommands(GfxCommandStream& stream)
{
    bool done = false;
    int executed = 0;
    while (!done)
    {
        t_CommandStart = stream.GetReadTotal();
        done = ExecuteGfxCommand(*this, stream);
        if (++executed == kCommandsPerRelease)
        {
            stream.ReadRelease();
            ServeProgramRequests();
            executed = 0;
        }
    }
    stream.ReadRelease();
    ServeProgramRequests();
    return done;
}

void GfxDeviceWorker::ReportUnhandledCommand(uint32_t id, GfxCommandStream&)
{
    ErrorStringFormat("Gfx command not handled: %d (Last command: %d)", int(id), int(GetLastCommand()));
}

void GfxDeviceWorker::ServeProgramRequests()
{
    if (m_OwnsDevice && m_RealDevice != nullptr)
        ProcessGpuProgramRequests(*m_ProgramRequests, *m_RealDevice);
}

void GfxDeviceWorker::WaitForCpuFence(uint32_t fence)
{
    // Signed differences: the numbering may wrap (and skips 0).
    while (static_cast<int32_t>(fence - m_CompletedCpuFences.load(std::memory_order_acquire)) > 0)
        if (!m_FenceSignal.WaitForSignal())
            return;
}

void GfxDeviceWorker::PassCpuFence()
{
    m_CompletedCpuFences.store(NextCpuFence(m_CompletedCpuFences.load(std::memory_order_relaxed)), std::memory_order_release);
    m_FenceSignal.Signal();
}

void GfxDeviceWorker::Presented(bool signal, int32_t presentCounter)
{
    // Stored before the post, so that a client woken by it sees this frame as presented.
    m_LastPresentedFrame.store(presentCounter, std::memory_order_release);
    if (signal)
        m_PresentSignal.Signal();
}

void GfxDeviceWorker::PublishStats()
{
    m_StatsMutex.Lock();
    m_RenderThreadStats.CopyCountersFrom(m_RealDevice->GetFrameStats());
    m_StatsMutex.Unlock();
}

void GfxDeviceWorker::CopyStats(GfxDeviceStats& destination)
{
    m_StatsMutex.Lock();
    destination.CopyCountersFrom(m_RenderThreadStats);
    m_StatsMutex.Unlock();
}
