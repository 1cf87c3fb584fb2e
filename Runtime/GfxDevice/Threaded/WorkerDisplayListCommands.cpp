// The render worker's side of display lists: a call brings the list's current values, which are
// copied into the recorded bytes before those run in place.
#include "Runtime/GfxDevice/Threaded/GfxCommandReaders.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"

bool ExecuteCallDisplayList(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    ThreadedDisplayList* list = stream.ReadValue<ThreadedDisplayList*>();
    if (list == nullptr)
        return false;
    list->ReadPatchedValues(stream);
    list->Run(worker);
    // The reference the call added; the last one frees the list here.
    list->Release();
    return false;
}

// The end of a recorded list ends the loop that runs it.
bool ExecuteEndRecording(GfxDeviceWorker&, GfxCommandStream&)
{
    return true;
}
