#pragma once
// What the transport's connection tests share: bounded waits, the thread names of the process,
// polling Receive for events, and the scripted loopback peer (tools/nettest/udp_peer.py) run as
// a process of its own and stopped by its process id. Nothing is sent to any other address.
#include "Modules/NetworkSockets/Socket.h"
#include "Modules/NetworkSockets/SocketAddress.h"
#include "Modules/NetworkSockets/Tests/ConsoleText.h"
#include "Modules/VIVERE/TransportHost.h"
#include "Modules/VIVERE/TransportManager.h"
#include "Modules/VIVERE/TransportWorkers.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include <gtest/gtest.h>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace transport_test
{
const uint32_t kWaitBoundMs = 20000;

inline bool WaitFor(const std::function<bool()>& done, uint32_t boundMs = kWaitBoundMs)
{
    for (uint32_t waited = 0; waited < boundMs; ++waited)
    {
        if (done())
            return true;
        usleep(1000);
    }
    return done();
}

inline int HostPort(TransportManager& manager, int32_t hostId)
{
    TransportHost* host = manager.ActiveHost(hostId);
    return host != nullptr ? GetSocketLocalPort(host->socket->GetDescriptor()) : -1;
}

inline std::set<std::string> ThreadNames()
{
    std::set<std::string> names;
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (dirent* entry = readdir(tasks))
        {
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            names.insert(name);
        }
        closedir(tasks);
    }
    return names;
}

struct Event
{
    TransportEventKind kind;
    int32_t hostId;
    uint16_t connectionId;
    uint8_t error;
};

// Polls Receive until `count` events other than kNothing arrived or the bound passed.
inline std::vector<Event> ReceiveEvents(TransportManager& manager, size_t count, uint32_t boundMs = kWaitBoundMs, bool poll = false)
{
    std::vector<Event> events;
    WaitFor([&] {
        if (poll)
            manager.Poll();
        int32_t hostId = -1;
        uint16_t connectionId = 0;
        uint8_t channelId = 0;
        int32_t received = 0;
        uint8_t error = 0;
        uint8_t buffer[64];
        const TransportEventKind kind = manager.Receive(&hostId, &connectionId, &channelId, buffer, sizeof(buffer), &received, &error);
        if (kind != TransportEventKind::kNothing)
            events.push_back({kind, hostId, connectionId, error});
        return events.size() >= count;
    }, boundMs);
    return events;
}

// The scripted peer, stopped by its process id when the test ends.
class RawPeer
{
public:
    // userPackets: the bytes after the header of each user packet the peer sends once accepted.
    RawPeer(const std::string& caseName, int targetPort, const std::string& checksumHex = "00000000",
            const std::vector<std::string>& userPackets = {})
    {
        const char* root = getenv("TOVAN_SOURCE_DIR");
        EXPECT_NE(root, nullptr) << "TOVAN_SOURCE_DIR names the checkout (set by CTest)";
        if (root == nullptr)
            return;
        m_PortFile = m_Folder.Join("port");
        m_Record = m_Folder.Join("record");
        std::vector<std::string> args = {"/usr/bin/python3", std::string(root) + "/tools/nettest/udp_peer.py", "--bind", "127.0.0.1",
                                         "--port", "0", "--port-file", m_PortFile, "--case", caseName, "--target-port",
                                         std::to_string(targetPort), "--checksum", checksumHex, "--record", m_Record};
        for (const std::string& packet : userPackets)
        {
            args.push_back("--user");
            args.push_back(packet);
        }
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_Pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            m_Pid = -1;
        EXPECT_NE(m_Pid, -1);
        WaitFor([&] { return m_Pid == -1 || access(m_PortFile.c_str(), F_OK) == 0; });
        std::ifstream(m_PortFile) >> m_Port;
    }
    ~RawPeer()
    {
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGTERM);
            waitpid(m_Pid, nullptr, 0);
        }
    }
    int Port() const { return m_Port; }
    // Every datagram the peer received, as bytes.
    std::vector<std::vector<uint8_t>> Received() const
    {
        std::vector<std::vector<uint8_t>> datagrams;
        std::ifstream in(m_Record);
        std::string line;
        while (std::getline(in, line))
        {
            std::vector<uint8_t> bytes;
            for (size_t i = 0; i + 1 < line.size(); i += 2)
                bytes.push_back(uint8_t(std::stoi(line.substr(i, 2), nullptr, 16)));
            datagrams.push_back(bytes);
        }
        return datagrams;
    }
    std::vector<std::vector<uint8_t>> WaitForDatagrams(size_t count) const
    {
        std::vector<std::vector<uint8_t>> datagrams;
        WaitFor([&] {
            datagrams = Received();
            return datagrams.size() >= count;
        });
        return datagrams;
    }

private:
    TemporaryFolder m_Folder;
    std::string m_PortFile;
    std::string m_Record;
    pid_t m_Pid = -1;
    int m_Port = 0;
};

inline HostTopology DefaultTopology(uint16_t connections, const ConnectionConfig& config = ConnectionConfig())
{
    return HostTopology(config, connections);
}

inline std::string Hex(const std::vector<uint8_t>& bytes, size_t from, size_t count)
{
    std::ostringstream out;
    char digits[4];
    for (size_t i = from; i < from + count && i < bytes.size(); ++i)
    {
        snprintf(digits, sizeof(digits), "%02x", bytes[i]);
        out << digits;
    }
    return out.str();
}

// The wire bytes of a host's channel checksum as a current-protocol sender writes them.
inline std::string ChecksumHex(TransportManager& manager, int32_t hostId)
{
    const uint32_t kept = manager.ActiveHost(hostId)->topology.defaultConfig.ChannelConfigChecksum;
    std::vector<uint8_t> bytes(4);
    memcpy(bytes.data(), &kept, 4);
    return Hex(bytes, 0, 4);
}
}
