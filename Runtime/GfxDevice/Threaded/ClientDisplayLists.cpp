// Display-list recording on the client: while a recording is open every operation writes into a
// growable stream of its own, and shader values are noted for patching at each replay.
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Threaded/ClientRecordingState.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientDispatch.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "Runtime/Memory/MemoryMacros.h"

void ClientRecordingState::Reset()
{
    for (dynamic_array<ValuePatch>& list : patches.patches)
        list.clear_dealloc();
    memset(patches.totals, 0, sizeof(patches.totals));
    notCacheable = false;
    shadersSet = false;
    memset(stageBound, 0, sizeof(stageBound));
    stencilBits = 0;
    if (stream != nullptr && stream->GetMode() == ThreadedCommandStream::kModeGrowable)
        stream->ResetGrowable();
}

// The client has one recording state: a recording is never opened inside another.
bool GfxDeviceClient::BeginRecording()
{
    if (m_RecordingDepth != 0)
    {
        ErrorString("BeginRecording: a display list is already being recorded");
        return false;
    }
    ClientRecordingState& recording = *m_RecordingStates[1];
    memcpy(recording.stageBound, m_ActiveState->stageBound, sizeof(recording.stageBound));
    recording.shadersSet = false;
    recording.stencilBits = 0;
    m_RecordingDepth = 1;
    m_Recording = true;
    m_Serializing = true;
    m_ActiveState = &recording;
    m_CurrentStream = recording.stream;
    return true;
}

bool GfxDeviceClient::EndRecording(DisplayList** outList, const ShaderPropertySheet* properties)
{
    if (outList != nullptr)
        *outList = nullptr;
    if (m_RecordingDepth == 0)
    {
        ErrorString("EndRecording: no display list is being recorded");
        return false;
    }
    BeginCommand(kGfxCommandEndRecording);
    ClientRecordingState& recording = *m_ActiveState;
    GfxCommandStream& stream = *recording.stream;
    ThreadedDisplayList* list =
        TOVAN_NEW_ALIGNED(ThreadedDisplayList, kMemGfxDevice, 16)(*this, stream.GetReadBuffer(), stream.GetWrittenSize(), recording);
    const bool cacheable = !recording.notCacheable;
    recording.Reset();
    m_RecordingDepth = 0;
    m_Recording = false;
    m_Serializing = m_Threaded && m_OwnershipNesting == 0;
    m_ActiveState = m_RecordingStates[0];
    m_CurrentStream = m_LiveStream;
    // The recorded work takes effect now.
    list->CallOn(*this, properties);
    if (!cacheable)
    {
        list->Release();
        return false;
    }
    if (outList != nullptr)
        *outList = list;
    else
        list->Release();
    return true;
}
