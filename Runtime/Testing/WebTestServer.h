#pragma once
// The loopback test server (tools/webtest/server.py) as tests and benchmarks run it: started as a
// child process with an argument list, asked for its port through its port file, stopped by its
// process id.
#include <string>
#include <sys/types.h>
#include <vector>

class WebTestServer
{
public:
    WebTestServer() = default;
    ~WebTestServer() { Stop(); }
    WebTestServer(const WebTestServer&) = delete;
    WebTestServer& operator=(const WebTestServer&) = delete;

    // Starts the server script with extra options ("--tls CERT KEY", "--proxy"); false when it
    // did not come up.
    bool Start(const std::string& script, const std::vector<std::string>& options);
    void Stop();
    int Port() const { return m_Port; }
    std::string Url(const std::string& path, bool https = false) const;

private:
    pid_t m_Pid = -1;
    int m_Port = 0;
    std::string m_Folder;
};

// A self-signed certificate for 127.0.0.1 and its key, made with the openssl program into folder
// (cert.pem and key.pem); false when openssl failed.
bool MakeLoopbackCertificate(const std::string& folder);
// A fresh folder under /tmp; empty when none could be made.
std::string MakeWebTestFolder();
// Removes a folder made by MakeWebTestFolder with its files.
void RemoveWebTestFolder(const std::string& folder);
