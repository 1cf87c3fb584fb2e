/*
 * Turns archive bytes that arrive in pieces into a data file that can be read in place, then opens
 * that file for the bundle load. FeedData makes the converter and passes bytes to it; the
 * converter calls back into PrepareOutput to choose and lock a folder, and into ValidateDirectory
 * to refuse archives without serialized files. FinishFeeding ends the conversion, settles the CRC,
 * moves a cached entry into place and opens the result. m_DataPath follows the folder that holds
 * the data, and a non-empty m_CacheEntryName marks a load bound for the cache. Failures meet in
 * SetResult, which keeps the first code.
 */
#include "Modules/AssetBundle/Loading/AssetBundleStreamedLoadOperation.h"
#include <atomic>
#include "Modules/AssetBundle/BundleCache.h"
#include "Modules/AssetBundle/Cache/CacheLayout.h"
#include "Modules/AssetBundle/Cache/CachingManager.h"
#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Files/FileHelpers.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemTypes.h"
#include "Runtime/Files/PathFunctions.h"
#include "Runtime/Memory/MemoryMacros.h"

const char* const AssetBundleStreamedLoadOperation::kMemoryFolderName = "TovanAssetBundle";

namespace
{
const char kLockFileName[] = "__lock";
const char kDataFileName[] = "__data";
const int32_t kLockExclusive = 2;
const uint32_t kMemoryFolderAttempts = 100;

// Shared by every load in the process and atomic, because converters of different loads may choose
// their folders on different threads at the same time.
std::atomic<uint32_t> s_MemoryFolderCounter{0};

core::string InFolder(const core::string& folder, const char* name)
{
    return JoinPath(folder, core::string(name));
}
}

AssetBundleStreamedLoadOperation::AssetBundleStreamedLoadOperation(MemLabelIdentifier label)
    : AssetBundleLoadOperation(label)
    , m_CacheEntryName(kMemString)
{
}

AssetBundleStreamedLoadOperation::~AssetBundleStreamedLoadOperation()
{
    // The converter goes first: it holds this operation as its listener and writes into the locked
    // folder. The lock and the cache reference are given up after it.
    DestroyConverter();
    (void)m_LockFile.Close();
    ReleaseCache();
}

void AssetBundleStreamedLoadOperation::DestroyConverter()
{
    TOVAN_DELETE(m_Converter, kMemFile);
    m_Converter = nullptr;
}

void AssetBundleStreamedLoadOperation::ReleaseCache()
{
    if (m_Cache == nullptr)
        return;
    m_Cache->Release();
    // Cleared so that a repeated call does nothing; the folder routines, MoveIntoCache and the
    // destructor may each call this for the same load.
    m_Cache = nullptr;
}

float AssetBundleStreamedLoadOperation::GetProgress() const
{
    if (GetAssetBundleInstanceID() != 0)
        return 1.0f;
    // Conversion counts for nine tenths and the base operation for the rest: half converted with
    // the base at 0 gives 0.45, fully converted with the base at 0.5 gives 0.95. Only a registered
    // bundle, tested above, answers 1 outright.
    return 0.9f * m_ConversionProgress + 0.1f * AssetBundleLoadOperation::GetProgress();
}

void AssetBundleStreamedLoadOperation::SetPriority(int32_t priority)
{
    AssetBundleLoadOperation::SetPriority(priority);
    // Before the first FeedData there is no converter to tell; FeedData hands it the stored
    // priority when it makes one.
    if (m_Converter != nullptr)
        m_Converter->SetThreadPriority(priority);
}

uint64_t AssetBundleStreamedLoadOperation::GetArchiveSize() const
{
    return m_Converter != nullptr ? m_Converter->GetSourceArchiveSize() : 0;
}

bool AssetBundleStreamedLoadOperation::FeedData(const void* bytes, uint64_t length)
{
    if (GetResult() != kAssetBundleLoadPending || HasArchiveStorage())
        return false;
    if (m_Converter == nullptr)
    {
        // Made on the first call, even one with no bytes. The member is set before AddData runs
        // because CreateCacheOutputFolder, reached through the converter's callback, reads
        // m_Converter for its size estimate.
        m_Converter = TOVAN_NEW(ArchiveStorageConverter, kMemFile)(this, m_ConverterThreaded);
        m_Converter->SetThreadPriority(GetPriority());
    }
    if (bytes != nullptr && length != 0 && m_Converter->AddData(bytes, length) < 0)
    {
        // If a callback already recorded a code during AddData, such as
        // kAssetBundleLoadCacheFailed, that one stays and this one is dropped.
        SetResult(kAssetBundleLoadDecompressFailed);
        return false;
    }
    m_ConversionProgress = m_Converter->GetProgress();
    return true;
}

