/*
 * Recycles GL data buffers by usage and size and tracks which frames the GPU has finished. A
 * released buffer goes to the free lists, or waits in m_Pending while it is in flight;
 * AdvanceFrame refreshes the completed frame, moves finished buffers to the free lists and
 * periodically destroys idle ones. Buffers handed out are not tracked until they are released, and
 * they call back into the manager, so it must outlive them.
 */
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include <algorithm>
#include <deque>
#include <map>
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GLProgramBufferConstants.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
BufferManagerGLES* s_BufferManager = nullptr;

const uint32_t kGarbageCollectionInterval = 10;
// Weight = idle frames + min(size / 6000, 50); a free buffer goes once the weight reaches 59.
const float kGarbageBytesWeight = 0.00016666666f;
// The cap lies below the threshold, so size alone never removes a buffer. A 600000-byte buffer
// reaches 59 after 9 idle frames, a 600-byte one after 59.
const float kGarbageMaximumSizeWeight = 50.0f;
const float kGarbageThreshold = 59.0f;

uint64_t MinimumBufferSize()
{
    const int32_t minimum = GetGraphicsCapsForGLES(nullptr).gl.minBufferSize;
    return minimum > 0 ? uint64_t(minimum) : 0;
}
}

// The sync object placed behind the commands of the given frame; once it signals, that frame and
// those before it are done.
struct FrameFenceGLES
{
    GLsync sync;
    uint32_t frame;
};

// Equal sizes keep their insertion order, so the earliest freed of equal buffers comes out first.
typedef std::multimap<uint64_t, DataBufferGLES*, std::less<uint64_t>, stl_allocator<std::pair<const uint64_t, DataBufferGLES*>, kMemGfxDevice>> FreeBufferMap;

// Free buffers are kept apart by usage, so one is reused only for the usage it was created with.
// The map key is the buffer's size when it entered the list.
struct BufferManagerGLESLists
{
    FreeBufferMap free[kDataBufferUsageCount];
    std::deque<FrameFenceGLES, stl_allocator<FrameFenceGLES, kMemGfxDevice>> fences;
};

BufferManagerGLES::BufferManagerGLES()
    : m_Pending(kMemGfxDevice)
    , m_Lists(TOVAN_NEW(BufferManagerGLESLists, kMemGfxDevice)())
{
}

BufferManagerGLES::~BufferManagerGLES()
{
    DeleteAllBuffers();
    TOVAN_DELETE(m_Lists, kMemGfxDevice);
}

DataBufferGLES* BufferManagerGLES::AcquireBuffer(uint64_t size, int32_t usage, bool zeroFill)
{
    usage = ValidateDataBufferUsage(usage);
    const bool exact = usage == kDataBufferExactSizeUsage;
    // For 1000 bytes and no minimum, free buffers of 1000 to 1500 bytes qualify; with a minimum of
    // 4096 the upper bound is 4096. The bound keeps small requests from using up large buffers.
    const uint64_t limit = exact ? size : std::max(size * 3 / 2, MinimumBufferSize());
    FreeBufferMap& free = m_Lists->free[usage];
    // The first entry not smaller than the request is the tightest fit, so if it exceeds the
    // limit, so do the rest.
    FreeBufferMap::iterator found = free.lower_bound(size);
    if (found != free.end() && found->first <= limit)
    {
        DataBufferGLES* buffer = found->second;
        free.erase(found);
        if (zeroFill)
            CurrentGLFunctionsGLES->ClearBufferData(buffer->GetName(), buffer->GetTargetKind(), size);
        return buffer;
    }
    const uint64_t createdSize = exact ? size : std::max(size, MinimumBufferSize());
    return TOVAN_NEW(DataBufferGLES, kMemGfxDevice)(*this, createdSize, usage, zeroFill);
}

void BufferManagerGLES::ReleaseBuffer(DataBufferGLES* buffer)
{
    if (buffer == nullptr)
        return;
    if (buffer->IsInFlight())
        m_Pending.push_back(buffer);
    else
        AddFreeBuffer(buffer);
}

void BufferManagerGLES::AddFreeBuffer(DataBufferGLES* buffer)
{
    m_Lists->free[buffer->GetUsage()].emplace(buffer->GetSize(), buffer);
}

