// The relay proxy and connection tester of legacy networking's tests, on the engine's own kit and
// on 127.0.0.1 only:
//   legacy-test-server --role proxy|tester --port-file FILE [--relay-port N] [--nat-type N] [--lifetime S]
// It listens on a free port, writes the port to FILE and serves until it has lived S seconds
// (default 60). The proxy answers a server's relay request [136][u32 1] with [136][u32 1][u16 N]
// (N: --relay-port, default 7777; 0 means no port is free). The tester answers a public-address
// request [253][u32 port] with the "not connectable" reply [254], and a NAT-type request [108]
// with [108][--nat-type] (default 0, no NAT).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include "Modules/Networking/NetworkMessages.h"
#include "Modules/Networking/RakLite/BitStream.h"
#include "Modules/Networking/RakLite/MessageIdentifiers.h"
#include "Modules/Networking/RakLite/RakPeer.h"

namespace
{
int Usage()
{
    fprintf(stderr, "usage: legacy-test-server --role proxy|tester --port-file FILE [--relay-port N] [--nat-type N] [--lifetime S]\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    std::string role, portFile;
    long relayPort = 7777, natType = 0, lifetime = 60;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];
        const char* value = argv[i + 1];
        if (option == "--role")
            role = value;
        else if (option == "--port-file")
            portFile = value;
        else if (option == "--relay-port")
            relayPort = strtol(value, nullptr, 10);
        else if (option == "--nat-type")
            natType = strtol(value, nullptr, 10);
        else if (option == "--lifetime")
            lifetime = strtol(value, nullptr, 10);
        else
            return Usage();
    }
    if ((role != "proxy" && role != "tester") || portFile.empty() || relayPort < 0 || relayPort > 65535 || natType < 0 || natType > 255)
        return Usage();

    raklite::RakPeer peer;
    if (!peer.Startup(8, 0))
    {
        fprintf(stderr, "error: cannot listen\n");
        return 1;
    }
    peer.SetMaximumIncomingConnections(8);
    FILE* out = fopen(portFile.c_str(), "w");
    if (out == nullptr)
        return 1;
    fprintf(out, "%u\n", unsigned(peer.GetInternalID().port));
    fclose(out);

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(lifetime);
    while (std::chrono::steady_clock::now() < until)
    {
        while (raklite::Packet* packet = peer.Receive())
        {
            // Only peers on this machine are served.
            raklite::SystemAddress loopback;
            (void)loopback.SetFromText("127.0.0.1", packet->systemAddress.port);
            const uint8_t id = packet->length() > 0 ? packet->data()[0] : 0;
            raklite::BitStream answer;
            if (packet->systemAddress == loopback)
            {
                if (role == "proxy" && id == kNetMsgProxyServerInit)
                {
                    answer.WriteU8(kNetMsgProxyServerInit);
                    answer.WriteU32(1);
                    answer.WriteU16(uint16_t(relayPort));
                }
                else if (role == "tester" && id == kNetMsgConnectionTestRequest)
                    answer.WriteU8(kNetMsgConnectionTestReply);
                else if (role == "tester" && id == raklite::kIdNatTypeDetectionResult)
                {
                    answer.WriteU8(raklite::kIdNatTypeDetectionResult);
                    answer.WriteU8(uint8_t(natType));
                }
            }
            if (answer.BitsUsed() > 0)
                (void)peer.Send(answer, raklite::kHighPriority, raklite::kReliableOrdered, 0, packet->systemAddress, false);
            peer.DeallocatePacket(packet);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    peer.Shutdown(100);
    return 0;
}