bool AssetBundleStreamedLoadOperation::PrepareOutput(ArchiveStorageConverter& converter, ArchiveStorageReader&)
{
    // The cache is tried first and memory is the fallback, so a full or unwritable cache alone
    // does not fail the load; only losing both does.
    if (!CreateCacheOutputFolder() && !CreateMemoryOutputFolder())
    {
        SetResult(kAssetBundleLoadCacheFailed);
        return false;
    }
    (void)SetFileFlags(m_DataPath, 3, 3);
    if (!m_LockFile.Open(InFolder(m_DataPath, kLockFileName), kFileOpenWrite, 0))
    {
        SetResult(kAssetBundleLoadCacheFailed);
        return false;
    }
    (void)m_LockFile.Lock(kLockExclusive);
    // Uses the manager only if one exists, so an uncached load does not create it just to read the
    // compression setting.
    const CachingManager* caching = GetCachingManagerIfCreated();
    const bool compress = caching != nullptr ? caching->IsCompressionEnabled() : kCachingCompressionByDefault;
    const int32_t kind = compress ? kCompressionLZ4 : kCompressionNone;
    if (converter.OpenOutput(InFolder(m_DataPath, kDataFileName), kind, kOutputChunkSize))
        return true;
    SetResult(kAssetBundleLoadDecompressFailed);
    return false;
}

bool AssetBundleStreamedLoadOperation::CreateCacheOutputFolder()
{
    if (m_CacheEntryName.empty())
        return false;
    // Drops a cache kept from an earlier attempt, since the next line overwrites the pointer and
    // that reference would be lost.
    ReleaseCache();
    m_Cache = GetCachingManager().RetainCurrentCacheForWriting();
    if (m_Cache == nullptr)
        return false;
    const core::string finalPath = m_Cache->GetPathInCache(m_CacheEntryName, false);
    if (finalPath.empty())
        return false;
    // An older entry of the same name is deleted before anything is written, so the later move
    // finds its target free. If it cannot be deleted, the load falls back to memory.
    if (DirectoryExists(finalPath) && !DeleteFileOrDirectory(finalPath))
    {
        WarningStringFormat("Couldn't remove existing cached file '%s'.", finalPath.c_str());
        return false;
    }
    const uint64_t needed = m_Converter->EstimateOutputSize();
    // MakeRoom is asked only when the free space is short: with 10 MB free and 8 MB needed it is
    // not called, with 12 MB needed it must succeed.
    if (m_Cache->GetSpaceFree() < needed && !m_Cache->MakeRoom(needed))
    {
        WarningStringFormat("Not enough space in cache to write file '%s'.", finalPath.c_str());
        return false;
    }
    const core::string temporary = CreateCacheTempFolder();
    if (temporary.empty() || (!DirectoryExists(temporary) && !CreateDirectory(temporary)))
    {
        WarningStringFormat("Couldn't create temporary cache directory '%s'!", temporary.c_str());
        return false;
    }
    // The data is written to a temporary folder and reaches its final name only in MoveIntoCache,
    // so a broken conversion does not leave a half-written entry under that name.
    m_DataPath = temporary;
    m_DataPathIsInCache = true;
    return true;
}

// One engine-made component under "mem:/": a path taken from the archive could climb out of the
// folder or name another bundle's.
bool AssetBundleStreamedLoadOperation::CreateMemoryOutputFolder()
{
    // An empty entry name makes MoveIntoCache return at once, so after a failed cache attempt the
    // in-memory data is not moved. The cache reference of that attempt is given back too.
    m_CacheEntryName.clear();
    ReleaseCache();
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr || fileSystem->AcquireMemoryFileSystem() == nullptr)
        return false;
    for (uint32_t attempt = 0; attempt < kMemoryFolderAttempts; ++attempt)
    {
        // The counter advances on each try, so a taken name is not tried again; the first folder
        // of the process is "mem:/TovanAssetBundle1". After kMemoryFolderAttempts failures the
        // search gives up.
        const core::string folder = FormatString("mem:/%s%u", kMemoryFolderName, s_MemoryFolderCounter.fetch_add(1) + 1);
        if (DirectoryExists(folder) || !CreateDirectory(folder))
            continue;
        m_DataPath = folder;
        m_DataPathIsInCache = false;
        return true;
    }
    // Pairs with the acquire above. On success the reference is kept, because the folder just made
    // lives in that file system.
    fileSystem->ReleaseMemoryFileSystem();
    return false;
}

bool AssetBundleStreamedLoadOperation::ValidateDirectory(ArchiveStorageConverter& converter, ArchiveStorageReader&)
{
    const ArchiveDirectory* directory = converter.GetDirectory();
    if (directory != nullptr && DirectoryHasSerializedFile(*directory))
        return true;
    SetResult(kAssetBundleLoadNotValidBundle);
    return false;
}

