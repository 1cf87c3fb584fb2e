/*
 * Takes a bundle archive from its opening to a registered AssetBundle, and keeps the one result a
 * failed load ends with. The open helpers decide whether the archive can be read in place and
 * check its CRC; Complete then mounts it, loads its serialized files and finds or creates the
 * bundle object. The reader and the data folder belong to the operation until
 * CreateOrFindAssetBundle hands them to the bundle; what is still held goes in the destructor.
 * Once a result is set, Complete loads nothing.
 */
#include "Modules/AssetBundle/Loading/AssetBundleLoadOperation.h"
#include "Modules/AssetBundle/AssetBundle.h"
#include "Modules/AssetBundle/AssetBundleManager.h"
#include "Modules/AssetBundle/AssetBundleNames.h"
#include "Modules/AssetBundle/AssetBundleUnloading.h"
#include "Modules/AssetBundle/Cache/CachingManager.h"
#include "Modules/AssetBundle/Loading/MountedBundleArchive.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Files/ArchiveRedirectFileSystem.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/PathFunctions.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Scene/PreloadManager.h"
#include "Runtime/Serialization/PersistentManager.h"

namespace
{
const uint64_t kCRCPieceSize = 32768;
// The persistent manager's load options for a bundle's serialized files.
const uint32_t kBundleStreamLoadOptions = 256;

const char* ResultMessageFormat(int32_t code)
{
    // Each format takes the bundle name as its one %s, and FormatResultMessage passes nothing
    // else, so a new text needs exactly one as well.
    switch (code)
    {
        case kAssetBundleLoadCancelled: return "Cancelled loading AssetBundle '%s'.";
        case kAssetBundleLoadInvalidCRC: return "AssetBundle '%s' has invalid crc!";
        case kAssetBundleLoadCacheFailed: return "Failed to initialize cache for the AssetBundle '%s'.";
        case kAssetBundleLoadNotValidBundle: return "The '%s' file is not a valid AssetBundle.";
        case kAssetBundleLoadNoSerializedData: return "The AssetBundle '%s' can't be loaded because it doesn't have serialized data.";
        case kAssetBundleLoadIncompatible: return "The AssetBundle '%s' can't be loaded because it was not built with the right version or build target.";
        case kAssetBundleLoadAlreadyLoaded: return "The AssetBundle '%s' can't be loaded because another AssetBundle with the same files is already loaded.";
        case kAssetBundleLoadReadFailed: return "Failed to read data for the AssetBundle '%s'.";
        case kAssetBundleLoadDecompressFailed: return "Failed to decompress data for the AssetBundle '%s'.";
        default: return "The AssetBundle '%s' can't be loaded because of internal error.";
    }
}

// Holds the persistent manager's lock for a scope, so that the early returns in
// LoadAssetBundleFromArchive release it too.
struct StreamLockScope
{
    explicit StreamLockScope(PersistentManager& manager) : manager(manager) { manager.Lock(); }
    ~StreamLockScope() { manager.Unlock(); }
    PersistentManager& manager;
};

void UnloadAndUnmount(const dynamic_array<core::string>& paths, ArchiveStorageReader* reader)
{
    // The files are unloaded while the archive is still mounted, since their paths lead into the
    // mount.
    UnloadSerializedFiles(paths);
    if (ArchiveRedirectFileSystem* handler = GetArchiveFileSystemHandler())
        handler->UnmountArchive(reader);
}

// The local id of the bundle object in its first file: 1, else 2, else none (0).
int64_t FindBundleLocalId(PersistentManager& manager, const core::string& path)
{
    for (int64_t localId = 1; localId <= 2; ++localId)
        if (manager.GetTypeOfLocalObject(path.c_str(), localId) == AssetBundle::GetTypeStatic())
            return localId;
    return 0;
}

AssetBundle* FindStoredBundle(const core::string& path)
{
    PersistentManager& manager = GetPersistentManager();
    const int64_t localId = FindBundleLocalId(manager, path);
    if (localId == 0)
        return nullptr;
    const InstanceID id = manager.GetInstanceIDFromPathAndLocalID(path.c_str(), localId);
    Object* object = DereferenceInstanceID(id);
    return object != nullptr && object->Is<AssetBundle>() ? static_cast<AssetBundle*>(object) : nullptr;
}

// A bundle file without a bundle object gets an empty one, which only loads with the
// compatibility checks off.
AssetBundle* CreateEmptyBundle()
{
    AssetBundle* bundle = NewObject<AssetBundle>(kMemBaseObject);
    if (bundle == nullptr)
        return nullptr;
    bundle->Reset();
    bundle->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    bundle->SetRuntimeCompatibility(0);
    return bundle;
}
}

