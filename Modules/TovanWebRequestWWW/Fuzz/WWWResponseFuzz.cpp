// libFuzzer target: a legacy WWW download whose whole response (status line, headers, body) is
// the input, served by a loopback server in the harness that every request reaches as its proxy,
// so that redirects to any host come back to it and nothing leaves the machine. The download's
// header handling, its body buffer, the archive check and the web stream that loads an archive
// body as a bundle while it arrives all run; then the frame's hand-over and the release. Whatever
// the bytes, the download ends, its error or data are readable, and no stream is left behind.
#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include "Modules/AssetBundle/AssetBundleManager.h"
#include "Modules/AssetBundle/AssetBundleUnloading.h"
#include "Modules/TovanWebRequestWWW/WWW.h"
#include "Modules/TovanWebRequestWWW/WebStream.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
// Answers every connection with the current response and closes it.
class LoopbackServer
{
public:
    void Start()
    {
        m_Listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        FUZZ_CHECK(m_Listener >= 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        FUZZ_CHECK(bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0);
        socklen_t length = sizeof(address);
        FUZZ_CHECK(getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length) == 0);
        m_Port = ntohs(address.sin_port);
        FUZZ_CHECK(listen(m_Listener, 64) == 0);
        std::thread([this] { Serve(); }).detach();
    }
    int Port() const { return m_Port; }
    void SetResponse(const void* data, size_t size)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Response.assign(static_cast<const char*>(data), size);
    }

private:
    void Serve()
    {
        for (;;)
        {
            const int connection = accept4(m_Listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            // The request up to its blank line (bounded in size and time), then the response.
            std::string request;
            char buffer[4096];
            pollfd wait = {connection, POLLIN, 0};
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 && poll(&wait, 1, 2000) > 0)
            {
                const ssize_t got = recv(connection, buffer, sizeof(buffer), 0);
                if (got <= 0)
                    break;
                request.append(buffer, size_t(got));
            }
            std::string response;
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                response = m_Response;
            }
            for (size_t sent = 0; sent < response.size();)
            {
                const ssize_t put = send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
                if (put <= 0)
                    break;
                sent += size_t(put);
            }
            shutdown(connection, SHUT_RDWR);
            close(connection);
        }
    }

    int m_Listener = -1;
    int m_Port = 0;
    std::mutex m_Mutex;
    std::string m_Response;
};

LoopbackServer& Server()
{
    static LoopbackServer* s_Server = nullptr;
    if (s_Server == nullptr)
    {
        s_Server = new LoopbackServer();
        s_Server->Start();
        // Every request goes to the server as its proxy, whatever host a redirect names.
        char proxy[64];
        snprintf(proxy, sizeof(proxy), "http://127.0.0.1:%d", s_Server->Port());
        setenv("TOVAN_PROXYSERVER", proxy, 1);
        setenv("TOVAN_NOPROXY", "", 1);
        SetMainThreadIdIfUnset();
        testclasses::EnsureObjectModel();
        SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
        if (!IsFileSystemCreated())
            CreateFileSystem();
        GetFileSystem()->AcquireMemoryFileSystem();
        CreateAsyncReadManager();
        CreatePersistentManager();
        CreateAssetBundleManager();
    }
    return *s_Server;
}

void WriteSeeds(const char* folder)
{
    fuzzsupport::WriteSeed(folder, "ok", std::string("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Type: text/plain\r\n\r\nhello"));
    fuzzsupport::WriteSeed(folder, "not-found", std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!"));
    fuzzsupport::WriteSeed(folder, "chunked",
        std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nSet-Cookie: a=b\r\n\r\n4\r\nabcd\r\n3\r\nefg\r\n0\r\n\r\n"));
    fuzzsupport::WriteSeed(folder, "redirect", std::string("HTTP/1.1 302 Found\r\nLocation: http://elsewhere.invalid/next\r\nContent-Length: 0\r\n\r\n"));
    // More announced than sent: the buffer is reserved for the announced size (up to its cap).
    fuzzsupport::WriteSeed(folder, "announced-more", std::string("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nshort"));
    // An archive body: the download hands it to a web stream, which loads it as a bundle.
    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    CreateFileSystem();
    const std::string archivePath = std::string(folder) + "/.archive";
    ArchiveStorageWriter writer;
    FUZZ_CHECK(writer.Open(core::string(archivePath.c_str()), true));
    FUZZ_CHECK(writer.BeginBlock(0, 5, 1024));
    const std::string node(300, 'n');
    FUZZ_CHECK(writer.AddNodeWithData(core::string("CAB-fuzz"), 4, node.data(), node.size()));
    FUZZ_CHECK(writer.Finish(nullptr));
    FILE* file = fopen(archivePath.c_str(), "rb");
    FUZZ_CHECK(file != nullptr);
    std::string archive;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof(buffer), file)) > 0;)
        archive.append(buffer, got);
    fclose(file);
    unlink(archivePath.c_str());
    fuzzsupport::WriteSeed(folder, "bundle", "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(archive.size()) + "\r\n\r\n" + archive);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LoopbackServer& server = Server();
    server.SetResponse(data, size);
    WWW* www = CreateWWW("http://download.invalid/file", nullptr, -1, WWWHeaders(), false, WWWCacheEntry(), 0);
    FUZZ_CHECK(www != nullptr);
    (void)www->WaitUntilDone();
    FUZZ_CHECK(www->IsDownloadFinished());
    const core::string headers = www->GetResponseHeaders();
    const core::string error = www->GetError();
    if (error.empty() && www->CanAccessData())
    {
        const uint8_t* bytes = www->GetData();
        const uint64_t length = www->GetSize();
        uint64_t sum = 0;
        for (uint64_t i = 0; bytes != nullptr && i < length; ++i)
            sum += bytes[i];
        (void)sum;
    }
    UpdateWebStreams();
    if (WebStream* stream = www->GetWebStream())
        (void)stream->TakeAssetBundle();
    www->Release();
    UpdateWebStreams();
    UnloadAllAssetBundles(true);
    FUZZ_CHECK(GetWebStreamCount() == 0);
    return 0;
}
