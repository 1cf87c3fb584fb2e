#pragma once
// Moves texture payloads that live in resource stream files onto the device without stalling the
// main thread: queued commands are read into one ring buffer through the asynchronous read
// manager (at most 32 reads in flight), decrunched when needed, and uploaded inside a per-frame
// time slice on the thread that owns the real device. Commands and slots are pooled, so steady
// uploading allocates nothing.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Files/AsyncReadCommand.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/Graphics/Texture/TextureImageExtraction.h"
#include "Runtime/Threads/Mutex.h"

class GfxDevice;
class UploadRingBuffer;

// One queued upload: the command and its completion counter when it was queued.
struct AsyncUploadTicket
{
    AsyncTextureUploadRequest* command = nullptr;
    int32_t counter = 0;
};

class AsyncUploadManager
{
public:
    static constexpr int kSlotCount = 32;
    // The buffer setting is clamped to 1 .. 2047 MB before it is scaled.
    static constexpr int32_t kMinBufferMegabytes = 1;
    static constexpr int32_t kMaxBufferMegabytes = 2047;

    AsyncUploadManager();
    ~AsyncUploadManager();
    AsyncUploadManager(const AsyncUploadManager&) = delete;
    AsyncUploadManager& operator=(const AsyncUploadManager&) = delete;

    // Any thread. A pooled command keeps its fields and counter (a counter of 0 becomes 1).
    AsyncTextureUploadRequest* AcquireUploadCommand();
    AsyncUploadTicket QueueUploadCommand(AsyncTextureUploadRequest* command);
    void ReleaseUploadCommand(AsyncTextureUploadRequest* command);
    static bool IsUploadComplete(const AsyncTextureUploadRequest* command, int32_t counter);

    // The device thread's per-frame step: finished reads, uploads inside the slice (none for a
    // slice of 0), the idle ring resize, new reads. Stops uploading after the command whose main
    // texture id is stopTextureId (0: none).
    void AsyncResourceUpload(GfxDevice& device, int32_t timeSliceMilliseconds, int32_t bufferSizeMegabytes, int32_t stopTextureId);
    // Steps with a 2 ms slice until the upload of the ticket is complete.
    void SyncAsyncResourceUpload(GfxDevice& device, int32_t textureId, AsyncUploadTicket ticket, int32_t bufferSizeMegabytes);
    // The device's wait by texture id: steps until the command of that texture has finished (or
    // nothing is queued any more).
    void SyncUploadsThroughTexture(GfxDevice& device, int32_t textureId);
    // Blocks on the read examined next, when anything is queued.
    void WaitForCurrentRead();
    void IssueUploadReads();

    // Ids of the textures whose queued or unfinished uploads read the file.
    void CollectTexturesReadingFile(const core::string& path, dynamic_array<int32_t>& textureIds);
    // Refused (logged, file left open) while a read in a slot uses the path.
    void CloseUploadFile(const core::string& path);
    // Refused (logged, nothing closed) while any command is queued.
    void CloseAllUploadFiles();

    // For tests and statistics.
    int32_t GetQueuedCount() const { return m_QueuedCount.load(std::memory_order_acquire); }
    int32_t GetIssuedCount() const { return m_IssuedCount; }
    int32_t GetCompletedCount() const { return m_CompletedCount; }
    uint64_t GetRingCapacity() const;
    uint64_t GetPeakRingSize() const { return m_PeakRingSize; }
    int32_t GetReadsInFlight();

private:
    struct ReadSlot
    {
        AsyncReadCommand read;
        AsyncTextureUploadRequest* owner = nullptr;  // null while idle
        // False when the slot's semaphore could not be created: waiting on it would be undefined,
        // so nothing is ever issued into it.
        bool usable = false;
    };

    // A first-in first-out list threaded through the commands' links.
    struct CommandList
    {
        AsyncTextureUploadRequest* head = nullptr;
        AsyncTextureUploadRequest* tail = nullptr;
        void Push(AsyncTextureUploadRequest* command);
        AsyncTextureUploadRequest* Pop();
    };

    void ProcessFinishedReads();
    void UploadReadyCommands(GfxDevice& device, double sliceSeconds, int32_t stopTextureId, uint64_t startNanoseconds);
    void ResizeRingWhenIdle(int32_t bufferSizeMegabytes);
    bool TryIssue(AsyncTextureUploadRequest* command);
    bool UploadCommand(GfxDevice& device, AsyncTextureUploadRequest& command);
    bool UploadDerivedImages(GfxDevice& device, const AsyncTextureUploadRequest& command);
    // Gives the ring bytes back, counts the command complete and pools it.
    void FinishCommand(AsyncTextureUploadRequest& command);
    void FailCommand(AsyncTextureUploadRequest& command);
    void ResetSlot(ReadSlot& slot);
    AsyncTextureUploadRequest* PopPending();

    std::atomic<int32_t> m_QueuedCount{0};
    int32_t m_IssuedCount = 0;
    int32_t m_CompletedCount = 0;
    uint64_t m_RingSize = 0;
    uint64_t m_RequiredSize = 0;
    uint64_t m_PeakRingSize = 0;
    int32_t m_CompletionIndex = 0;
    int32_t m_IssueIndex = 0;
    int32_t m_LastFinishedTextureId = 0;
    int32_t m_LastBufferMegabytes = kMinBufferMegabytes;

    Mutex m_QueueMutex;  // the pending and ready lists and the command pool
    CommandList m_Pending;
    CommandList m_Ready;
    CommandList m_Pool;
    // A pending command that found no slot or ring space; it is retried first. Changed under the
    // queue mutex.
    AsyncTextureUploadRequest* m_Held = nullptr;

    Mutex m_SlotMutex;  // slot contents
    ReadSlot m_Slots[kSlotCount];
    UploadRingBuffer* m_Ring = nullptr;
};

// The one manager of the player, created by the runtime initialisers; null when it could not be
// allocated.
AsyncUploadManager* GetAsyncUploadManager();
void CreateAsyncUploadManager();
void DestroyAsyncUploadManager();
// Connects the device's upload operations to the manager.
void InstallAsyncUploadDeviceHooks();
void RemoveAsyncUploadDeviceHooks();
// Before a bundle closes a file: waits, through the device, for every upload that reads it, then
// closes it. Its archive must not be freed under a read.
void FinishUploadsAndCloseFile(const core::string& path);
