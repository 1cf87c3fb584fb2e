#pragma once
// The bundle loads that scripts and downloads start: from a file at a path and byte offset, and
// from a block of memory. Each runs asynchronously (background jobs, then the preload manager's
// integration on the main thread) or synchronously on the calling thread.
//
// A file is first opened where it lies; only an archive that cannot be read in place is read in
// chunks of at most 128 KiB and converted into an in-memory folder. Memory is always converted,
// on the converter's own thread.
#include "Modules/AssetBundle/Loading/AssetBundleStreamedLoadOperation.h"
#include "Runtime/Core/Hash/Hash128.h"

class AssetBundleLoadFromFileOperation : public AssetBundleStreamedLoadOperation
{
public:
    static constexpr uint64_t kReadChunkSize = 131072;

    explicit AssetBundleLoadFromFileOperation(MemLabelIdentifier label);

    // The path, and its last component as the bundle's name in messages.
    void SetPath(const core::string& path);
    const core::string& GetPath() const { return m_Path; }

    // Open, and when needed read and feed, on background workers; then the preload queue.
    void LoadAsync();
    // Afterwards the caller reads GetAssetBundleInstanceID (0 on failure) and drops its reference.
    void LoadSync();

    // kOpenedInPlace, kNeedsConversion or kOpenFailed.
    int32_t OpenInPlace();
    bool ReadAndFeed();

    uint64_t m_Offset = 0;

private:
    core::string m_Path;
};

class AssetBundleMemoryLoadOperation : public AssetBundleStreamedLoadOperation
{
public:
    explicit AssetBundleMemoryLoadOperation(MemLabelIdentifier label);

    // The bytes are read only during the call.
    void LoadAsync(const void* bytes, uint64_t length);
    void LoadSync(const void* bytes, uint64_t length);

private:
    static void FinishFeedingJob(void* operation);
};

// A bundle read from a script's stream object. Each reader of the stream (the in-place open, and
// the chunked read when the archive must be converted) gets its own accessor over the stream,
// made by the source, which keeps the script object alive for as long as the operation lives.
class ManagedStream;
class ManagedStreamSource
{
public:
    // A new stream reader allocated under the label; null when none can be made.
    virtual ManagedStream* CreateReader(MemLabelIdentifier label) = 0;
    // The operation is done with the source.
    virtual void Release() = 0;

protected:
    virtual ~ManagedStreamSource() = default;
};

class AssetBundleLoadFromManagedStreamOperation : public AssetBundleStreamedLoadOperation
{
public:
    // Takes over the source.
    AssetBundleLoadFromManagedStreamOperation(MemLabelIdentifier label, ManagedStreamSource* source);
    ~AssetBundleLoadFromManagedStreamOperation() override;

    void LoadAsync();
    void LoadSync();
    int32_t OpenInPlace();
    bool ReadAndFeed();

    // The managed read buffer of each reader; 0 is the reader's default of 32 KiB.
    uint32_t m_ReadBufferSize = 0;

private:
    bool MakeEntry(FileEntryData& entry);

    ManagedStreamSource* m_Source;
};

// A downloaded bundle identified by URL, name and version hash: served from the bundle cache when a
// valid version folder exists; otherwise the bytes its creator feeds are stored under that
// version in the cache.
class AssetBundleLoadFromCacheOperation : public AssetBundleStreamedLoadOperation
{
public:
    AssetBundleLoadFromCacheOperation(MemLabelIdentifier label, const core::string& url);

    void LoadAsync();
    void LoadSync();
    bool TryLoadFromCache() override;

    core::string m_CacheName;
    Hash128 m_Hash;

private:
    static void CacheJob(void* operation);
    // Only a folder inside the current writable cache that no one holds locked is deleted.
    static void DeleteUnusableVersion(const core::string& folder);

    core::string m_URL;
};

// Runs the job on a background worker, or at once when there is no background queue.
void ScheduleBundleLoadJob(void (*job)(void*), void* operation);