bool DirectoryHasSerializedFile(const ArchiveDirectory& directory)
{
    for (const ArchiveNode& node : directory.nodes)
        if ((node.flags & kArchiveNodeSerializedFile) != 0)
            return true;
    return false;
}

AssetBundleLoadOperation::AssetBundleLoadOperation(MemLabelIdentifier label)
    : PreloadManagerOperation(label)
    , m_BundleName("<no name>", kMemString)
    , m_DataPath(kMemString)
    , m_ErrorMessage(kMemString)
{
    // This reference belongs to the load and is dropped by QueueAndRelease or CompleteAndRelease;
    // a load must end through one of them, and once.
    Retain();
}

AssetBundleLoadOperation::~AssetBundleLoadOperation()
{
    // The reader goes first, as its file may lie in the folder removed below.
    DestroyArchiveStorage();
    if (m_DataPath.empty())
        return;
    // A cached version outlives the load, so only its in-use mark is taken back. Any other folder
    // belongs to this operation and is deleted, before the memory file system is given up.
    if (m_DataPathIsInCache)
    {
        GetCachingManager().ReleaseInUse(m_DataPath);
        return;
    }
    (void)DeleteFileOrDirectory(m_DataPath);
    if (FileSystem* fileSystem = GetFileSystem())
        fileSystem->ReleaseMemoryFileSystem();
}

bool AssetBundleLoadOperation::IsDone() const
{
    // A result means failure or cancel and ends the wait at once, even before integration. Success
    // leaves the result pending, so only the Integrated status shows it.
    return GetResult() != kAssetBundleLoadPending || GetStatus() == PreloadOperationStatus::Integrated;
}

void AssetBundleLoadOperation::SetResult(int32_t code, const char* text)
{
    int32_t expected = kAssetBundleLoadPending;
    // Only the change from pending succeeds, so the first code wins: after
    // kAssetBundleLoadCancelled a later kAssetBundleLoadInvalidCRC changes neither code nor
    // message.
    if (code == kAssetBundleLoadPending || !m_Result.compare_exchange_strong(expected, code, std::memory_order_seq_cst))
        return;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    SetErrorMessage(code, text);
}

void AssetBundleLoadOperation::SetErrorMessage(int32_t code, const char* text)
{
    core::string message = text != nullptr ? core::string(text, kMemString) : FormatResultMessage(code);
    Mutex::AutoLock lock(m_ErrorMutex);
    m_ErrorMessage = message;
}

core::string AssetBundleLoadOperation::GetErrorMessage()
{
    Mutex::AutoLock lock(m_ErrorMutex);
    return m_ErrorMessage;
}

core::string AssetBundleLoadOperation::FormatResultMessage(int32_t code) const
{
    if (code == kAssetBundleLoadPending)
        return core::string(kMemString);
    return FormatString(ResultMessageFormat(code), m_BundleName.c_str());
}

int32_t AssetBundleLoadOperation::OpenArchiveFromPath(const core::string& path, uint64_t startOffset)
{
    DestroyArchiveStorage();
    m_ArchiveStorage = TOVAN_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
    return FinishOpen(m_ArchiveStorage->OpenPath(path, startOffset) == kArchiveReadOk ? kOpenedInPlace : kOpenFailed);
}

int32_t AssetBundleLoadOperation::OpenArchiveFromFileEntry(const FileEntryData& entry, uint64_t startOffset, bool manageFile)
{
    DestroyArchiveStorage();
    m_ArchiveStorage = TOVAN_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
    return FinishOpen(m_ArchiveStorage->Open(entry, startOffset, manageFile) == kArchiveReadOk ? kOpenedInPlace : kOpenFailed);
}

