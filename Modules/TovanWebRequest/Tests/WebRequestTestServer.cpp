/*
 * Launches three loopback servers on first use, shares them between the tests of the process, and
 * brackets each fixture test with the module's start and stop. The accessors go through one
 * function-local static, so whichever is called first pays for the launch, and its destructor
 * stops the servers at exit. SetUp brings up the servers, then the disk, then the module; TearDown
 * undoes the last two in reverse.
 */
#include "Modules/TovanWebRequest/Tests/WebRequestTestServer.h"
#include "Modules/TovanWebRequest/Tests/WebRequestSession.h"
#include <cstdlib>
#include "Modules/TovanWebRequest/CurlWebTransport.h"
#include "Modules/TovanWebRequest/DownloadHandler.h"
#include "Modules/TovanWebRequest/TovanWebRequest.h"
#include "Modules/TovanWebRequest/WebRequestModule.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/Thread.h"

namespace
{
// Empty when the variable is unset, which StartOnce reports as a failure.
std::string ServerScript()
{
    const char* source = getenv("TOVAN_SOURCE_DIR");
    return source != nullptr ? std::string(source) + "/tools/webtest/server.py" : std::string();
}

struct SharedServers
{
    std::string certificateFolder = MakeWebTestFolder();
    // Built from certificateFolder, so it must stay declared after it: members are initialised in
    // declaration order.
    std::string certificate = certificateFolder + "/cert.pem";
    WebTestServer plain;
    WebTestServer tls;
    WebTestServer proxy;
    bool started = false;

    void StartOnce()
    {
        if (started)
            return;
        // Set before the work, so a failed start is reported once and not retried by each later
        // accessor.
        started = true;
        const std::string script = ServerScript();
        if (script.empty())
        {
            ADD_FAILURE() << "TOVAN_SOURCE_DIR is not set: the test server tools/webtest/server.py cannot be found";
            return;
        }
        // The TLS server is handed these files on its command line, so they must exist before it
        // starts.
        EXPECT_TRUE(MakeLoopbackCertificate(certificateFolder)) << "openssl could not make the test certificate";
        EXPECT_TRUE(plain.Start(script, {})) << "the test server did not start";
        EXPECT_TRUE(tls.Start(script, {"--tls", certificate, certificateFolder + "/key.pem"})) << "the TLS test server did not start";
        EXPECT_TRUE(proxy.Start(script, {"--proxy"})) << "the proxy test server did not start";
    }
    ~SharedServers()
    {
        plain.Stop();
        tls.Stop();
        proxy.Stop();
        RemoveWebTestFolder(certificateFolder);
    }
};

SharedServers& Servers()
{
    static SharedServers s_Servers;
    s_Servers.StartOnce();
    return s_Servers;
}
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
    webtests::StartWebRequests();
}

void WebRequestFixture::TearDown()
{
    // The CA file is set outside any single request, so one test's certificate would otherwise
    // carry over to the next.
    SetWebRequestCAFile("");
    webtests::StopWebRequests();
    LocalDiskFixture::TearDown();
}

void WebRequestFixture::PumpMainThread() { webtests::PumpWebRequests(); }

bool WebRequestFixture::WaitForDone(TovanWebRequest& request, double seconds) { return webtests::WaitForRequest(request, seconds); }