bool AssetBundleStreamedLoadOperation::FinishFeeding()
{
    if (GetResult() != kAssetBundleLoadPending || HasArchiveStorage())
        return false;
    if (CompleteConversion())
    {
        m_ConversionProgress = 1.0f;
        return true;
    }
    // Covers the failures that return false without a code of their own, such as a missing
    // converter; a more exact code recorded earlier wins over it.
    SetResult(kAssetBundleLoadDecompressFailed);
    return false;
}

bool AssetBundleStreamedLoadOperation::CompleteConversion()
{
    if (m_Converter == nullptr)
        return false;
    uint32_t crc = 0;
    const bool finished = m_Converter->Finish(&crc);
    // The converter is destroyed before the data file is opened for reading or its folder is
    // moved, whether or not Finish succeeded.
    DestroyConverter();
    if (!finished || m_DataPath.empty())
        return false;
    const core::string dataFile = InFolder(m_DataPath, kDataFileName);
    if (m_ExpectedCRC != 0)
    {
        // A zero here means that the converter has no CRC to compare. The written file is then
        // opened once while m_ExpectedCRC is still set, so that the base checks it, and closed
        // again so that the folder can be moved.
        if (crc == 0)
        {
            if (OpenArchiveFromPath(dataFile, 0) != kOpenedInPlace)
                return false;
            DestroyArchiveStorage();
        }
        else if (crc != m_ExpectedCRC)
        {
            const core::string text = FormatString("CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'",
                                                   m_ExpectedCRC, crc, m_BundleName.c_str());
            SetResult(kAssetBundleLoadInvalidCRC, text.c_str());
            return false;
        }
        // The CRC is settled by now; zero keeps the final open below from checking the same data
        // again.
        m_ExpectedCRC = 0;
    }
    if (!MoveIntoCache())
        return false;
    return OpenArchiveFromPath(InFolder(m_DataPath, kDataFileName), 0) == kOpenedInPlace;
}

bool AssetBundleStreamedLoadOperation::MoveIntoCache()
{
    // In-memory data stays where it is, with its lock file still open until the destructor closes
    // it. For a cached entry the lock is undone and deleted first, so it does not travel into the
    // final folder and no open handle hinders the move.
    if (m_CacheEntryName.empty())
        return true;
    (void)m_LockFile.Lock(kFileLockUnlock);
    (void)m_LockFile.Close();
    (void)DeleteFileOrDirectory(InFolder(m_DataPath, kLockFileName));
    const core::string temporary = m_DataPath;
    const core::string& cacheFolder = m_Cache->path;
    if (cacheFolder.empty() || (!DirectoryExists(cacheFolder) && !CreateDirectoryRecursive(cacheFolder)))
    {
        const core::string text = FormatString("Couldn't create cache folder '%s' when caching AssetBundle '%s'.", temporary.c_str(), m_BundleName.c_str());
        SetResult(kAssetBundleLoadCacheFailed, text.c_str());
        return false;
    }
    const core::string finalPath = m_Cache->GetPathInCache(m_CacheEntryName, false);
    const core::string parent = GetParentPath(finalPath);
    if (finalPath.empty() || parent.empty() || (!DirectoryExists(parent) && !CreateDirectoryRecursive(parent)))
        return false;
    if (!MoveCacheEntry(temporary, finalPath))
    {
        const core::string text = FormatString("Couldn't move cache data '%s' into place '%s' when caching AssetBundle '%s'.",
                                               temporary.c_str(), finalPath.c_str(), m_BundleName.c_str());
        SetResult(kAssetBundleLoadCacheFailed, text.c_str());
        return false;
    }
    // The temporary folder is gone; from here the final folder is the one to give back.
    m_DataPath = finalPath;
    dynamic_array<core::string> files(kMemTempAlloc);
    files.push_back(core::string(kDataFileName));
    // Written after the move, straight into the final folder. The return value is the size of the
    // info file, and 0 means that writing failed.
    const int32_t infoBytes = WriteVersionInfoFileNow(finalPath, files);
    if (infoBytes == 0)
    {
        const core::string text = FormatString("Couldn't write cache header file when caching AssetBundle '%s'.", m_BundleName.c_str());
        SetResult(kAssetBundleLoadCacheFailed, text.c_str());
        return false;
    }
    File data;
    uint64_t size = 0;
    if (data.Open(InFolder(finalPath, kDataFileName).c_str(), kFileOpenRead))
    {
        size = data.GetSize();
        (void)data.Close();
    }
    m_Cache->MarkInUse(finalPath);
    // The index counts data and info together: 1000 bytes of data and 40 of info are entered as
    // 1040. The entry is marked in use beforehand.
    m_Cache->AddIndexEntry(finalPath, int64_t(size) + infoBytes);
    // Comes last, since the calls above still go through m_Cache.
    ReleaseCache();
    return true;
}
