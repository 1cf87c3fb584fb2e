/*
 * Tests opening asset bundles from disk, from memory, from a script stream and through the
 * download cache, and checks what each path leaves behind. The fixture builds small serialized
 * files under "mem:/", packs one into a stored archive on the real disk, then starts the
 * persistent manager and the bundle manager. Tests wrap that same content in stored or LZMA
 * archives, run a load operation, and take its id, result code and message before dropping their
 * reference. Two bundles holding the same files cannot be loaded together, so tests that load
 * repeatedly unload in between. The cache test runs in a forked child and reports through its exit
 * code.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <zlib.h>
#include "Modules/AssetBundle/AssetBundle.h"
#include "Modules/AssetBundle/AssetBundleManager.h"
#include "Modules/AssetBundle/AssetBundleUnloading.h"
#include "Modules/AssetBundle/BundleCache.h"
#include "Modules/AssetBundle/Cache/CacheLayout.h"
#include "Modules/AssetBundle/Cache/CachingManager.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/FileHandle.h"
#include "Runtime/Files/ManagedStream.h"
#include "Runtime/Files/FileSystemTypes.h"
#include "Modules/AssetBundle/Loading/AssetBundleCreateRequests.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/PathFunctions.h"
#include "Runtime/Files/ArchiveFileSystem.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Scene/PreloadManager.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/Serialization/PersistentManagerTestSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"

using namespace persistenttests;

namespace
{
// Gives the bytes actually read. A file that cannot be opened, a failed read and an empty file all
// come back as an empty string, so a caller that needs content must check for emptiness itself.
std::string ReadWholeFile(const char* path)
{
    File file;
    std::string bytes;
    if (!file.Open(path, 0))
        return bytes;
    bytes.resize(file.GetSize());
    uint64_t read = 0;
    if (!file.Read(bytes.size(), bytes.data(), &read))
        read = 0;
    // Cuts the buffer to what arrived: a short read leaves no zero padding at the end, and a
    // failed read leaves nothing.
    bytes.resize(read);
    file.Close();
    return bytes;
}

// A stored archive written by the engine's writer: one node per (path, flags, bytes).
struct FixtureNode
{
    const char* path;
    // Decides whether the loader treats the node as serialized data: the tests load "CAB-test"
    // with 4, while the same bytes with 0 end in kAssetBundleLoadNoSerializedData.
    uint32_t flags;
    std::string bytes;
};

// Puts all nodes into one block, in the order given, and stops at the first step that fails. A
// false result can leave an incomplete file at the path, so callers assert on it.
bool WriteStoredArchive(const std::string& path, const std::vector<FixtureNode>& nodes)
{
    ArchiveStorageWriter writer;
    if (!writer.Open(core::string(path.c_str()), true) || !writer.BeginBlock(0, 1, 1u << 20))
        return false;
    for (const FixtureNode& node : nodes)
        if (!writer.AddNodeWithData(core::string(node.path), node.flags, node.bytes.data(), node.bytes.size()))
            return false;
    // Finish needs somewhere to put its checksum, but it is not handed on; the CRC test computes
    // its own value from the content.
    uint32_t crc = 0;
    return writer.Finish(&crc);
}


// One LZMA block streamed over the whole content, packed by the independent archive writer
// (tools/archive_py, run with Debian's interpreter, which has its python3-lz4). Empty, with the test
// failed, when the writer cannot run.
std::string LzmaStreamedArchive(const std::vector<FixtureNode>& nodes)
{
    const char* root = getenv("TOVAN_SOURCE_DIR");
    if (root == nullptr)
    {
        // ADD_FAILURE is used because the function returns a string, and the fatal ASSERT macros
        // compile only in functions returning void. The caller carries on with an empty archive
        // and the test is already marked as failed.
        ADD_FAILURE() << "TOVAN_SOURCE_DIR does not name the checkout holding tools/archive_py";
        return std::string();
    }
    // With "-c" the script's own arguments start at sys.argv[1]: the tool folder, then the output
    // path, then three entries per node. For one node, a is ["CAB-test", "4", ".../node0"], giving
    // the path from a[0], the flags from a[1] and the content from the file named by a[2].
    static const char* const kPack = "import sys\n"
                                     "sys.path.insert(0, sys.argv[1])\n"
                                     "import archive_writer as aw\n"
                                     "a = sys.argv[3:]\n"
                                     "nodes = [aw.Node(a[i], open(a[i + 2], 'rb').read(), int(a[i + 1])) for i in range(0, len(a), 3)]\n"
                                     "open(sys.argv[2], 'wb').write(aw.fs_archive(nodes, kind=aw.KIND_LZMA, streamed=True))\n";
    TemporaryFolder work;
    std::vector<std::string> arguments = {"-c", kPack, std::string(root) + "/tools/archive_py", work.Join("archive")};
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        // Files are named by index, so a node path containing a slash or occurring twice cannot
        // disturb the work folder. Contents travel in files because a command argument cannot hold
        // zero bytes.
        const std::string name = "node" + std::to_string(i);
        work.WriteFile(name, nodes[i].bytes);
        arguments.insert(arguments.end(), {nodes[i].path, std::to_string(nodes[i].flags), work.Join(name)});
    }
    const ChildResult result = RunProgram("/usr/bin/python3", arguments);
    if (result.exitCode != 0)
    {
        ADD_FAILURE() << "the archive writer failed: " << result.output;
        return std::string();
    }
    return work.ReadFile("archive");
}

// A script stream over bytes, as the scripting bridge would give one.
class BytesStream final : public ManagedStream
{
public:
    // Keeps a reference, not a copy, so the string must outlive the stream. BytesStreamSource
    // passes its own member, which ties each reader to the lifetime of its source.
    explicit BytesStream(const std::string& bytes) : m_Bytes(bytes) {}
    bool HasMethod(ManagedStreamMethod) override { return true; }
    // Accepts whatever position results, without clamping to the content. With 100 bytes, offset
    // -10 from the end gives 90, and offset 150 from the beginning gives 150, from which Read then
    // delivers nothing.
    bool Seek(int64_t offset, ManagedSeekOrigin origin, int64_t& newPosition) override
    {
        const int64_t base = origin == kManagedSeekBegin ? 0 : origin == kManagedSeekCurrent ? m_Position : int64_t(m_Bytes.size());
        newPosition = m_Position = base + offset;
        return true;
    }
    bool CreateReadBuffer(uint32_t size) override
    {
        // Resizing may move the storage, so a pointer obtained earlier from GetReadBufferData must
        // be fetched again after this call.
        m_Buffer.resize(size);
        return true;
    }
    bool HasReadBuffer() override { return !m_Buffer.empty(); }
    // Copies the smallest of what is left, what was asked for and what the buffer holds. At
    // position 90 of 100 bytes, with a count of 64 and a 32-byte buffer, that is 10. The end of
    // the content is reported as success with 0 bytes, not as failure.
    bool Read(int32_t count, int32_t& bytesRead) override
    {
        const int64_t available = std::max<int64_t>(0, int64_t(m_Bytes.size()) - m_Position);
        bytesRead = int32_t(std::min<int64_t>(available, std::min<int64_t>(count, int64_t(m_Buffer.size()))));
        // The source offset is capped at the size, so a position past the end yields the end
        // pointer and a copy of zero bytes.
        std::memcpy(m_Buffer.data(), m_Bytes.data() + std::min<int64_t>(m_Position, int64_t(m_Bytes.size())), size_t(bytesRead));
        m_Position += bytesRead;
        return true;
    }
    const uint8_t* GetReadBufferData() override { return m_Buffer.data(); }
    bool Length(int64_t& length) override
    {
        length = int64_t(m_Bytes.size());
        return true;
    }
    void Release() override {}

private:
    const std::string& m_Bytes;
    std::vector<uint8_t> m_Buffer;
    int64_t m_Position = 0;
};

// Counts the readers it hands out and notes its release, so that a test can see how often a load
// went through the stream and whether it let go of the source.
class BytesStreamSource final : public ManagedStreamSource
{
public:
    explicit BytesStreamSource(std::string bytes) : bytes(std::move(bytes)) {}
    ManagedStream* CreateReader(MemLabelIdentifier label) override
    {
        ++readers;
        // Each reader has its own position and buffer and starts at offset 0, so a second pass
        // does not depend on where the first one stopped.
        return TOVAN_NEW(BytesStream, label)(bytes);
    }
    // Sets a flag instead of deleting, because the test keeps the source on its stack and inspects
    // it after the load.
    void Release() override { released = true; }
    std::string bytes;
    int readers = 0;
    bool released = false;
};

// Shared set-up for the load tests, with helpers that run an operation to its end and remember the
// bundles it produced. The managers are started last in SetUp and torn down in the opposite order.
class AssetBundleLoadTest : public PersistentManagerTest
{
protected:
    void SetUp() override
    {
        // Bundle files live on the real disk, in the test's temporary folder.
        SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
        PersistentManagerTest::SetUp();
        {
            // The braces end this fixture's lifetime before the next one is created and before the
            // file is read back.
            FixtureFile fixture("mem:/fixture/CAB-test");
            fixture.Add<AssetBundle>(1);
            // Local id 2 is what the tests later look up in "archive:/CAB-test/CAB-test" to prove
            // that objects can be read through the mounted archive.
            fixture.Add<LinkedAsset>(2);
        }
        // Fixture files are written before the manager starts: writing one replaces the manager.
        {
            FixtureFile fixture("mem:/fixture/CAB-nobundle");
            fixture.Add<LinkedAsset>(1);
        }
        serialized = ReadWholeFile("mem:/fixture/CAB-test");
        withoutBundle = ReadWholeFile("mem:/fixture/CAB-nobundle");
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs on an
        // empty fixture.
        ASSERT_FALSE(serialized.empty());
        storedPath = folder.Join("bundle.stored");
        ASSERT_TRUE(WriteStoredArchive(storedPath, {{"CAB-test", 4, serialized}}));
        StartManager();
        CreateAssetBundleManager();
    }
    void TearDown() override
    {
        UnloadAllAssetBundles(true);
        // The list keeps the ids of bundles that a test has already unloaded, so each id is looked
        // up first and only those that still resolve are destroyed. This has to happen while the
        // managers still exist.
        for (InstanceID id : bundles)
            if (FindObjectInIdMap(id) != nullptr)
                DestroyLoaded({id});
        DestroyAssetBundleManager();
        PersistentManagerTest::TearDown();
        SetLocalFileSystemFactory(nullptr);
    }

    // A synchronous load from the file; the bundle's id, 0 on failure.
    InstanceID LoadFromFile(const std::string& path, uint32_t crc = 0, int32_t* result = nullptr, std::string* message = nullptr)
    {
        // The new operation carries a reference for the caller, which TakeOutcome drops; the
        // pointer must not be used after that call.
        AssetBundleLoadFromFileOperation* operation = TOVAN_NEW(AssetBundleLoadFromFileOperation, kMemTempAlloc)(kMemTempAlloc);
        operation->SetPath(core::string(path.c_str()));
        operation->m_ExpectedCRC = crc;
        operation->LoadSync();
        return TakeOutcome(operation, result, message);
    }

    // The bundle's id and what the operation recorded; drops the caller's reference.
    InstanceID TakeOutcome(AssetBundleLoadOperation* operation, int32_t* result, std::string* message)
    {
        // Everything is read out before the Release below, since that may be the last reference.
        // The message is copied into the caller's string for the same reason. Both output pointers
        // may be null.
        const InstanceID id = operation->GetAssetBundleInstanceID();
        // A recorded failure is done at once, before any integration.
        EXPECT_TRUE(operation->GetResult() == kAssetBundleLoadPending || operation->IsDone());
        if (result != nullptr)
            *result = operation->GetResult();
        if (message != nullptr)
            *message = operation->GetErrorMessage().c_str();
        operation->Release();
        // Only real ids are remembered, for TearDown to destroy if the test leaves the bundle
        // loaded.
        if (id != 0)
            bundles.push_back(id);
        return id;
    }

    // The load fails with the code, and its message is logged once as an error.
    void ExpectLoadFails(const std::string& path, uint32_t crc, int32_t code, const std::string& message)
    {
        // Capturing starts before the load, so the count below covers just this attempt and an
        // earlier failure with the same text cannot disturb it.
        LogCapture log;
        int32_t result = 0;
        std::string recorded;
        EXPECT_EQ(0, LoadFromFile(path, crc, &result, &recorded));
        EXPECT_EQ(code, result);
        EXPECT_EQ(message, recorded);
        EXPECT_EQ(1u, log.Count(message.c_str())) << log.All();
    }

    // A synchronous load from memory; the bundle's id, 0 on failure.
    InstanceID LoadFromMemory(const std::string& bytes, int32_t* result = nullptr, std::string* message = nullptr)
    {
        AssetBundleMemoryLoadOperation* operation = TOVAN_NEW(AssetBundleMemoryLoadOperation, kMemTempAlloc)(kMemTempAlloc);
        operation->LoadSync(bytes.data(), bytes.size());
        return TakeOutcome(operation, result, message);
    }

    // The cast is unchecked, so the id must belong to a bundle. An id that no longer resolves
    // gives null, which callers must rule out before dereferencing.
    AssetBundle* BundleOf(InstanceID id) { return static_cast<AssetBundle*>(FindObjectInIdMap(id)); }

    TemporaryFolder folder;
    // Content of "CAB-test", holding a bundle object and one asset; tests repack it with other
    // flags or compression.
    std::string serialized;
    // Content of "CAB-nobundle", which holds an asset but no bundle object.
    std::string withoutBundle;
    std::string storedPath;
    // Ids of the bundles loaded so far, including ones already unloaded.
    std::vector<InstanceID> bundles;
};

TEST_F(AssetBundleLoadTest, StoredBundleOpensInPlaceAndIsRegistered)
{
    LogCapture log;
    const InstanceID id = LoadFromFile(storedPath);
    ASSERT_NE(0, id);
    AssetBundle* bundle = BundleOf(id);
    ASSERT_NE(nullptr, bundle);
    // Both paths being empty shows that nothing was converted or cached: the bundle reads straight
    // from the file on disk.
    EXPECT_TRUE(bundle->GetStorage().engineTemporaryPath.empty());
    EXPECT_TRUE(bundle->GetStorage().cacheFilePath.empty());
    ASSERT_NE(nullptr, bundle->GetArchive());
    EXPECT_STREQ("archive:/CAB-test/", bundle->GetArchive()->GetMountPath());
    // The serialized file's path is the mount path followed by the node's name, here
    // "archive:/CAB-test/" and "CAB-test".
    EXPECT_TRUE(manager->IsStreamLoaded("archive:/CAB-test/CAB-test"));
    dynamic_array<AssetBundleManager::LoadedBundle> loaded(kMemTempAlloc);
    GetAssetBundleManager()->GetLoadedAssetBundles(loaded);
    // Fatal on purpose, because the next check indexes the first element.
    ASSERT_EQ(1u, loaded.size());
    EXPECT_EQ(bundle, loaded[0].bundle);
    EXPECT_TRUE(GetAssetBundleManager()->IsSerializedFileOfRegisteredBundle("archive:/CAB-test/CAB-test"));
    // The test asset reads through the mounted archive.
    const InstanceID asset = manager->GetInstanceIDFromPathAndLocalID("archive:/CAB-test/CAB-test", 2);
    EXPECT_NE(nullptr, DereferenceInstanceID(asset));
    EXPECT_EQ(0u, log.CountOfType(kLogTypeError)) << log.All();
}

TEST_F(AssetBundleLoadTest, SecondLoadOfTheSameFilesEndsWithCodeSevenAndMountsNothing)
{
    // This bundle stays loaded on purpose, as the one the second attempt collides with.
    ASSERT_NE(0, LoadFromFile(storedPath));
    ExpectLoadFails(storedPath, 0, kAssetBundleLoadAlreadyLoaded,
                    "The AssetBundle 'bundle.stored' can't be loaded because another AssetBundle with the same files is already loaded.");
    // The first bundle still reads its files.
    EXPECT_TRUE(manager->IsStreamLoaded("archive:/CAB-test/CAB-test"));
}

TEST_F(AssetBundleLoadTest, CrcZeroSkipsTheCheckAndAWrongCrcFailsWithCodeTwoNamingBothValues)
{
    // The checksum covers the unpacked content, not the archive file. As the archive has a single
    // node, a plain zlib crc32 over the serialized bytes, starting from 0, gives the value the
    // loader calculates.
    const uint32_t actual = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(serialized.data()), uInt(serialized.size())));
    // The message prints both values in hexadecimal without a prefix, so 0x4d2 appears as "4d2".
    // It names the bundle by its file name, not its full path.
    ExpectLoadFails(storedPath, 0x4d2, kAssetBundleLoadInvalidCRC,
                    FormatString("CRC Mismatch. Provided 4d2, calculated %x from data. Will not load AssetBundle 'bundle.stored'", actual).c_str());
    EXPECT_FALSE(manager->IsStreamLoaded("archive:/CAB-test/CAB-test"));

    // Loading again with the right value also shows that the refused attempt left no files
    // registered, which would have ended this one as already loaded.
    EXPECT_NE(0, LoadFromFile(storedPath, actual));
}

TEST_F(AssetBundleLoadTest, CrcFailureIsDoneBeforeIntegration)
{
    AssetBundleLoadFromFileOperation* operation = TOVAN_NEW(AssetBundleLoadFromFileOperation, kMemTempAlloc)(kMemTempAlloc);
    operation->SetPath(core::string(storedPath.c_str()));
    operation->m_ExpectedCRC = 0x4d2;
    EXPECT_FALSE(operation->IsDone());
    // Calls the opening stage directly instead of LoadSync, so the state can be observed after the
    // failure but before completion.
    EXPECT_EQ(AssetBundleLoadOperation::kOpenFailed, operation->OpenInPlace());
    EXPECT_TRUE(operation->IsDone());
    EXPECT_NE(PreloadOperationStatus::Integrated, operation->GetStatus());
    // The first recorded result wins.
    operation->SetResult(kAssetBundleLoadAlreadyLoaded);
    EXPECT_EQ(kAssetBundleLoadInvalidCRC, operation->GetResult());
    LogCapture log;
    // The operation holds two references here: this call finishes it and drops one, and the
    // Release after it drops the caller's.
    operation->CompleteAndRelease();
    operation->Release();
}

TEST_F(AssetBundleLoadTest, ArchiveWithoutSerializedFileEndsWithCodeFive)
{
    const std::string path = folder.Join("bundle.noserialized");
    // Same name and same bytes as the bundle that loads, with only the flag changed, so the flag
    // and not the content decides the outcome.
    ASSERT_TRUE(WriteStoredArchive(path, {{"CAB-test", 0, serialized}}));
    ExpectLoadFails(path, 0, kAssetBundleLoadNoSerializedData,
                    "The AssetBundle 'bundle.noserialized' can't be loaded because it doesn't have serialized data.");
}

TEST_F(AssetBundleLoadTest, FileWithoutBundleObjectGetsAnEmptyBundleThatOnlyLoadsWithoutChecks)
{
    const std::string path = folder.Join("bundle.nobundle");
    ASSERT_TRUE(WriteStoredArchive(path, {{"CAB-nobundle", 4, withoutBundle}}));
    LogCapture log;
    int32_t result = 0;
    EXPECT_EQ(0, LoadFromFile(path, 0, &result));
    EXPECT_EQ(kAssetBundleLoadIncompatible, result);
    // The refused file must not stay loaded, otherwise the second load of the same archive below
    // would meet it.
    EXPECT_FALSE(manager->IsStreamLoaded("archive:/CAB-nobundle/CAB-nobundle"));

    // Built by hand because LoadFromFile offers no way to turn the compatibility checks off. For
    // the same reason the id has to be added to the list here.
    AssetBundleLoadFromFileOperation* operation = TOVAN_NEW(AssetBundleLoadFromFileOperation, kMemTempAlloc)(kMemTempAlloc);
    operation->SetPath(core::string(path.c_str()));
    operation->m_CompatibilityChecks = false;
    operation->LoadSync();
    const InstanceID id = operation->GetAssetBundleInstanceID();
    operation->Release();
    ASSERT_NE(0, id);
    bundles.push_back(id);
    EXPECT_EQ(0u, BundleOf(id)->GetRuntimeCompatibility());
}

TEST_F(AssetBundleLoadTest, MissingOrForeignFileFailsCleanly)
{
    const std::string garbage = folder.Join("garbage.bin");
    folder.WriteFile("garbage.bin", std::string(200, 'x'));
    // One path that does not exist and one file of 200 bytes that is no archive; both must fail in
    // the same way.
    for (const std::string& path : {folder.Join("absent"), garbage})
    {
        // The reader names the file; the load records no code of its own.
        LogCapture log;
        int32_t result = -1;
        EXPECT_EQ(0, LoadFromFile(path, 0, &result)) << path;
        // The failure shows only in the id being 0. Code that looks at the result alone would take
        // this for a load still in progress.
        EXPECT_EQ(kAssetBundleLoadPending, result);
        EXPECT_EQ(1u, log.CountOfType(kLogTypeError)) << log.All();
    }
}

TEST_F(AssetBundleLoadTest, LzmaStreamedBundleIsConvertedIntoOneMemoryFolderThatUnloadingRemoves)
{
    const std::string path = folder.Join("bundle.lzma");
    folder.WriteFile("bundle.lzma", LzmaStreamedArchive({{"CAB-test", 4, serialized}}));
    LogCapture log;
    const InstanceID id = LoadFromFile(path);
    ASSERT_NE(0, id) << log.All();
    AssetBundle* bundle = BundleOf(id);
    // A copy, because the path is needed after the unload below has done away with the bundle that
    // holds it.
    const core::string folderPath = bundle->GetStorage().engineTemporaryPath;
    // One engine-made component under "mem:/", whatever the archive's node paths say.
    ASSERT_EQ(0, strncmp(folderPath.c_str(), "mem:/TovanAssetBundle", 21)) << folderPath.c_str();
    // Skips the 5 characters of "mem:/" and looks for a further slash; finding none proves that
    // the folder is a single component.
    EXPECT_EQ(nullptr, strchr(folderPath.c_str() + 5, '/'));
    EXPECT_TRUE(bundle->GetStorage().cacheFilePath.empty());
    EXPECT_TRUE(FileExists(JoinPath(folderPath, core::string("__data"))));
    const InstanceID asset = manager->GetInstanceIDFromPathAndLocalID("archive:/CAB-test/CAB-test", 2);
    EXPECT_NE(nullptr, DereferenceInstanceID(asset));
    UnloadAssetBundle(*bundle, true);
    EXPECT_FALSE(DirectoryExists(folderPath));
    EXPECT_EQ(0u, log.CountOfType(kLogTypeError)) << log.All();
}

TEST_F(AssetBundleLoadTest, MemoryLoadsOnceNamingMemoryInEveryFailure)
{
    const std::string bytes = ReadWholeFile(storedPath.c_str());
    // Left loaded so that the first case below, with identical bytes, meets it as a duplicate.
    ASSERT_NE(0, LoadFromMemory(bytes));
    struct Case
    {
        std::string bytes;
        int32_t code;
        const char* message;
    };
    // The cases are a duplicate, an archive short of its last 10 bytes, one cut to 40 bytes, plain
    // filler, and an LZMA archive whose node is not flagged as serialized data. The two truncated
    // archives and the filler share one code and message.
    const Case cases[] = {
        {bytes, kAssetBundleLoadAlreadyLoaded, "The AssetBundle 'Memory' can't be loaded because another AssetBundle with the same files is already loaded."},
        {bytes.substr(0, bytes.size() - 10), kAssetBundleLoadDecompressFailed, "Failed to decompress data for the AssetBundle 'Memory'."},
        {bytes.substr(0, 40), kAssetBundleLoadDecompressFailed, "Failed to decompress data for the AssetBundle 'Memory'."},
        {std::string(300, 'x'), kAssetBundleLoadDecompressFailed, "Failed to decompress data for the AssetBundle 'Memory'."},
        {LzmaStreamedArchive({{"CAB-test", 0, serialized}}), kAssetBundleLoadNotValidBundle, "The 'Memory' file is not a valid AssetBundle."},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        int32_t result = 0;
        std::string message;
        EXPECT_EQ(0, LoadFromMemory(c.bytes, &result, &message)) << c.message;
        EXPECT_EQ(c.code, result) << c.message;
        EXPECT_EQ(c.message, message);
        EXPECT_TRUE(log.Contains(c.message)) << log.All();
    }
}

// Asynchronous loads end on the main thread through the preload manager, the memory one after
// its converter's worker.
TEST_F(AssetBundleLoadTest, AsynchronousLoadsAreIntegratedByThePreloadManager)
{
    const std::string lzma = folder.Join("bundle.lzma");
    folder.WriteFile("bundle.lzma", LzmaStreamedArchive({{"CAB-test", 4, serialized}}));
    // Round 0 loads the LZMA archive from disk and round 1 loads the stored one from memory, so
    // both operation types go through the same wait and the same checks.
    for (int source = 0; source < 2; ++source)
    {
        LogCapture log;
        AssetBundleStreamedLoadOperation* operation = nullptr;
        if (source == 0)
        {
            AssetBundleLoadFromFileOperation* file = TOVAN_NEW(AssetBundleLoadFromFileOperation, kMemDefault)(kMemDefault);
            file->SetPath(core::string(lzma.c_str()));
            operation = file;
            file->LoadAsync();
        }
        else
        {
            // This string ends with the block, before the wait below, so the test also relies on
            // LoadAsync not reading the caller's buffer once it has returned.
            const std::string bytes = ReadWholeFile(storedPath.c_str());
            AssetBundleMemoryLoadOperation* memory = TOVAN_NEW(AssetBundleMemoryLoadOperation, kMemDefault)(kMemDefault);
            operation = memory;
            memory->LoadAsync(bytes.data(), bytes.size());
        }
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        // The test's own reference keeps the operation readable after the preload manager has
        // finished with it.
        EXPECT_TRUE(operation->IsDone());
        EXPECT_EQ(1.0f, operation->GetProgress());
        const InstanceID id = TakeOutcome(operation, nullptr, nullptr);
        ASSERT_NE(0, id) << log.All();
        // Both rounds carry "CAB-test", so without this unload the second would be refused as
        // already loaded.
        UnloadAssetBundle(*BundleOf(id), true);
    }
    // No thread outlives the test: later tests fork children.
    GetPreloadManager().Stop();
}

// A googletest failure recorded in the forked child would never reach the parent, so a failed
// check prints its condition and returns 1 as the child's exit code. It returns from the enclosing
// function, so it belongs directly in the child's body and not in the load or lookUp lambdas.
#define CACHED_CHECK(condition) \
    do \
    { \
        if (!(condition)) \
        { \
            fprintf(stderr, "failed: %s\n", #condition); \
            return 1; \
        } \
    } while (0)

// The caching manager and its handles are process-wide: the cache runs in a child with its own
// cache home.
TEST_F(AssetBundleLoadTest, CachedLoadStoresTheVersionAndServesTheNextLoadFromTheCache)
{
    // Made in the parent, where a failure of the archive writer still counts against the test.
    const std::string source = LzmaStreamedArchive({{"CAB-test", 4, serialized}});
    TemporaryFolder home;
    // The child starts its threads itself: a fork of a process with threads may start none.
    DestroyAsyncReadManager();
    ChildResult child = RunInChild([&]() -> int {
        CreateAsyncReadManager();
        // Has to come before the first use of the caching manager, so that its cache lands in this
        // test's folder.
        setenv("XDG_CACHE_HOME", home.Path().c_str(), 1);
        const core::string url("http://host/files/lvl");
        Hash128 hash;
        hash.SetWord64(0, 0x1122334455667788ull);
        BundleCache* cache = GetCachingManager().RetainCurrentCacheForWriting();
        CACHED_CHECK(cache != nullptr);
        // Works out the folder from the same url, name and hash that the operations use, so the
        // checks below look at exactly the entry that the load writes.
        const std::string version = std::string(cache->path.c_str()) + "/" + GetVersionFolderName(url, core::string("lvl"), hash).c_str();
        cache->Release();
        uint64_t fed = 0;
        // A download handler's part: look in the cache, else feed the bytes from its own thread.
        auto load = [&]() -> InstanceID {
            AssetBundleLoadFromCacheOperation* operation = TOVAN_NEW(AssetBundleLoadFromCacheOperation, kMemTempAlloc)(kMemTempAlloc, url);
            operation->m_CacheName = "lvl";
            operation->m_Hash = hash;
            operation->m_CacheEntryName = GetVersionFolderName(url, operation->m_CacheName, hash);
            if (!operation->TryLoadFromCache())
            {
                std::thread feeder([&] {
                    for (size_t at = 0; at < source.size(); at += 1024)
                    {
                        // The last piece may be shorter: 2500 bytes go out as 1024, 1024 and 452.
                        const size_t n = std::min<size_t>(1024, source.size() - at);
                        // A refusal ends the feeding at once, without FinishFeeding, and leaves
                        // the counter below the full size.
                        if (!operation->FeedData(source.data() + at, n))
                            return;
                        fed += n;
                    }
                    (void)operation->FinishFeeding();
                });
                // The join comes before completion, so the bytes are all in, and it also makes it
                // valid to read the counter from this thread.
                feeder.join();
            }
            operation->CompleteAndRelease();
            const InstanceID id = operation->GetAssetBundleInstanceID();
            operation->Release();
            return id;
        };
        InstanceID id = load();
        CACHED_CHECK(id != 0 && fed == source.size());
        CACHED_CHECK(BundleOf(id)->GetStorage().cacheFilePath == core::string(version.c_str()));
        CACHED_CHECK(FileExists(core::string((version + "/__data").c_str())));
        const std::string info = ReadWholeFile((version + "/__info").c_str());
        // rfind with position 0 tests for a prefix: the info file must begin with a line "-1" and
        // further on have a line "1" directly followed by "__data".
        CACHED_CHECK(info.rfind("-1\n", 0) == 0 && info.find("\n1\n__data") != std::string::npos);
        FileEntryData lock;
        // Checked while the bundle is still loaded, which is when its version folder must be held.
        CACHED_CHECK(lock.SetPath((version + "/__lock").c_str()) && lock.IsLocked());
        UnloadAssetBundle(*BundleOf(id), true);

        // Served from the cache: not one byte fed.
        fed = 0;
        id = load();
        CACHED_CHECK(id != 0 && fed == 0);
        UnloadAssetBundle(*BundleOf(id), true);

        // A broken version is deleted and the load falls back to the bytes.
        FILE* broken = fopen((version + "/__data").c_str(), "wb");
        CACHED_CHECK(broken != nullptr);
        fputs("not an archive", broken);
        fclose(broken);
        LogCapture log;
        // The counter is still 0 from the cached load, so a full count here means that the whole
        // archive was fed again.
        id = load();
        CACHED_CHECK(id != 0 && fed == source.size());
        UnloadAssetBundle(*BundleOf(id), true);

        // A version folder without its info file is not found; it is deleted only when no one
        // holds its "__lock".
        const core::string versionPath(version.c_str());
        CACHED_CHECK(DeleteFileOrDirectory(versionPath + "/__info"));
        FileHandle holder;
        // Takes the lock through a handle of its own, standing in for another user of the version.
        CACHED_CHECK(holder.Open(versionPath + "/__lock", kFileOpenWrite, 0) && holder.Lock(2));
        auto lookUp = [&] {
            AssetBundleLoadFromCacheOperation* operation = TOVAN_NEW(AssetBundleLoadFromCacheOperation, kMemTempAlloc)(kMemTempAlloc, url);
            operation->m_CacheName = "lvl";
            operation->m_Hash = hash;
            operation->m_CacheEntryName = GetVersionFolderName(url, operation->m_CacheName, hash);
            const bool found = operation->TryLoadFromCache();
            // Nothing is completed here, so both references are dropped by hand, where load uses
            // CompleteAndRelease for one of them.
            operation->Release();
            operation->Release();
            return found;
        };
        // The order within the condition matters: the lookup may delete the folder, so its
        // existence is tested afterwards. With the lock held the folder stays, and once the handle
        // is closed the same lookup removes it.
        CACHED_CHECK(!lookUp() && DirectoryExists(versionPath));
        (void)holder.Close();
        CACHED_CHECK(!lookUp() && !DirectoryExists(versionPath));
        GetCachingManager().Clear();
        return 0;
    });
    // Puts back the read manager that was taken down before the fork, for the parent's tear-down
    // and the tests that follow.
    CreateAsyncReadManager();
    EXPECT_EQ(0, child.exitCode) << child.output;
}

// A stored bundle is read in place through one reader of the stream; an LZMA one is read twice,
// once to open and once to feed, and converted.
TEST_F(AssetBundleLoadTest, StreamLoadsOpenInPlaceOrReadTheStreamAgainToConvert)
{
    struct Case
    {
        std::string bytes;
        // Expected number of CreateReader calls for the whole load.
        int readers;
        bool inMemoryFolder;
    };
    const Case cases[] = {
        {ReadWholeFile(storedPath.c_str()), 1, false},
        {LzmaStreamedArchive({{"CAB-test", 4, serialized}}), 2, true},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        // A fresh source for each case, so the reader count and release flag start from zero.
        BytesStreamSource source(c.bytes);
        AssetBundleLoadFromManagedStreamOperation* operation =
            TOVAN_NEW(AssetBundleLoadFromManagedStreamOperation, kMemTempAlloc)(kMemTempAlloc, &source);
        operation->LoadSync();
        const InstanceID id = TakeOutcome(operation, nullptr, nullptr);
        ASSERT_NE(0, id) << log.All();
        EXPECT_TRUE(source.released);
        EXPECT_EQ(c.readers, source.readers);
        EXPECT_EQ(c.inMemoryFolder, !BundleOf(id)->GetStorage().engineTemporaryPath.empty());
        EXPECT_NE(nullptr, DereferenceInstanceID(manager->GetInstanceIDFromPathAndLocalID("archive:/CAB-test/CAB-test", 2)));
        // The bundle opened in place reads from the source's bytes, so it must go before the
        // source leaves scope at the end of this round. It also frees "CAB-test" for the next
        // case.
        UnloadAssetBundle(*BundleOf(id), true);
    }
}
}
