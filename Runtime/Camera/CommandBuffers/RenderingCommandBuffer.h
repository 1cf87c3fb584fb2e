#pragma once
// A list of rendering commands a script records once and the engine replays as often as wanted:
// at a camera's or light's render event, from Graphics.ExecuteCommandBuffer, or from a render
// context. Recording touches no graphics state: each command is appended to one byte stream, and
// the engine objects commands name are kept by instance id in object lists, resolved at the start
// of each execution, so a buffer survives the destruction and reloading of what it names.
// Property blocks and value arrays are copied in at record time.
//
// Shared by reference count (atomic: script objects and render-event lists drop references
// independently); everything else is main thread and must not be recorded while executing.
#include <atomic>
#include <cstdint>
#include "Runtime/Camera/CommandBuffers/RenderCommandTypes.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/GrowableBuffer.h"

class Object;
class RenderNodeQueue;
class RenderTexture;
class Shader;
class SharedMaterialData;
class ShaderPropertySheet;
struct ShaderPassContext;
struct RectInt;

// Instance ids of the objects commands name; `objects` is filled at the start of each execution.
struct CommandObjectList
{
    dynamic_array<int32_t> ids;
    dynamic_array<Object*> objects;

    // Always a new entry (no de-duplication): answers its index.
    int32_t Append(int32_t instanceID);
    void Free();
};

// A draw that needs a render node: a renderer or a mesh draw.
struct NodeSource
{
    int32_t renderer;   // 0 for a mesh draw
    int32_t mesh;       // 0 for a renderer draw
    int32_t materialIndex;
    int32_t flags;      // bit 0: instanced
};

struct TempRTEntry
{
    int32_t nameID;
    RenderTexture* texture;
};
typedef dynamic_array<TempRTEntry> TempRTList;

const int kBuiltinRenderTargetCount = 20;
// The instancing limit of one instanced draw.
const int32_t kMaxDrawMeshInstanceCount = 1023;

enum ExecuteFlags : uint32_t
{
    // The device state the commands changed is left as it is.
    kExecuteDontRestoreState = 1,
};

class RenderingCommandBuffer
{
public:
    // Reference count 1, an empty stream of 256 bytes growing in 8 KB steps.
    explicit RenderingCommandBuffer(MemLabelIdentifier label);
    ~RenderingCommandBuffer();
    RenderingCommandBuffer(const RenderingCommandBuffer&) = delete;
    RenderingCommandBuffer& operator=(const RenderingCommandBuffer&) = delete;

    static RenderingCommandBuffer* Create(MemLabelIdentifier label);
    // A new buffer under the source's label with reference count 1, copies of the stream, the
    // lists and the name; property sheets shared with one reference added each.
    static RenderingCommandBuffer* CreateCopy(const RenderingCommandBuffer& source);

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The release that brings the count to 0 destroys the buffer.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    // Empties the stream (capacity kept) and every list; the name is kept.
    void Clear();
    const char* GetName() const { return m_Name.c_str(); }
    void SetName(const char* name) { m_Name = name != nullptr ? name : ""; }
    size_t GetSizeInBytes() const { return m_Buffer.GetUsedSize(); }
    const uint8_t* GetStreamData() const { return m_Buffer.GetData(); }

