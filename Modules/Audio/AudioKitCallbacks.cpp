#include "Modules/Audio/AudioKitCallbacks.h"

#include <cstdio>
#include <cstring>
#include "Modules/Audio/AudioEffectHostState.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileSystemTypes.h"
#include "Runtime/Files/PathConfinement.h"
#include "Runtime/Files/PathFunctions.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const size_t kKitAlignment = 16;

MemLabelIdentifier LabelForKitMemory(unsigned int type)
{
    switch (type & 0xFFFFu)
    {
        case 1:
        case 2: return kMemFMODStream;
        case 4: return kMemFMODSample;
        case 8: return kMemFMODExtraDSP;
        default: return kMemFMOD;
    }
}

void* KitAllocate(unsigned int size, unsigned int type)
{
    return AllocateMemory(size, kKitAlignment, LabelForKitMemory(type), kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}

void* KitReallocate(void* ptr, unsigned int size, unsigned int type)
{
    return ReallocateMemory(ptr, size, kKitAlignment, LabelForKitMemory(type), kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}

void KitFree(void* ptr, unsigned int type)
{
    FreeMemory(ptr, LabelForKitMemory(type));
}

// Names reach the kit from stored clip data, so only the game's own places may be opened.
SoundKit::Result KitFileOpen(const char* name, int, unsigned int* fileSize, void** handle, void**)
{
    if (!name || !IsConfinedPath(name))
    {
        ErrorStringFormat("Refusing to open the sound file '%s': it lies outside the game's data", name ? name : "");
        return SoundKit::ERR_FILE_NOTFOUND;
    }
    File* file = TOVAN_NEW(File, kMemAudio)();
    if (!file)
        return SoundKit::ERR_MEMORY;
    const core::string path = ToAbsolutePath(core::string(name));
    if (!file->Open(path.c_str(), kFileOpenRead))
    {
        file->Close();
        TOVAN_DELETE(file, kMemAudio);
        return SoundKit::ERR_FILE_NOTFOUND;
    }
    const uint64_t size = file->GetSize();
    *fileSize = size > 0xFFFFFFFFull ? 0xFFFFFFFFu : unsigned(size);
    *handle = file;
    return SoundKit::OK;
}

SoundKit::Result KitFileClose(void* handle, void*)
{
    if (!handle)
        return SoundKit::ERR_FILE_BAD;
    File* file = static_cast<File*>(handle);
    const bool closed = file->Close();
    TOVAN_DELETE(file, kMemAudio);
    return closed ? SoundKit::OK : SoundKit::ERR_FILE_BAD;
}

SoundKit::Result KitFileRead(void* handle, void* buffer, unsigned int sizeBytes, unsigned int* bytesRead, void*)
{
    if (!handle)
        return SoundKit::ERR_INTERNAL;
    uint64_t read = 0;
    if (!static_cast<File*>(handle)->Read(sizeBytes, buffer, &read))
        return SoundKit::ERR_FILE_BAD;
    *bytesRead = unsigned(read);
    return read < sizeBytes ? SoundKit::ERR_FILE_EOF : SoundKit::OK;
}

SoundKit::Result KitFileSeek(void* handle, unsigned int position, void*)
{
    if (!handle)
        return SoundKit::ERR_INTERNAL;
    return static_cast<File*>(handle)->Seek(position, kFileSeekBegin) ? SoundKit::OK : SoundKit::ERR_FILE_BAD;
}

// The master unit's effect data is the host state: each block it passes adds its length to the
// clock every effect reads.
int32_t MasterProcess(AudioEffectState* state, float* in, float* out, uint32_t frames, int32_t inChannels, int32_t)
{
    static_cast<AudioEffectHostState*>(state->effectData)->dspTick.fetch_add(frames, std::memory_order_relaxed);
    std::memcpy(out, in, size_t(frames) * size_t(inChannels) * sizeof(float));
    return 0;
}
} // namespace

AudioEffectHostState& GetAudioEffectHostState()
{
    static AudioEffectHostState state;
    return state;
}

void InstallAudioMemoryCallbacks()
{
    SoundKit::Memory_Initialize(nullptr, 0, KitAllocate, KitReallocate, KitFree, SoundKit::MEMORY_ALL);
}

void InstallAudioFileCallbacks(SoundKit::System& system)
{
    AUDIO_KIT_CHECK(system.setFileSystem(KitFileOpen, KitFileClose, KitFileRead, KitFileSeek, -1));
}

AudioEffectDefinition MakeMasterEffectDefinition()
{
    AudioEffectDefinition definition = {};
    definition.structSize = sizeof(AudioEffectDefinition);
    definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
    std::snprintf(definition.name, sizeof(definition.name), "%s", "MasterDSP");
    definition.process = MasterProcess;
    return definition;
}

bool ReportAudioKitFailure(SoundKit::Result result, const char* call, const char* file, int line)
{
    LogFormatted(kLogError, file, line, 0, "%s(%d) : Error executing %s (%s)", file, line, call, (SoundKit::ErrorString)(result));
    return false;
}
