#pragma once
// A bundle load from bytes that arrive in pieces (a download, a block of memory, a file that
// cannot be read in place): the converter rewrites them into a readable archive in an output
// folder, a version folder of the bundle cache when the creator named a cache entry and the cache
// has room, else a uniquely named folder of the in-memory file system. When the bytes are all in,
// the CRC is checked, a cache entry is moved into place with its info file, and the written
// archive is opened through the load-operation base.
//
// Output folder: "__lock" (kept open and locked while writing) and "__data" (the archive); a
// cache entry also gets "__info" when it is moved into place.
//
// Threads: FeedData and FinishFeeding on one feeding thread at a time; the listener calls run
// where the converter works (that thread, or the converter's worker when threaded).
#include "Modules/AssetBundle/Loading/ArchiveStorageConverter.h"
#include "Modules/AssetBundle/Loading/AssetBundleLoadOperation.h"
#include "Runtime/Files/FileHandle.h"

class BundleCache;

class AssetBundleStreamedLoadOperation : public AssetBundleLoadOperation, public ArchiveConverterListener
{
public:
    // The folder every bundle that is not cached is written under, with a counter after it.
    static const char* const kMemoryFolderName;
    static constexpr uint32_t kOutputChunkSize = 0x20000;

    explicit AssetBundleStreamedLoadOperation(MemLabelIdentifier label);
    ~AssetBundleStreamedLoadOperation() override;

    float GetProgress() const override;
    void SetPriority(int32_t priority) override;

    // False once a result is recorded or the archive was opened another way.
    bool FeedData(const void* bytes, uint64_t length);
    // True when the archive is written, placed and opened.
    bool FinishFeeding();
    uint64_t GetArchiveSize() const;

    virtual bool TryLoadFromCache() { return false; }
    bool PrepareOutput(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) override;
    bool ValidateDirectory(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) override;

    // The version folder to create inside the cache; empty: the bundle is not cached.
    core::string m_CacheEntryName;
    bool m_ConverterThreaded = false;

protected:
    ArchiveStorageConverter* GetConverter() const { return m_Converter; }

private:
    bool CreateCacheOutputFolder();
    bool CreateMemoryOutputFolder();
    bool CompleteConversion();
    bool MoveIntoCache();
    void ReleaseCache();
    void DestroyConverter();

    BundleCache* m_Cache = nullptr;
    ArchiveStorageConverter* m_Converter = nullptr;
    float m_ConversionProgress = 0.0f;
    FileHandle m_LockFile;
};