int32_t AssetBundleLoadOperation::FinishOpen(int32_t openResult)
{
    int32_t result = openResult;
    // An archive that opened may still be unfit for reading in place, because its directory is not
    // ready or it has streamed compressed blocks. The answer is then conversion, and the CRC is
    // not checked here.
    if (result == kOpenedInPlace && (!m_ArchiveStorage->IsDirectoryReady() || m_ArchiveStorage->HasStreamedCompressedBlocks()))
        result = kNeedsConversion;
    if (result == kOpenedInPlace && !VerifyCRC())
        result = kOpenFailed;
    if (result != kOpenedInPlace)
    {
        // The open's hold on the file goes with the reader.
        DestroyArchiveStorage();
        return result;
    }
    // m_DataSize counts the stored block sizes without the header or block table: blocks of 1000
    // and 500 compressed bytes give 1500.
    m_DataSize = 0;
    for (const ArchiveStorageBlock& block : m_ArchiveStorage->GetBlocksInfo().blocks)
        m_DataSize += block.compressedSize;
    m_ArchiveStorage->CloseFile();
    return kOpenedInPlace;
}

bool AssetBundleLoadOperation::VerifyCRC()
{
    if (m_ArchiveStorage == nullptr)
        return false;
    // An expected CRC of 0 means that none was given, so nothing is read.
    if (m_ExpectedCRC == 0)
        return true;
    // The CRC covers the uncompressed content, so it does not depend on how the blocks are
    // compressed.
    uint64_t total = 0;
    for (const ArchiveStorageBlock& block : m_ArchiveStorage->GetBlocksInfo().blocks)
        total += block.uncompressedSize;
    dynamic_array<uint8_t> buffer(kCRCPieceSize, kMemTempAlloc);
    uint32_t crc = CRC32Begin();
    for (uint64_t position = 0; position < total;)
    {
        uint64_t delivered = 0;
        // With 70000 bytes in total the pieces are 32768, 32768 and 4464. A short read moves the
        // position only by what was delivered.
        const uint64_t want = total - position < kCRCPieceSize ? total - position : kCRCPieceSize;
        // Stopping on an empty read keeps the loop from running for ever. The CRC then covers only
        // the bytes read so far and is compared as it stands.
        if (!m_ArchiveStorage->ReadAt(position, want, buffer.data(), &delivered) || delivered == 0)
            break;
        crc = CRC32Update(crc, buffer.data(), delivered);
        position += delivered;
    }
    const uint32_t computed = CRC32End(crc);
    if (computed == m_ExpectedCRC)
        return true;
    const core::string text = FormatString("CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'",
                                           m_ExpectedCRC, computed, m_BundleName.c_str());
    SetResult(kAssetBundleLoadInvalidCRC, text.c_str());
    return false;
}

void AssetBundleLoadOperation::DestroyArchiveStorage()
{
    if (m_ArchiveStorage == nullptr)
        return;
    m_ArchiveStorage->Release();
    m_ArchiveStorage = nullptr;
}

void AssetBundleLoadOperation::QueueAndRelease()
{
    // The load's own reference keeps the operation alive through the queue call, so the release
    // comes last and nothing may follow it.
    GetPreloadManager().AddToQueue(this);
    Release();
}

bool AssetBundleLoadOperation::Complete()
{
    // A background step or a cancel may have set the result before integration; the reader is then
    // dropped and nothing is mounted.
    if (GetResult() != kAssetBundleLoadPending)
    {
        DestroyArchiveStorage();
        return false;
    }
    return m_ArchiveStorage != nullptr && LoadAssetBundleFromArchive();
}

void AssetBundleLoadOperation::IntegrateMainThread()
{
    if (!Complete())
        LogLoadError();
}

void AssetBundleLoadOperation::CompleteAndRelease()
{
    IntegrateMainThread();
    Release();
}

bool AssetBundleLoadOperation::CompleteOnCurrentThread()
{
    // Failures are not logged here, unlike in IntegrateMainThread; the caller has the return value
    // and GetErrorMessage.
    return Complete();
}

void AssetBundleLoadOperation::LogLoadError()
{
    const int32_t result = GetResult();
    if (result == kAssetBundleLoadPending || result == kAssetBundleLoadCancelled)
        return;
    const core::string message = GetErrorMessage();
    ErrorString(message.c_str());
}