    // ---- Recording. Instance ids of 0 mean none. Script-level argument checks are the bindings'.
    void DrawRenderer(int32_t renderer, int32_t material, int32_t subMesh, int32_t pass);
    void DrawMesh(int32_t mesh, const Matrix4x4f& matrix, int32_t material, int32_t subMesh, int32_t pass, const ShaderPropertySheet* block);
    void DrawProcedural(const Matrix4x4f& matrix, int32_t material, int32_t pass, int32_t topology, int32_t vertexCount, int32_t instanceCount,
                        const ShaderPropertySheet* block);
    void DrawProceduralIndirect(const Matrix4x4f& matrix, int32_t material, int32_t pass, int32_t topology, uint32_t argsBuffer, uint32_t argsOffset,
                                const ShaderPropertySheet* block);
    // Refused (logged, nothing recorded) for a count below 0, above the instancing limit or
    // beyond the matrices given.
    bool DrawMeshInstanced(int32_t mesh, int32_t subMesh, int32_t material, int32_t pass, const Matrix4x4f* matrices, int32_t matrixCount,
                           int32_t count, const ShaderPropertySheet* block);
    void DrawMeshInstancedIndirect(int32_t mesh, int32_t subMesh, int32_t material, int32_t pass, uint32_t argsBuffer, uint32_t argsOffset,
                                   const ShaderPropertySheet* block);
    void SetComputeValueParam(int32_t shader, int32_t name, const void* values, int32_t byteCount);
    void SetComputeTextureParam(int32_t shader, int32_t kernel, int32_t name, const RenderTargetIdentifier& texture);
    void SetComputeBufferParam(int32_t shader, int32_t kernel, int32_t name, uint32_t buffer);
    void DispatchCompute(int32_t shader, int32_t kernel, uint32_t x, uint32_t y, uint32_t z);
    void DispatchComputeIndirect(int32_t shader, int32_t kernel, uint32_t argsBuffer, uint32_t argsOffset);
    // Compute buffers by their device id (checked against the live buffers at execution).
    void CopyCounterValue(uint32_t source, uint32_t destination, uint32_t offset);
    void SetRenderTarget(const RenderTargetIdentifier& target, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice);
    // 1 to 8 colours, else "Invalid color buffer count for SetRenderTarget" and nothing recorded.
    bool SetRenderTargets(const RenderTargetIdentifier* colors, int32_t colorCount, const RenderTargetIdentifier& depth);
    void SetRenderTargetColorDepth(const RenderTargetIdentifier& color, const RenderTargetIdentifier& depth, int32_t mipLevel, int32_t cubeFace,
                                   int32_t depthSlice);
    void SetRandomWriteTargetTexture(int32_t slot, const RenderTargetIdentifier& target);
    void SetRandomWriteTargetBuffer(int32_t slot, uint32_t buffer, bool preserveCounter);
    void ClearRandomWriteTargets();
    void SetViewport(const RectInt& rect);
    void CopyTexture(const RenderTargetIdentifier& source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY, int32_t width,
                     int32_t height, const RenderTargetIdentifier& destination, int32_t destinationElement, int32_t destinationMip,
                     int32_t destinationX, int32_t destinationY, int32_t mode);
    void Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination, int32_t material, int32_t pass, const float scale[2],
              const float offset[2]);
    void ClearRenderTarget(bool clearDepth, bool clearColor, const float color[4], float depth);
    // Refused (logged once, nothing recorded) for sides below 1 or above the largest render
    // texture, samples other than 1, 2, 4 or 8, depth below 1 or a dimension other than 2 or 5.
    bool GetTemporaryRT(int32_t nameID, const RecordedRenderTextureDesc& desc, int32_t filterMode, bool deriveUsage);
    // The forms with separate arguments: a 2D texture, or a 2D array of `slices`; shadow sampling
    // mode 2 and the usage derived from the device when executed. readWrite 1 is linear.
    bool GetTemporaryRT(int32_t nameID, int32_t width, int32_t height, int32_t depthBits, int32_t filterMode, int32_t format, int32_t readWrite,
                        int32_t antiAliasing, bool randomWrite, int32_t memorylessMode);
    bool GetTemporaryRTArray(int32_t nameID, int32_t width, int32_t height, int32_t slices, int32_t depthBits, int32_t filterMode, int32_t format,
                             int32_t readWrite, int32_t antiAliasing, bool randomWrite);
    void ReleaseTemporaryRT(int32_t nameID);
    void SetGlobalFloat(int32_t name, float value);
    void SetGlobalVector(int32_t name, const float value[4]);
    void SetGlobalMatrix(int32_t name, const Matrix4x4f& value);
    void SetGlobalTexture(int32_t name, const RenderTargetIdentifier& texture);
    void SetGlobalBuffer(int32_t name, uint32_t buffer);
    void SetGlobalFloatArray(int32_t name, const float* values, int32_t count);
    void SetGlobalVectorArray(int32_t name, const float* values, int32_t count);
    void SetGlobalMatrixArray(int32_t name, const Matrix4x4f* values, int32_t count);
    // Keyword indices outside 0..255 are not recorded.
    void SetShaderKeyword(int32_t keyword, bool enable);
    // By name, registering a keyword the registry does not know yet.
    void SetShaderKeyword(const char* name, bool enable);
    void SetViewProjectionMatrices(const Matrix4x4f* projection, const Matrix4x4f* view);
    void SetGlobalDepthBias(float bias, float slopeBias);
    void SetShadowSamplingMode(const RenderTargetIdentifier& texture, int32_t mode);
    // Callbacks must lie inside a loaded native plug-in; others are refused with a logged error.
    bool IssuePluginEvent(void* callback, int32_t eventID);
    bool IssuePluginEventAndData(void* callback, int32_t eventID, void* data);
    bool IssuePluginCustomBlit(void* callback, uint32_t command, const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination,
                               uint32_t commandParam, uint32_t commandFlags);
    bool IssuePluginCustomTextureUpdate(void* callback, uint32_t textureID, uint32_t userData);
    // For readers of the stream in tests and tools: appends a bare code with no payload.
    void AppendRawCommand(int32_t code);

    // ---- Execution (RenderingCommandBufferExecute.cpp). flags: ExecuteFlags. externalTempRTs,
    // when given, holds the temporary textures instead of the buffer's own list.
    void Execute(ShaderPassContext& context, RenderNodeQueue& queue, uint32_t flags, TempRTList* externalTempRTs);
    // Once after each execution: returns the own temporary textures to the pool and drops the
    // per-execution references.
    void ReleaseAfterExecution();

    // ---- Targets and temporary textures (RenderingCommandBufferTargets.cpp).
    bool ResolveTarget(int32_t type, int32_t nameID, const char* label, RenderTexture*& texture);
    RenderTexture* ResolveIdentifier(const RenderTargetIdentifier& identifier, const char* label);
    int32_t FindTempRTIndex(int32_t nameID) const;
    const TempRTEntry* FindTempRTPair(int32_t nameID) const;
    RenderTexture* FindTempRT(int32_t nameID) const;

    // Read access for tests and the render-event code.
    const CommandObjectList& GetTextures() const { return m_Textures; }
    const CommandObjectList& GetMaterials() const { return m_Materials; }
    const CommandObjectList& GetRenderTargets() const { return m_RenderTargets; }
    const dynamic_array<ShaderPropertySheet*>& GetPropertySheets() const { return m_PropertySheets; }
    const dynamic_array<NodeSource>& GetNodeSources() const { return m_NodeSources; }
    const TempRTList* GetActiveTempRTs() const { return m_ActiveTempRTs; }
    MemLabelIdentifier GetMemoryLabel() const { return m_Label; }

