#pragma once
// The steps every bundle load ends in, whatever the bytes came from: open the archive in place
// (checking its form and CRC), and later, on the main thread, mount it, load its serialized
// files, run the compatibility checks, take or make the bundle object and register it. A source
// variant gets the archive into a readable file, then opens it through this base.
//
// Results: the first non-zero code recorded wins; it is stored with a full fence and read without
// a lock, so IsDone answers on any thread as soon as a failure is known. The message lives under
// m_ErrorMutex.
//
// Lifetime: created with two references, one for the creator's handle and one for the load
// pipeline, which QueueAndRelease or CompleteAndRelease drops.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Scene/PreloadManagerOperation.h"
#include "Runtime/Threads/Mutex.h"

class ArchiveStorageReader;
struct ArchiveDirectory;
class FileEntryData;

enum AssetBundleLoadResult : int32_t
{
    kAssetBundleLoadPending = 0,
    kAssetBundleLoadCancelled = 1,
    kAssetBundleLoadInvalidCRC = 2,
    kAssetBundleLoadCacheFailed = 3,
    kAssetBundleLoadNotValidBundle = 4,
    kAssetBundleLoadNoSerializedData = 5,
    kAssetBundleLoadIncompatible = 6,
    kAssetBundleLoadAlreadyLoaded = 7,
    kAssetBundleLoadReadFailed = 8,
    kAssetBundleLoadDecompressFailed = 9,
};

// Some node of the directory holds a serialized file; an empty directory answers false.
bool DirectoryHasSerializedFile(const ArchiveDirectory& directory);

class AssetBundleLoadOperation : public PreloadManagerOperation
{
public:
    // Answers of the open routines.
    static constexpr int32_t kOpenedInPlace = 0;
    static constexpr int32_t kNeedsConversion = 1;
    static constexpr int32_t kOpenFailed = -1;

    explicit AssetBundleLoadOperation(MemLabelIdentifier label);
    ~AssetBundleLoadOperation() override;

    bool IsDone() const override;
    void Perform() override {}
    void IntegrateMainThread() override;

    void SetResult(int32_t code, const char* text = nullptr);
    void Cancel() { SetResult(kAssetBundleLoadCancelled); }
    int32_t GetResult() const { return m_Result.load(std::memory_order_acquire); }
    core::string GetErrorMessage();
    core::string FormatResultMessage(int32_t code) const;
    uint64_t GetDataSize() const { return m_DataSize; }
    InstanceID GetAssetBundleInstanceID() const { return m_AssetBundleInstanceID.load(std::memory_order_acquire); }

    int32_t OpenArchiveFromPath(const core::string& path, uint64_t startOffset);
    int32_t OpenArchiveFromFileEntry(const FileEntryData& entry, uint64_t startOffset, bool manageFile);
    bool VerifyCRC();
    void DestroyArchiveStorage();
    bool HasArchiveStorage() const { return m_ArchiveStorage != nullptr; }

    void QueueAndRelease();
    void CompleteAndRelease();
    bool CompleteOnCurrentThread();
    void LogLoadError();

    // Set by the creator before the source work starts.
    core::string m_BundleName;
    uint32_t m_ExpectedCRC = 0;
    bool m_CompatibilityChecks = true;

protected:
    bool LoadAssetBundleFromArchive();
    bool CreateOrFindAssetBundle(const core::string& firstSerializedFile);
    // Without the log: the result of building the bundle, false when nothing was built.
    bool Complete();

    // The folder holding converted data until a bundle takes it over.
    core::string m_DataPath;
    bool m_DataPathIsInCache = false;
    ArchiveStorageReader* m_ArchiveStorage = nullptr;
    uint64_t m_DataSize = 0;

private:
    int32_t FinishOpen(int32_t openResult);
    void SetErrorMessage(int32_t code, const char* text);

    std::atomic<InstanceID> m_AssetBundleInstanceID{0};
    std::atomic<int32_t> m_Result{kAssetBundleLoadPending};
    core::string m_ErrorMessage;
    Mutex m_ErrorMutex;
};
