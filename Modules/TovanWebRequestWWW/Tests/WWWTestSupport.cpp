/*
 * Runs one loopback server for the whole process and builds the bundles that the download tests
 * serve from it. The first call that reaches Shared() starts the server on a temporary folder;
 * files written there are fetched through Url(), and ServedHits() asks the server itself for its
 * count. BundleTest::SetUp() has a serialized file written to the memory file system and keeps its
 * bytes, PackBundle() wraps those bytes in an archive, and ExpectAssetsLoad() looks the assets up
 * again once such a bundle is loaded.
 */
#include "Modules/TovanWebRequestWWW/Tests/WWWTestSupport.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <curl/curl.h>
#include "Modules/AssetBundle/AssetBundle.h"
#include "Modules/AssetBundle/AssetBundleManager.h"
#include "Modules/AssetBundle/AssetBundleUnloading.h"
#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Files/ArchiveFileSystem.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Threads/ThreadId.h"

namespace wwwtests
{
namespace
{
struct SharedServer
{
    std::string folder = MakeWebTestFolder();
    WebTestServer server;
    bool started = false;
    // The server stops before its folder is removed, so it never serves from a folder that is
    // going away.
    ~SharedServer()
    {
        server.Stop();
        RemoveWebTestFolder(folder);
    }
};

SharedServer& Shared()
{
    static SharedServer s_Shared;
    if (!s_Shared.started)
    {
        // Set before the attempt, so a failed start is reported once and later calls do not try
        // again.
        s_Shared.started = true;
        const char* source = getenv("TOVAN_SOURCE_DIR");
        if (source == nullptr)
            ADD_FAILURE() << "TOVAN_SOURCE_DIR is not set: the test server tools/webtest/server.py cannot be found";
        else
            EXPECT_TRUE(s_Shared.server.Start(std::string(source) + "/tools/webtest/server.py", {"--files", s_Shared.folder}));
    }
    return s_Shared;
}

// Gives an empty string when the file cannot be opened or read, and only the bytes actually read
// when the read falls short.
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
    bytes.resize(read);
    (void)file.Close();
    return bytes;
}
}

WebTestServer& FileServer() { return Shared().server; }
const std::string& ServedFolder() { return Shared().folder; }

void WriteServedFile(const std::string& name, const std::string& bytes)
{
    // The temporary stream closes at the end of the statement, so the bytes are flushed before a
    // test requests the file; an older file of that name is replaced.
    std::ofstream(ServedFolder() + "/" + name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

namespace
{
size_t AppendBody(char* data, size_t size, size_t count, void* body)
{
    static_cast<std::string*>(body)->append(data, size * count);
    // curl aborts the transfer when the callback returns anything but the number of bytes it was
    // given.
    return size * count;
}
}

int ServedHits(const std::string& name)
{
    CURL* curl = curl_easy_init();
    std::string body;
    const std::string url = Url("/hits/" + name);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    // A failed transfer gives -1, which no real count can be.
    return result == CURLE_OK ? atoi(body.c_str()) : -1;
}

std::string Url(const std::string& pathAndQuery) { return FileServer().Url(pathAndQuery); }

std::string PatternBytes(size_t count)
{
    std::string bytes(count, '\0');
    // The period of 251 does not divide the usual chunk sizes, so a lost or repeated chunk shows:
    // byte 65536 is 25, not 0.
    for (size_t i = 0; i < count; ++i)
        bytes[i] = char(i % 251);
    return bytes;
}

void BundleTest::SetUp()
{
    FileServer();
    SetMainThreadId();
    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    PersistentManagerTest::SetUp();
    {
        persistenttests::FixtureFile fixture("mem:/fixture/CAB-www");
        // Id 1 is the bundle object; ids 2 to 4 are the assets that ExpectAssetsLoad() looks for.
        fixture.Add<AssetBundle>(1);
        fixture.Add<persistenttests::LinkedAsset>(2);
        fixture.Add<persistenttests::LinkedAsset>(3);
        fixture.Add<persistenttests::LinkedAsset>(4);
    }
    serialized = ReadWholeFile("mem:/fixture/CAB-www");
    ASSERT_FALSE(serialized.empty());
    StartManager();
    CreateAssetBundleManager();
}

void BundleTest::TearDown()
{
    // Bundles are unloaded while the bundle manager and the persistent manager still exist.
    UnloadAllAssetBundles(true);
    DestroyAssetBundleManager();
    PersistentManagerTest::TearDown();
    SetLocalFileSystemFactory(nullptr);
}

std::string BundleTest::PackBundle(size_t padding, bool compressible)
{
    std::string resource(padding, '\0');
    uint32_t state = 12345;
    for (char& c : resource)
    {
        // The fixed seed gives the same bytes on every run, and the top byte is taken because the
        // low bits of such a generator repeat quickly. The compressible form is runs of 64 equal
        // bytes cycling through 0 to 3: offset 130 gives 2, offset 256 gives 0 again.
        state = state * 1103515245u + 12345u;
        c = compressible ? char((&c - resource.data()) / 64 % 4) : char(state >> 24);
    }
    const std::string path = "mem:/fixture/packed.bundle";
    ArchiveStorageWriter writer;
    if (!writer.Open(core::string(path.c_str()), true) || !writer.BeginBlock(kCompressionLZ4, 1, 16384))
        return std::string();
    // Zero padding leaves the resource node out altogether.
    if (!writer.AddNodeWithData(core::string(kFileName), 4, serialized.data(), serialized.size()) ||
        (padding > 0 && !writer.AddNodeWithData(core::string("CAB-www.resource"), 0, resource.data(), resource.size())))
        return std::string();
    uint32_t crc = 0;
    if (!writer.Finish(&crc))
        return std::string();
    return ReadWholeFile(path.c_str());
}

void BundleTest::ExpectAssetsLoad()
{
    dynamic_array<AssetBundleManager::LoadedBundle> loaded(kMemTempAlloc);
    GetAssetBundleManager()->GetLoadedAssetBundles(loaded);
    // Exactly one bundle may be loaded here. A failed assertion leaves only this helper, and the
    // calling test goes on.
    ASSERT_EQ(loaded.size(), 1u);
    PersistentManager& persistent = GetPersistentManager();
    int found = 0;
    for (const auto& file : {"archive:/CAB-www/CAB-www"})
        for (int64_t localId = 2; localId <= 4; ++localId)
        {
            const InstanceID id = persistent.GetInstanceIDFromPathAndLocalID(file, localId);
            Object* object = id != 0 ? DereferenceInstanceID(id) : nullptr;
            found += object != nullptr && object->Is<persistenttests::LinkedAsset>() ? 1 : 0;
        }
    EXPECT_EQ(found, 3);
}
}