private:
    friend class CommandBufferExecution;

    // Code then payload; null only when memory ran out.
    void* AppendCommand(int32_t code, size_t payloadSize, size_t alignment);
    template<class Payload>
    Payload* Append(int32_t code, size_t extraBytes = 0);
    int32_t AppendPropertySheet(const ShaderPropertySheet* block);
    int32_t AppendNodeSource(int32_t renderer, int32_t mesh, int32_t materialIndex, int32_t flags);
    void SetGlobalArray(int32_t code, int32_t name, const void* values, int32_t count, size_t elementSize);
    bool IsPluginCallbackAccepted(void* callback, const char* command) const;

    void ExecuteGetTemporaryRT(const rendercommand::GetTemporaryRT& command, ShaderPassContext& context);
    void ExecuteReleaseTemporaryRT(int32_t nameID);
    void ResolveObjects();
    void FillBuiltinTargets();

    MemLabelIdentifier m_Label;
    std::atomic<int32_t> m_RefCount{1};
    GrowableBuffer m_Buffer;
    dynamic_array<ShaderPropertySheet*> m_PropertySheets;
    dynamic_array<SharedMaterialData*> m_ResolvedMaterialData;
    RenderTexture* m_BuiltinTargets[kBuiltinRenderTargetCount];
    TempRTList m_OwnTempRTs;
    TempRTList* m_ActiveTempRTs = nullptr;
    dynamic_array<NodeSource> m_NodeSources;
    dynamic_array<int32_t> m_NodeIndices;
    CommandObjectList m_Textures;
    CommandObjectList m_Materials;
    dynamic_array<Shader*> m_ResolvedShaders;
    CommandObjectList m_RenderTargets;
    core::string m_Name;
};

// Graphics.ExecuteCommandBuffer: renderers brought up to date, then one execution with the
// default pass context and a queue of its own, released at once.
void ExecuteCommandBufferNow(RenderingCommandBuffer& buffer);
