#pragma once
// The audio module's service to the rest of the engine. Everything outside audio reaches it only
// through this interface, which is null before engine initialisation and after clean-up; every
// caller tests for null and then does nothing.
// Threads: main thread.
#include <cstdint>

class IAudio
{
public:
    virtual ~IAudio() {}
    virtual void SetListenerPause(bool paused) = 0;
    virtual void SetPause(bool paused) = 0;
    virtual void FixedUpdate() = 0;
    virtual void Update() = 0;
    virtual uint64_t GetDSPClock() = 0;
    virtual int32_t GetOutputSampleRate() = 0;
    virtual int32_t GetDSPBufferSize() = 0;
    virtual void AwakeAudioManagerFromLoad(int32_t mode) = 0;
    // A 16-byte device GUID or null for the default device; false without a manager.
    virtual bool SetOutputDevice(const uint8_t* guid) = 0;
    virtual void SetPreferredRecordDeviceGUID(const uint8_t* guid) = 0;
    virtual int32_t GetNumOutputDrivers() = 0;
    // True without a manager.
    virtual bool IsAudioDisabled() = 0;
};