void BufferManagerGLES::PollFences()
{
    GLFunctionsGLES& wrapper = *CurrentGLFunctionsGLES;
    auto& fences = m_Lists->fences;
    while (!fences.empty())
    {
        const FrameFenceGLES& oldest = fences.front();
        // A timeout of 0 makes this a poll that does not stall. Fences signal in the order they
        // were issued, so the first one not yet signalled ends the search.
        if (wrapper.gl.glClientWaitSync(oldest.sync, 0, 0) != GL_ALREADY_SIGNALED)
            break;
        m_CompletedFrame = oldest.frame;
        wrapper.gl.glDeleteSync(oldest.sync);
        fences.pop_front();
    }
    // Placed before AdvanceFrame raises m_CurrentFrame, so the fence carries the number of the
    // frame whose commands it follows.
    fences.push_back(FrameFenceGLES{wrapper.gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), m_CurrentFrame});
}

void BufferManagerGLES::AdvanceFrame()
{
    if (GetGraphicsCapsForGLES(nullptr).gl.syncObjects && CurrentGLFunctionsGLES != nullptr)
        PollFences();
    else
        m_CompletedFrame += 1;
    m_CurrentFrame += 1;
    // Runs after both counters have moved, so buffers whose frame has just completed can be reused
    // in the coming frame.
    MovePendingToFree();
    if (m_CurrentFrame % kGarbageCollectionInterval == 0)
        CollectGarbage();
}

void BufferManagerGLES::MovePendingToFree()
{
    size_t i = 0;
    while (i < m_Pending.size())
    {
        DataBufferGLES* buffer = m_Pending[i];
        if (buffer->IsInFlight())
        {
            ++i;
            continue;
        }
        // The last element fills the gap and i stays put, so the buffer moved here is tested next.
        // The order of pending buffers is not kept.
        m_Pending[i] = m_Pending.back();
        m_Pending.pop_back();
        AddFreeBuffer(buffer);
    }
}

void BufferManagerGLES::CollectGarbage()
{
    for (FreeBufferMap& free : m_Lists->free)
    {
        for (FreeBufferMap::iterator it = free.begin(); it != free.end();)
        {
            DataBufferGLES* buffer = it->second;
            // Idle time counts from the last recorded draw, not from the release.
            const float idle = float(m_CurrentFrame - buffer->GetRenderFrame());
            const float weight = idle + std::min(float(buffer->GetSize()) * kGarbageBytesWeight, kGarbageMaximumSizeWeight);
            if (weight >= kGarbageThreshold && !buffer->IsInFlight())
            {
                it = free.erase(it);
                DestroyBuffer(buffer);
            }
            else
            {
                ++it;
            }
        }
    }
}

void BufferManagerGLES::DestroyBuffer(DataBufferGLES* buffer)
{
    TOVAN_DELETE(buffer, kMemGfxDevice);
}

// The GL names are dropped first so that the destructors run by DeleteAllBuffers have nothing to
// delete in GL. Buffers still held by callers are not reached.
void BufferManagerGLES::ForgetAllBuffers()
{
    for (DataBufferGLES* buffer : m_Pending)
        buffer->ForgetGLBuffer();
    for (FreeBufferMap& free : m_Lists->free)
    {
        for (auto& entry : free)
            entry.second->ForgetGLBuffer();
    }
    DeleteAllBuffers();
}

void BufferManagerGLES::DeleteAllBuffers()
{
    for (DataBufferGLES* buffer : m_Pending)
        DestroyBuffer(buffer);
    m_Pending.clear();
    for (FreeBufferMap& free : m_Lists->free)
    {
        for (auto& entry : free)
            DestroyBuffer(entry.second);
        // The entries point at destroyed buffers by now, so the list must be emptied before
        // anything searches it.
        free.clear();
    }
}

// Adds up nominal sizes, so a buffer whose GL storage was never created counts as well.
uint64_t BufferManagerGLES::GetPooledSize() const
{
    uint64_t total = 0;
    for (const DataBufferGLES* buffer : m_Pending)
        total += buffer->GetSize();
    for (const FreeBufferMap& free : m_Lists->free)
    {
        for (const auto& entry : free)
            total += entry.second->GetSize();
    }
    return total;
}

// A call after DestroyBufferManagerGLES makes a new pool whose frame numbers start over.
BufferManagerGLES* GetBufferManagerGLES()
{
    if (s_BufferManager == nullptr)
        s_BufferManager = TOVAN_NEW(BufferManagerGLES, kMemGfxDevice)();
    return s_BufferManager;
}

void AdvanceBufferManagerGLESFrame()
{
    GetBufferManagerGLES()->AdvanceFrame();
}

void DestroyBufferManagerGLES()
{
    TOVAN_DELETE(s_BufferManager, kMemGfxDevice);
    s_BufferManager = nullptr;
}
