/*
 * Runs a loopback server script as a child process for tests, and short helper programs for
 * folders and certificates. Start makes a folder, launches the script and polls a port file there
 * until a port appears; Stop ends the child and removes the folder. Stop must also follow a failed
 * Start, since the child may still run and the folder remains.
 */
#include "Runtime/Testing/WebTestServer.h"
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
pid_t Spawn(const std::vector<std::string>& arguments, bool quiet)
{
    std::vector<char*> argv;
    // The pointers refer to the caller's strings, which outlive the spawn call; the list must end
    // with a null pointer.
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // The program is looked up in PATH. Failure comes back as an error number, not through errno.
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
    // A program ended by a signal has no exit code and counts as -1, like one that never started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}

std::string MakeWebTestFolder()
{
    char pattern[] = "/tmp/webtest-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made != nullptr ? made : "";
}

void RemoveWebTestFolder(const std::string& folder)
{
    if (!folder.empty())
        RunToEnd({"rm", "-rf", folder});
}

bool MakeLoopbackCertificate(const std::string& folder)
{
    return RunToEnd({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                     "subjectAltName=IP:127.0.0.1", "-keyout", folder + "/key.pem", "-out", folder + "/cert.pem"})
        == 0;
}

bool WebTestServer::Start(const std::string& script, const std::vector<std::string>& options)
{
    // Ends an earlier server first, which also resets m_Port to 0, the value the wait loop below
    // needs to run.
    Stop();
    m_Folder = MakeWebTestFolder();
    const std::string portFile = m_Folder + "/port";
    // The server ends with this process, even when a crash skips Stop.
    std::vector<std::string> arguments = {"python3", script, "--bind", "127.0.0.1", "--port", "0", "--port-file", portFile, "--exit-with-parent"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    m_Pid = Spawn(arguments, false);
    // Up to 30 seconds for the interpreter to start on a loaded machine.
    for (int attempt = 0; m_Pid > 0 && attempt < 3000 && m_Port == 0; ++attempt)
    {
        std::ifstream file(portFile);
        if (!(file >> m_Port))
            m_Port = 0;
        int status = 0;
        // A child that has exited is reaped here, and clearing the process id ends the loop and
        // keeps Stop from signalling an id that may be reused.
        if (m_Port == 0 && waitpid(m_Pid, &status, WNOHANG) == m_Pid)
            m_Pid = -1;
        else if (m_Port == 0)
            usleep(10000);
    }
    return m_Port != 0;
}

void WebTestServer::Stop()
{
    if (m_Pid > 0)
    {
        kill(m_Pid, SIGTERM);
        int status = 0;
        // Waiting reaps the child and makes sure it has ended before its folder is removed.
        waitpid(m_Pid, &status, 0);
        m_Pid = -1;
    }
    RemoveWebTestFolder(m_Folder);
    m_Folder.clear();
    m_Port = 0;
}

std::string WebTestServer::Url(const std::string& path, bool https) const
{
    return std::string(https ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_Port) + path;
}
