#pragma once
// The loopback test servers the tests start themselves, and the fixture that runs each test with a
// job system, a file system on a temporary folder and the web request module initialised.
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Testing/Files/LocalDiskFixture.h"
#include "Runtime/Testing/WebTestServer.h"

class TovanWebRequest;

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
