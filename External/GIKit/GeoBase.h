#pragma once
// The GI kit's base services: the releasable-object interface, 128-bit identifiers, the one
// global allocator and the log. The kit knows nothing of the engine: the engine installs its
// allocator object and its log handlers at start and removes them at clean-up.
#include <cstddef>
#include <cstdint>
#include <new>

namespace Geo
{
// Objects the kit hands across its boundary free themselves through Release.
class IGeoReleasable
{
public:
    virtual void Release() = 0;

protected:
    virtual ~IGeoReleasable() = default;
};

// A 128-bit identifier, ordered by its first word, then its second, both unsigned.
struct GeoGuid
{
    uint64_t a = 0;
    uint64_t b = 0;

    static const GeoGuid Invalid;  // every bit set

    friend bool operator==(const GeoGuid& x, const GeoGuid& y) { return x.a == y.a && x.b == y.b; }
    friend bool operator!=(const GeoGuid& x, const GeoGuid& y) { return !(x == y); }
    friend bool operator<(const GeoGuid& x, const GeoGuid& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; }
};
static_assert(sizeof(GeoGuid) == 16, "a guid is two 64-bit words");

// The allocator every kit object comes from. Allocate answers null when it cannot; Free of null
// does nothing.
class IGeoMemoryAllocator
{
public:
    virtual void* Allocate(size_t size, size_t alignment, const char* file, int line, const char* tag) = 0;
    virtual void Free(void* block, const char* file, int line, const char* tag) = 0;

protected:
    ~IGeoMemoryAllocator() = default;
};

// System allocation; alignments below 8 are raised to 8.
class AnsiAllocator final : public IGeoMemoryAllocator
{
public:
    void* Allocate(size_t size, size_t alignment, const char* file, int line, const char* tag) override;
    void Free(void* block, const char* file, int line, const char* tag) override;
};

// Null restores the kit's own AnsiAllocator. Installed before any kit object exists and removed
// after the last is gone: objects are freed by the allocator that made them.
void SetMemoryAllocator(IGeoMemoryAllocator* allocator);
IGeoMemoryAllocator* GetMemoryAllocator();

void* GeoAlloc(size_t size, size_t alignment, const char* file, int line, const char* tag);
void GeoFree(void* block, const char* file, int line, const char* tag);

#define GEO_ALLOC(size, alignment) ::Geo::GeoAlloc((size), (alignment), __FILE__, __LINE__, "GIKit")
#define GEO_FREE(block) ::Geo::GeoFree((block), __FILE__, __LINE__, "GIKit")

// Constructs T in kit memory; null when the allocation fails. T's constructor must not fail.
template<class T, class... Args>
T* GeoNew(size_t alignment, Args&&... args)
{
    void* block = GEO_ALLOC(sizeof(T), alignment < alignof(T) ? alignof(T) : alignment);
    return block != nullptr ? new (block) T(static_cast<Args&&>(args)...) : nullptr;
}
template<class T>
void GeoDelete(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    GEO_FREE(object);
}

// Log severities: each is one bit, so a handler may take several.
enum LogSeverity : uint32_t
{
    kLogDebug = 1,
    kLogInfo = 2,
    kLogWarning = 8,
    kLogError = 16,
    kLogCritical = 32,
};

typedef void (*LogHandler)(uint32_t severity, const char* text);
// The handler receives the formatted text of every message whose severity is in the mask.
// At most 8 handlers; adding one already present only widens its mask.
bool AddLogHandler(LogHandler handler, uint32_t severityMask);
void RemoveLogHandler(LogHandler handler);
void GeoPrintf(uint32_t severity, const char* format, ...) __attribute__((format(printf, 2, 3)));
}  // namespace Geo

