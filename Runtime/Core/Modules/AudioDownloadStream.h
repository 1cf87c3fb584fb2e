#pragma once
// A download in progress that an audio clip plays from, made by the download side around its
// buffer. Reference counted: every holder adds one reference and releases it when done.
// Threads: the download writes under the stream's lock; readers (the sound system's loading and
// streaming threads) hold the lock between their first and last access to the data.
#include <cstdint>

class AudioDownloadStream
{
public:
    virtual ~AudioDownloadStream() {}
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual bool IsFinished() const = 0;

    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // The size the download will have; the data and the bytes received so far (under the lock).
    virtual uint32_t GetTotalSize() const = 0;
    virtual const uint8_t* GetData() const = 0;
    virtual uint32_t GetDownloadedBytes() const = 0;
    // How far the download is (0 to 1) and the seconds it still needs: a movie playing from it
    // judges from these whether it can play through.
    virtual float GetProgress() const { return IsFinished() ? 1.0f : 0.0f; }
    virtual double GetEstimatedTimeLeft() const { return 0.0; }
};
