#pragma once
// The kit's foundation: the allocator and error callbacks that every other kit object reports
// through. One foundation exists at a time; the physics library underneath keeps process-wide
// state (its allocator hooks, contact and pair callbacks, the deactivation time), which the
// foundation's creation resets and its release restores.
#include <cstddef>
#include <cstdint>

namespace pk
{
// The kit's version number; the older 3.3.1 number is accepted too, so that callers written
// against either build link the same kit.
const uint32_t kKitVersion = 0x03030300;
const uint32_t kKitVersionCompatible = 0x03030100;

enum ErrorCode : int32_t
{
    kNoError = 0,
    kDebugInfo = 1,
    kDebugWarning = 2,
    kInvalidParameter = 4,
    kInvalidOperation = 8,
    kOutOfMemory = 16,
    kInternalError = 32,
    kAbort = 64,
    kPerfWarning = 128,
    kMaskAll = -1,
};

class AllocatorCallback
{
public:
    virtual ~AllocatorCallback() = default;
    // Must return 16-byte aligned memory or null.
    virtual void* allocate(size_t size, const char* typeName, const char* file, int line) = 0;
    virtual void deallocate(void* ptr) = 0;
};

class ErrorCallback
{
public:
    virtual ~ErrorCallback() = default;
    virtual void reportError(ErrorCode code, const char* message, const char* file, int line) = 0;
};

class Foundation
{
public:
    // Codes whose bit is clear in the mask are not passed to the error callback.
    void setErrorLevel(uint32_t mask) { m_ErrorLevel = mask; }
    uint32_t getErrorLevel() const { return m_ErrorLevel; }
    AllocatorCallback& getAllocator() const { return m_Allocator; }
    ErrorCallback& getErrorCallback() const { return m_ErrorCallback; }
    // Formats the message and hands it to the error callback when the level lets it through.
    void report(ErrorCode code, const char* file, int line, const char* format, ...) __attribute__((format(printf, 5, 6)));
    void release();

private:
    friend Foundation* createFoundation(uint32_t, AllocatorCallback&, ErrorCallback&);
    Foundation(AllocatorCallback& allocator, ErrorCallback& errors) : m_Allocator(allocator), m_ErrorCallback(errors) {}

    AllocatorCallback& m_Allocator;
    ErrorCallback& m_ErrorCallback;
    uint32_t m_ErrorLevel = 0xFFFFFFFFu;
};

// Null when the version is not the kit's or a foundation already exists (reported through the
// given error callback).
Foundation* createFoundation(uint32_t version, AllocatorCallback& allocator, ErrorCallback& errors);
// The live foundation, or null.
Foundation* getFoundation();
} // namespace pk
