#pragma once
// An AudioManager in its slot whose sound system mixes offline: blocks are mixed only when a
// test asks, so clocks and traces are the same on every machine.
#include <gtest/gtest.h>
#include "External/SoundKit/SoundKit.h"
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioManager.h"
#include "Runtime/Core/Modules/AudioInterface.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>
#include "Runtime/Files/CurrentDirectory.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"

void RegisterAudioModule();

namespace audiotests
{
// A mono 16-bit WAV of `frames` silent frames.
inline std::string SilentWav(uint32_t frames)
{
    const uint32_t dataBytes = frames * 2;
    std::string bytes;
    auto text = [&](const char* s) { bytes.append(s, 4); };
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) bytes.push_back(char(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { bytes.push_back(char(v)); bytes.push_back(char(v >> 8)); };
    text("RIFF"); u32(36 + dataBytes); text("WAVE");
    text("fmt "); u32(16); u16(1); u16(1); u32(44100); u32(88200); u16(2); u16(16);
    text("data"); u32(dataBytes);
    bytes.append(dataBytes, '\0');
    return bytes;
}

// The engine's file layer over a fresh folder that is the current directory, the game's data.
inline void UseFolderAsGameData(const TemporaryFolder& folder)
{
    if (!IsFileSystemCreated())
    {
        SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
        CreateFileSystem();
    }
    SetCurrentDirectory(core::string(folder.Path().c_str()));
}

// The stored fields of the audio settings as an independent writer declares them, all but the
// last, which each test declares as it needs.
inline const char* const kStoredFields = R"({"name": "m_Volume", "type": "float"}, {"name": "Rolloff Scale", "type": "float"},
    {"name": "Doppler Factor", "type": "float"}, {"name": "Default Speaker Mode", "type": "int"}, {"name": "m_SampleRate", "type": "int"},
    {"name": "m_DSPBufferSize", "type": "int"}, {"name": "m_VirtualVoiceCount", "type": "int"}, {"name": "m_RealVoiceCount", "type": "int"},
    {"name": "m_SpatializerPlugin", "type": "string"}, {"name": "m_AmbisonicDecoderPlugin", "type": "string"}, {"name": "m_DisableAudio", "type": "bool"})";

// The settings object as an independent writer stores it with the given fields; `throughTree`
// tells whether the stored layout differed from the running one and was read field by field.
inline bool ReadSettingsWrittenByPython(AudioManager& settings, const std::string& fields, const std::string& values, bool* throughTree)
{
    const std::string description = R"({"types": [{"classID": 11, "className": "AudioManager", "fields": [)" + fields +
                                    R"(]}], "objects": [{"id": 1, "type": 0, "values": )" + values + "}]}";
    std::vector<uint8_t> file = WriteSerializedFileWithPython(description);
    if (file.empty())
        return false;
    SerializedFile* serialized = SerializedFile::Create();
    if (serialized->OpenFromMemory(file.data(), file.size(), 0) != kSerializedFileLoadSucceeded)
    {
        serialized->Release();
        return false;
    }
    const TypeTree* storedTree = nullptr;
    const bool read = serialized->ReadObject(1, 0, true, &storedTree, throughTree, settings);
    serialized->Release();
    return read;
}

// Records the kit's public calls whose name starts with a prefix, with their arguments, while it
// lives.
class KitTrace
{
public:
    explicit KitTrace(const char* prefix) : m_Prefix(prefix) { SoundKit::SetTraceSink(&KitTrace::Record, this); }
    ~KitTrace() { SoundKit::SetTraceSink(nullptr, nullptr); }
    std::vector<std::string> Calls() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Calls;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Calls.clear();
    }
    // The calls recorded, each "name(arguments)", in order.
    std::string Joined() const
    {
        std::string all;
        for (const std::string& call : Calls())
            all += call + "\n";
        return all;
    }

private:
    static void Record(void* context, const char* call, const char* arguments, SoundKit::Result)
    {
        KitTrace* trace = static_cast<KitTrace*>(context);
        std::lock_guard<std::mutex> lock(trace->m_Mutex);
        if (std::string(call).rfind(trace->m_Prefix, 0) == 0)
            trace->m_Calls.push_back(std::string(call) + "(" + arguments + ")");
    }
    std::string m_Prefix;
    mutable std::mutex m_Mutex;
    std::vector<std::string> m_Calls;
};

class AudioTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        playertests::EnsurePlayerObjectModel();
        SoundKit::ClearFaults();
        AudioManager::SetOutputTypeForNewSystems(SoundKit::OUTPUT_OFFLINE);
        manager = NewObject<AudioManager>();
        manager->Reset();
        SetManagerInContext(kAudioManagerSlot, manager);
    }
    void TearDown() override
    {
        SoundKit::ClearFaults();
        if (manager)
            DestroySingleObject(manager);
        AudioManager::SetOutputTypeForNewSystems(SoundKit::OUTPUT_AUTODETECT);
    }
    void Start() { manager->AwakeFromLoad(kDefaultAwakeFromLoad); }
    void MixBlocks(int blocks) { ASSERT_EQ(manager->GetFMODSystem()->mixBlocks(blocks, nullptr), SoundKit::OK); }
    // Plays the clip centred (no 3D panning) and mixes the blocks into out, two channels a frame.
    void PlayAndMix(AudioClip& clip, int blocks, std::vector<float>& out, SoundChannel& channel)
    {
        channel = clip.CreateChannel(true, 0);
        ASSERT_TRUE(channel.IsValid());
        SoundKit::Channel* kitChannel = channel->GetFMODChannel();
        ASSERT_NE(kitChannel, nullptr);
        ASSERT_EQ(kitChannel->set3DPanLevel(0.0f), SoundKit::OK);
        ASSERT_EQ(kitChannel->setPaused(false), SoundKit::OK);
        out.assign(size_t(manager->GetDSPBufferSize()) * 2 * size_t(blocks), 0.0f);
        ASSERT_EQ(manager->GetFMODSystem()->mixBlocks(unsigned(blocks), out.data()), SoundKit::OK);
    }

    AudioManager* manager = nullptr;
};

inline void RunLifecycleEntry(const CallbackArray<>& array, uint32_t index)
{
    reinterpret_cast<void (*)()>(array.GetEntry(index).function)();
}

inline void TrimLifecycleArray(CallbackArray<>& array, uint32_t count)
{
    while (array.GetCount() > count)
        array.Unregister(reinterpret_cast<CallbackArray<>::Function>(array.GetEntry(array.GetCount() - 1).function));
}

// Registers the audio module, runs its start-up entry for the test and its clean-up entry
// afterwards.
class AudioModuleTest : public AudioTest
{
protected:
    void SetUp() override
    {
        AudioTest::SetUp();
        EngineLifecycleCallbacks& registry = GetEngineLifecycleCallbacks();
        internalCalls = registry.afterInternalCallsRegistered.GetCount();
        engineInitialized = registry.afterEngineInitialized.GetCount();
        cleanup = registry.engineCleanup.GetCount();
        ::RegisterAudioModule();
        RunLifecycleEntry(registry.afterEngineInitialized, engineInitialized);
    }
    void TearDown() override
    {
        EngineLifecycleCallbacks& registry = GetEngineLifecycleCallbacks();
        if (GetAudioInterface())
            RunLifecycleEntry(registry.engineCleanup, cleanup);
        TrimLifecycleArray(registry.afterInternalCallsRegistered, internalCalls);
        TrimLifecycleArray(registry.afterEngineInitialized, engineInitialized);
        TrimLifecycleArray(registry.engineCleanup, cleanup);
        AudioTest::TearDown();
    }
    uint32_t internalCalls = 0, engineInitialized = 0, cleanup = 0;
};
} // namespace audiotests
