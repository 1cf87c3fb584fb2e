#pragma once
// A display list of the device client: the recorded command bytes (ending with EndRecording) and
// the patch records of the values that every replay fetches again from its property sheet and
// the calling device's built-in values. The render worker runs the bytes in place.
#include <cstdint>
#include "Runtime/GfxDevice/Interface/DisplayList.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"

class GfxCommandStream;
class GfxDeviceClient;
class GfxDeviceWorker;
struct BuiltinShaderParamValues;
struct ClientRecordingState;

class ThreadedDisplayList final : public DisplayList
{
public:
    ThreadedDisplayList(GfxDeviceClient& client, const void* bytes, uint32_t size, const ClientRecordingState& state);
    ~ThreadedDisplayList() override;
    ThreadedDisplayList(const ThreadedDisplayList&) = delete;
    ThreadedDisplayList& operator=(const ThreadedDisplayList&) = delete;

    // Replays on the calling thread's device (a device client), else on the recording client.
    void Call(const ShaderPropertySheet* properties) override;
    void CallOn(GfxDeviceClient& client, const ShaderPropertySheet* properties);

    // Direct replay: the current values go straight into the recorded bytes.
    void PatchValues(const ShaderPropertySheet* sheet, const BuiltinShaderParamValues& builtins);
    // Threaded replay: the current values follow the call in the stream, without padding, and
    // the worker copies them into the recorded bytes before it runs them.
    void WritePatchedValues(GfxCommandStream& stream, const ShaderPropertySheet* sheet, const BuiltinShaderParamValues& builtins);
    void ReadPatchedValues(GfxCommandStream& stream);
    // Runs the recorded bytes on the worker's real device, on the calling thread.
    void Run(GfxDeviceWorker& worker);

    uint32_t GetPatchedValuesSize() const;
    const ValuePatchSink& GetPatches() const { return m_Patches; }

protected:
    void Destroy() override;

private:
    void FillValues(const ShaderPropertySheet* sheet, const BuiltinShaderParamValues& builtins, uint8_t* sections);

    GfxDeviceClient* m_Client;
    uint8_t* m_Bytes;
    uint32_t m_Size;
    ValuePatchSink m_Patches;
    bool m_ShadersSet;
    bool m_StageBound[6];
    int32_t m_StencilBits;
};
