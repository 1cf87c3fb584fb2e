#pragma once
// The procedural-material generation system: one worker thread ("TovanSubstanceThread") that
// makes every call into the procedural kit, and two command queues between it and the main
// thread. Work for the kit (linking, pushing inputs, computing, releasing handles, waiting for
// the graphics device) runs on the worker; work on engine objects (copying results back,
// uploading images, logging against objects, queueing follow-ups) runs on the main thread.
//
// Threads:
//   - workerQueue: main thread only; handed to the worker by swapping it with workerBatch when
//     the main thread changes workerBusy from 0 to 1. The worker clears workerBusy after the batch.
//   - mainQueue: appended by the worker under mainQueueLock, executed by the main thread, which
//     only tries the lock once per update and never waits for it. A worker that finds the lock
//     held announces itself in mainQueueWaiter and sleeps on replySemaphore, posted by the main
//     thread after it released the lock (and at shutdown).
//   - Every counter is atomic; every append raises pendingCommands before the command is visible.
#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <vector>
#include "Modules/Substance/Kit/SubstanceKit.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Threads/Semaphore.h"

class ImageReference;
class ProceduralMaterial;
struct ProceduralMaterialData;
struct ProceduralOutputInfo;
struct SubstanceEngineHandle;

typedef SubstanceKitImage SubstanceTexture_;

enum SubstanceCommandKind : int32_t
{
    kCmdRegisterHandleMaterial = 0,
    kCmdResetHandleBudget = 1,
    kCmdReportError = 2,
    kCmdLinkPending = 3,
    kCmdNone = 4,
    kCmdEnableRebuilds = 5,
    kCmdGenerate = 6,
    kCmdClearCacheAfterLink = 7,
    kCmdAddToLinkList = 8,
    kCmdLinkedGenerate = 9,
    kCmdReleaseHandle = 10,
    kCmdAdoptRequest = 11,
    kCmdDeliverOutput = 12,
    kCmdWaitFence = 13,
    kCmdGenerationDone = 14,
    // An engine-handle record whose last reference went on the worker is destroyed here.
    kCmdDestroyHandleRecord = 15,
};

// Generated images by texture instance id.
typedef std::map<int32_t, SubstanceTexture_, std::less<int32_t>, stl_allocator<std::pair<const int32_t, SubstanceTexture_>, kMemSubstance>> SubstanceOutputMap;
typedef std::set<uint32_t, std::less<uint32_t>, stl_allocator<uint32_t, kMemSubstance>> SubstanceStableIdSet;

struct SubstanceCommand
{
    int32_t kind = kCmdNone;
    uint64_t first = 0;
    uint64_t second = 0;
    uint64_t third = 0;
};

struct SubstanceDelivery
{
    int32_t textureId;
    SubstanceTexture_ image;
};

// The outputs waiting for one material, and how many generations produced them: two generations
// may meet in one entry before it is delivered, and each lowers the pending rebuild count once.
struct SubstanceDeliveryEntry
{
    std::vector<SubstanceDelivery, stl_allocator<SubstanceDelivery, kMemSubstance>> outputs;
    uint32_t generations = 0;
};

// The kit operations the system calls, so that tests can script the kit.
struct SubstanceKitFunctions
{
    SubstanceKitStatus (*contextInit)(SubstanceKitContext**, void*, uint32_t, uint32_t) = substanceKitContextInit;
    SubstanceKitStatus (*contextSetCallback)(SubstanceKitContext*, uint32_t, void*) = substanceKitContextSetCallback;
    SubstanceKitStatus (*contextRelease)(SubstanceKitContext*) = substanceKitContextRelease;
    SubstanceKitStatus (*switchHardware)(SubstanceKitHandle*, uint32_t, const void*, void*, uint32_t) = substanceKitHandleSwitchHardware;
    SubstanceKitStatus (*pushInput)(SubstanceKitHandle*, uint32_t, uint32_t, uint32_t, const void*, void*) = substanceKitHandlePushInput;
    SubstanceKitStatus (*pushOutputs)(SubstanceKitHandle*, uint32_t, const uint32_t*, uint32_t, void*) = substanceKitHandlePushOutputs;
    SubstanceKitStatus (*start)(SubstanceKitHandle*, uint32_t) = substanceKitHandleStart;
    SubstanceKitStatus (*closePush)(SubstanceKitHandle*) = substanceKitHandleClosePush;
    SubstanceKitStatus (*getOutputDesc)(SubstanceKitHandle*, uint32_t, SubstanceKitOutputDesc*) = substanceKitHandleGetOutputDesc;
    SubstanceKitStatus (*getOutputs)(SubstanceKitHandle*, uint32_t, uint32_t, uint32_t, SubstanceKitImage*) = substanceKitHandleGetOutputs;
    SubstanceKitStatus (*handleRelease)(SubstanceKitHandle*) = substanceKitHandleRelease;
};
SubstanceKitFunctions& GetSubstanceKitFunctions();
// The number of processors online that the resources record is built from (tests inject it).
void SetSubstanceProcessorCountQuery(int (*query)());