bool AssetBundleLoadOperation::LoadAssetBundleFromArchive()
{
    const ArchiveDirectory& directory = m_ArchiveStorage->GetDirectory();
    if (directory.nodes.empty())
    {
        SetResult(kAssetBundleLoadNoSerializedData);
        return false;
    }
    // The first node's path names the mount folder for the whole archive, so all nodes are taken
    // to lie under one root. The prefix is set before MountArchive runs.
    const core::string& firstNode = directory.nodes[0].path;
    m_ArchiveStorage->GetMountPrefix() = GetArchiveFolderName(firstNode);
    const core::string mountRoot = GetArchiveMountPath(firstNode);
    dynamic_array<core::string> paths(kMemTempAlloc);
    for (const ArchiveNode& node : directory.nodes)
        if ((node.flags & kArchiveNodeSerializedFile) != 0)
            paths.push_back(JoinPath(mountRoot, node.path));
    if (paths.empty())
    {
        SetResult(kAssetBundleLoadNoSerializedData);
        return false;
    }
    PersistentManager& manager = GetPersistentManager();
    {
        // No other load can register the same files between the duplicate check and the loading.
        StreamLockScope streams(manager);
        // All files are checked before anything is mounted, so a duplicate leaves nothing to undo.
        for (const core::string& path : paths)
            if (manager.IsStreamLoaded(path.c_str()))
            {
                SetResult(kAssetBundleLoadAlreadyLoaded);
                return false;
            }
        ArchiveRedirectFileSystem* handler = GetArchiveFileSystemHandler();
        if (handler == nullptr || !handler->MountArchive(m_ArchiveStorage))
        {
            SetResult(kAssetBundleLoadIncompatible);
            return false;
        }
        for (const core::string& path : paths)
            if (!manager.LoadStream(path.c_str(), path.c_str(), kBundleStreamLoadOptions))
            {
                SetResult(kAssetBundleLoadIncompatible);
                // One failed file undoes the whole load: the files already loaded go too, and the
                // archive is unmounted.
                UnloadAndUnmount(paths, m_ArchiveStorage);
                return false;
            }
        if (m_CompatibilityChecks)
        {
            core::string error(kMemString);
            for (const core::string& path : paths)
                if (!CheckTypeCompatibility(path, m_BundleName, error))
                {
                    SetResult(kAssetBundleLoadIncompatible, error.c_str());
                    UnloadAndUnmount(paths, m_ArchiveStorage);
                    return false;
                }
        }
    }
    // The stream lock has been released by now. The bundle object is looked for only in the first
    // serialized file of the directory.
    return CreateOrFindAssetBundle(paths[0]);
}

bool AssetBundleLoadOperation::CreateOrFindAssetBundle(const core::string& firstSerializedFile)
{
    AssetBundle* bundle = FindStoredBundle(firstSerializedFile);
    if (bundle == nullptr)
        bundle = CreateEmptyBundle();
    if (bundle == nullptr)
    {
        SetResult(kAssetBundleLoadIncompatible);
        return false;
    }
    const core::string mountRoot = GetArchiveMountPath(m_ArchiveStorage->GetDirectory().nodes[0].path);
    bundle->SetArchive(TOVAN_NEW(MountedBundleArchive, kMemFile)(m_ArchiveStorage, mountRoot));
    // The mounted archive holds the reader now; clearing the pointer keeps the destructor from
    // releasing it as well.
    m_ArchiveStorage = nullptr;
    bundle->SetDataPath(m_DataPath, m_DataPathIsInCache);
    // Likewise the bundle now answers for the folder, and an empty path keeps the destructor from
    // deleting it or taking back its in-use mark.
    m_DataPath.clear();
    if (m_CompatibilityChecks)
    {
        core::string error(kMemString);
        if (!bundle->CheckRuntimeCompatibility(m_BundleName, error))
        {
            SetResult(kAssetBundleLoadIncompatible, error.c_str());
            // Reader and folder already belong to the bundle, so unloading the bundle is what
            // undoes the load here.
            UnloadAssetBundle(*bundle, true);
            return false;
        }
    }
    if (AssetBundleManager* manager = GetAssetBundleManager())
        manager->RegisterAssetBundle(bundle);
    // The id is published last, so a thread that reads a non-zero id finds the handover and the
    // registration done.
    m_AssetBundleInstanceID.store(bundle->GetInstanceID(), std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return true;
}
