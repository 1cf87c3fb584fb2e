#pragma once
// The loopback test server (tools/webtest/server.py) run by the tests themselves, and the fixture
// that runs each test with a job system, a file system on a temporary folder and the web request
// module initialised.
#include <cstdint>
#include <string>
#include <vector>
#include <sys/types.h>
#include "Runtime/Testing/Files/LocalDiskFixture.h"

class TovanWebRequest;

class WebTestServer
{
public:
    WebTestServer() = default;
    ~WebTestServer() { Stop(); }
    // Starts the server with extra options ("--tls", "--proxy") and waits for its port.
    bool Start(const std::vector<std::string>& options);
    void Stop();
    int Port() const { return m_Port; }
    std::string Url(const std::string& path, bool https = false) const;

private:
    pid_t m_Pid = -1;
    int m_Port = 0;
    std::string m_Folder;
};

// The three servers every test of the executable shares: plain HTTP, HTTPS with a certificate
// made for the run (its file is CertificatePath()) and a recording forward proxy.
WebTestServer& PlainServer();
WebTestServer& TlsServer();
WebTestServer& ProxyServer();
const std::string& CertificatePath();

class WebRequestFixture : public LocalDiskFixture
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs main-thread work (the module's pump and the callbacks handed to the main thread) until
    // the request is done; false when it is not done within the bound.
    bool WaitForDone(TovanWebRequest& request, double seconds = 30.0);
    // One frame's worth of main-thread work.
    void PumpMainThread();
};