class SubstanceSystem
{
public:
    static constexpr size_t kCacheLine = 64;

    SubstanceSystem();
    ~SubstanceSystem();
    SubstanceSystem(const SubstanceSystem&) = delete;
    SubstanceSystem& operator=(const SubstanceSystem&) = delete;

    // ---- Main thread ----
    void Update(bool skipAnimatedMaterials);
    void PushToWorker(const SubstanceCommand& command);
    void QueueSubstance(ProceduralMaterial& material, bool clearCache);
    // True when a link request for the material was already queued.
    bool RequestLink(ProceduralMaterial& material);
    void StopRebuilds();
    void AddAnimatedMaterial(const ProceduralMaterial& material);
    void RemoveAnimatedMaterial(int32_t instanceId);
    void UnregisterHandleMaterial(SubstanceKitHandle* handle, int32_t materialId);
    void ClearHandleInputCaches(SubstanceKitHandle* handle);
    void ForgetHandle(SubstanceEngineHandle* record);
    void SetProcessorUsage(int32_t usage);
    int32_t GetProcessorUsage() const { return processorUsage; }
    void SetOutputCallback(void (*callback)(SubstanceKitHandle*, uint32_t, void*));
    ProceduralMaterial* AdoptRequest(ProceduralMaterialData* block);
    // Blocks until nothing is pending; on the main thread it drives the updates itself.
    void WaitForAll();
    // Until the material's pending rebuild count is 0; a count that is still raised when the
    // system has nothing left to do can never fall, so it is reset with a warning.
    void WaitForMaterial(ProceduralMaterial& material);

    // ---- Any thread ----
    bool IsProcessing() const;
    void ReleaseEngineHandle(SubstanceKitHandle* handle);
    void ExecuteCommands(dynamic_array<SubstanceCommand>& commands);
    // A record whose last reference went off the main thread: its destruction is posted.
    void PostEngineHandleDestruction(SubstanceEngineHandle* record);

    // ---- Worker ----
    void PushToMainThread(const SubstanceCommand& command, bool takeLock);
    void LockMainQueue();
    void UnlockMainQueue();
    void Generate(ProceduralMaterialData* block);
    void ReportError(const char* message, int32_t materialId, int32_t errorCode);
    void ResetHandleBudget(ProceduralMaterialData* block);
    void ApplyMemoryBudget(SubstanceEngineHandle& record, bool generating, bool raise);
    SubstanceEngineHandle* AcquireBudget(SubstanceEngineHandle& record);
    void RaiseMemoryBudget();
    void OnOutputCompleted(SubstanceKitHandle* handle, uint32_t outputIndex);
    // Waits on the main thread's answer to a texture-input request (at most one at a time).
    void RequestTextureInput(int32_t materialId, int32_t textureId, ImageReference* image);
    // Fills the image input with this engine index when the engine asks for it: the slot's image
    // at the size and format requested, read from its texture (all zero without one).
    void ApplyTextureInput(ProceduralMaterialData& block, uint32_t engineIndex, const SubstanceKitTextureInput& request);
    // The material pushed texture inputs into the handle (posted to the main thread's registry).
    void RegisterHandleMaterial(SubstanceKitHandle* handle, int32_t materialId);
    // Pushes the changed inputs (value pass) or their hints; sets pushed when anything reached
    // the engine and adds the outputs the pushed inputs change to the outputs to compute.
    void ApplyInputs(ProceduralMaterialData& block, bool& pushed, bool hintPass, SubstanceStableIdSet& toCompute);
    // Pushes the outputs to compute that the cache did not serve.
    void ApplyOutputs(ProceduralMaterialData& block, bool& pushed, bool hintPass, SubstanceStableIdSet& toCompute, const SubstanceStableIdSet& fromCache);
    void LinkPending();
    // Replaces the current outputs (their buffers released) with images read from the cache.
    void SetCurrentOutputs(SubstanceOutputMap& outputs);

