#pragma once
// What a script-stream file needs of a script's Stream object: the three static helpers of the
// managed core module (ManagedStreamRead, ManagedStreamSeek, ManagedStreamLength) and one managed
// byte array as the read buffer. The scripting bridge implements it over its runtime; each call
// attaches the calling thread to the runtime for its duration, so any thread may use it.
//
// The read buffer lives in the managed heap, where the collector may move it: its address is
// asked for after each call and used only until the next call into the runtime.
#include <cstdint>

enum ManagedStreamMethod : int32_t
{
    kManagedStreamRead,
    kManagedStreamSeek,
    kManagedStreamLength,
};

// Origins of ManagedStreamSeek, as the managed stream numbers them.
enum ManagedSeekOrigin : int32_t
{
    kManagedSeekBegin = 0,
    kManagedSeekCurrent = 1,
    kManagedSeekEnd = 2,
};

class ManagedStream
{
public:
    virtual ~ManagedStream() {}

    // False once the stream's handle was released or when the helper was not found.
    virtual bool HasMethod(ManagedStreamMethod method) = 0;
    // ManagedStreamSeek(offset, origin, stream, out position); false on a managed exception.
    virtual bool Seek(int64_t offset, ManagedSeekOrigin origin, int64_t& newPosition) = 0;
    // Creates the managed byte array of `size` bytes and holds it with a strong handle; false
    // when the array or its handle cannot be made.
    virtual bool CreateReadBuffer(uint32_t size) = 0;
    virtual bool HasReadBuffer() = 0;
    // ManagedStreamRead(buffer, 0, count, stream, out count): fills the buffer from its start;
    // false on a managed exception.
    virtual bool Read(int32_t count, int32_t& bytesRead) = 0;
    // The buffer's first element as of now; null without a buffer.
    virtual const uint8_t* GetReadBufferData() = 0;
    // ManagedStreamLength(stream, out length); false on a managed exception.
    virtual bool Length(int64_t& length) = 0;
    // Releases the stream's and the buffer's handles; afterwards HasMethod answers false.
    virtual void Release() = 0;
};
