#include "Modules/TovanWebRequest/Tests/WebRequestTestServer.h"
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include "Modules/TovanWebRequest/CurlWebTransport.h"
#include "Modules/TovanWebRequest/DownloadHandler.h"
#include "Modules/TovanWebRequest/TovanWebRequest.h"
#include "Modules/TovanWebRequest/WebRequestModule.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/Thread.h"

extern char** environ;

namespace
{
std::string MakeTemporaryFolder()
{
    char pattern[] = "/tmp/webtest-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made != nullptr ? made : "";
}

pid_t Spawn(const std::vector<std::string>& arguments, bool quiet = false)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed != 0 ? -1 : pid;
}

int RunToEnd(const std::vector<std::string>& arguments)
{
    const pid_t pid = Spawn(arguments, true);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ServerScript()
{
    const char* source = getenv("TOVAN_SOURCE_DIR");
    return source != nullptr ? std::string(source) + "/tools/webtest/server.py" : std::string();
}

struct SharedServers
{
    std::string certificateFolder = MakeTemporaryFolder();
    std::string certificate = certificateFolder + "/cert.pem";
    WebTestServer plain;
    WebTestServer tls;
    WebTestServer proxy;
    bool started = false;

    void StartOnce()
    {
        if (started)
            return;
        started = true;
        const std::string key = certificateFolder + "/key.pem";
        RunToEnd({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                  "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", certificate});
        plain.Start({});
        tls.Start({"--tls", certificate, key});
        proxy.Start({"--proxy"});
    }
    ~SharedServers()
    {
        plain.Stop();
        tls.Stop();
        proxy.Stop();
        if (!certificateFolder.empty())
            RunToEnd({"rm", "-rf", certificateFolder});
    }
};

SharedServers& Servers()
{
    static SharedServers s_Servers;
    s_Servers.StartOnce();
    return s_Servers;
}
}

bool WebTestServer::Start(const std::vector<std::string>& options)
{
    const std::string script = ServerScript();
    if (script.empty())
    {
        ADD_FAILURE() << "TOVAN_SOURCE_DIR is not set: the test server tools/webtest/server.py cannot be found";
        return false;
    }
    m_Folder = MakeTemporaryFolder();
    const std::string portFile = m_Folder + "/port";
    std::vector<std::string> arguments = {"python3", script, "--bind", "127.0.0.1", "--port", "0", "--port-file", portFile};
    arguments.insert(arguments.end(), options.begin(), options.end());
    m_Pid = Spawn(arguments);
    for (int attempt = 0; m_Pid > 0 && attempt < 3000 && m_Port == 0; ++attempt)
    {
        std::ifstream file(portFile);
        if (!(file >> m_Port))
            m_Port = 0;
        int status = 0;
        if (m_Port == 0 && waitpid(m_Pid, &status, WNOHANG) == m_Pid)
            m_Pid = -1;
        else if (m_Port == 0)
            usleep(10000);
    }
    EXPECT_NE(m_Port, 0) << "the test server did not start";
    return m_Port != 0;
}

void WebTestServer::Stop()
{
    if (m_Pid > 0)
    {
        kill(m_Pid, SIGTERM);
        int status = 0;
        waitpid(m_Pid, &status, 0);
        m_Pid = -1;
    }
    if (!m_Folder.empty())
    {
        unlink((m_Folder + "/port").c_str());
        rmdir(m_Folder.c_str());
        m_Folder.clear();
    }
    m_Port = 0;
}

std::string WebTestServer::Url(const std::string& path, bool https) const
{
    return std::string(https ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_Port) + path;
}

WebTestServer& PlainServer() { return Servers().plain; }
WebTestServer& TlsServer() { return Servers().tls; }
WebTestServer& ProxyServer() { return Servers().proxy; }
const std::string& CertificatePath() { return Servers().certificate; }

void WebRequestFixture::SetUp()
{
    // The servers start before this test's threads do.
    Servers();
    LocalDiskFixture::SetUp();
    SetMainThreadId();
    CreateJobSystem(2);
    GetWebRequestModule().Initialize();
}

void WebRequestFixture::TearDown()
{
    SetWebRequestCAFile("");
    WaitForWebRequestTransfersIdle();
    StopJobSystem();
    // Callbacks the finished jobs handed to the main thread still hold their requests.
    GetBackgroundJobQueue()->ExecuteMainThreadJobs();
    GetWebRequestModule().Update();
    DestroyJobSystem();
    LocalDiskFixture::TearDown();
}

void WebRequestFixture::PumpMainThread()
{
    GetBackgroundJobQueue()->ExecuteMainThreadJobs();
    GetWebRequestModule().Update();
}

bool WebRequestFixture::WaitForDone(TovanWebRequest& request, double seconds)
{
    const double deadline = GetWebRequestTimeNow() + seconds;
    while (!request.IsDone())
    {
        if (GetWebRequestTimeNow() > deadline)
            return false;
        PumpMainThread();
        Thread::Sleep(0.001);
    }
    PumpMainThread();
    return true;
}