    // Fields in the order of the system's record.
    SubstanceKitContext* context = nullptr;
    uint32_t loadCounter = 0;
    std::map<uint32_t, ProceduralOutputInfo*, std::less<uint32_t>, stl_allocator<std::pair<const uint32_t, ProceduralOutputInfo*>, kMemSubstance>> outputsByUid;
    Semaphore wakeSemaphore;
    Semaphore replySemaphore;
    // The words both threads write sit on cache lines of their own, so that one thread's writes
    // do not take from the other the line it is reading: the command count, the busy flag with
    // the main thread's queue, the worker's batch, and the main queue with its lock and waiter.
    alignas(kCacheLine) std::atomic<int32_t> pendingCommands{0};
    alignas(kCacheLine) std::atomic<int32_t> workerBusy{0};
    dynamic_array<SubstanceCommand> workerQueue{kMemDynamicArray};
    alignas(kCacheLine) dynamic_array<SubstanceCommand> workerBatch{kMemDynamicArray};
    alignas(kCacheLine) dynamic_array<SubstanceCommand> mainQueue{kMemDynamicArray};
    std::atomic<int32_t> mainQueueLock{0};
    std::atomic<int32_t> mainQueueWaiter{0};
    alignas(kCacheLine) std::atomic<int32_t> linkRequests{0};
    std::vector<ProceduralMaterialData*, stl_allocator<ProceduralMaterialData*, kMemSubstance>> linkList;
    ProceduralMaterialData* currentRequest = nullptr;
    SubstanceOutputMap currentOutputs;
    std::map<int32_t, SubstanceDeliveryEntry, std::less<int32_t>, stl_allocator<std::pair<const int32_t, SubstanceDeliveryEntry>, kMemSubstance>>
        pendingDeliveries;
    std::atomic<int32_t> pendingOutputs{0};
    std::atomic<int32_t> pendingFences{0};
    std::atomic<int32_t> rebuildsEnabled{1};
    int32_t textureInputMaterialId = 0;
    int32_t textureInputTextureId = 0;
    ImageReference* textureInputImage = nullptr;
    std::atomic<int32_t> textureInputRequested{0};
    std::vector<int32_t, stl_allocator<int32_t, kMemSubstance>> animatedMaterials;
    std::atomic<SubstanceEngineHandle*> budgetOwner{nullptr};
    Thread workerThread;
    void (*outputCallback)(SubstanceKitHandle*, uint32_t, void*) = nullptr;
    int32_t processorUsage = 1;
    bool waiting = false;
    std::map<SubstanceKitHandle*, std::set<int32_t, std::less<int32_t>, stl_allocator<int32_t, kMemSubstance>>, std::less<SubstanceKitHandle*>,
             stl_allocator<std::pair<SubstanceKitHandle* const, std::set<int32_t, std::less<int32_t>, stl_allocator<int32_t, kMemSubstance>>>, kMemSubstance>>
        handleMaterials;

private:
    static void* WorkerThreadMain(void* userData);
    void RunCommand(const SubstanceCommand& command);
    void DiscardCommands(dynamic_array<SubstanceCommand>& commands);
    void DeliverOutputs(int32_t count);
    void UpdateAnimatedMaterials();
    void ServeTextureInputRequest();
    // Sleeps on replySemaphore; false when the system is shutting down.
    bool WaitForReply();
    void CreateEngineContext();
    bool StartComputation(ProceduralMaterialData& block);

    std::atomic<bool> m_Quitting{false};
};

// The one system: created by the procedural material class's post-initialisation and destroyed
// by its clean-up.
void CreateSubstanceSystem();
void DestroySubstanceSystem();
SubstanceSystem* GetSubstanceSystem();
// The player loop's per-frame step: Update(false) when the system exists.
void UpdateProceduralMaterials();
