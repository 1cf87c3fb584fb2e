/*
 * Gives other benchmarks a baseline latency for one small datagram going out and coming back
 * through the system's UDP stack. The calling thread waits for each answer before it sends again,
 * so one datagram is under way at a time. Trips are timed singly and the median is returned, so a
 * few slow ones hardly move the result.
 */
#pragma once
// The reference of the transport's loopback benchmarks: plain UDP sendto/recvfrom round trips of
// 64 bytes between two loopback sockets, one echoing on its own thread.
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>
#include "Modules/NetworkSockets/Socket.h"
#include "Modules/NetworkSockets/SocketAddress.h"
#include "bench/BenchRatioReporter.h"

inline double LoopbackNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The median of `cycles` round trips, in seconds.
inline double RawUdpRoundTripSeconds(int cycles)
{
    int family = 0;
    // Port 0 lets the system choose free ports, which are read back below to build each side's
    // address.
    DatagramSocket a(BindDualStackSocket("127.0.0.1", 0, &family));
    DatagramSocket b(BindDualStackSocket("127.0.0.1", 0, &family));
    // A non-blocking receive could fail at once with no datagram waiting, and the echo loop ends
    // on a failure.
    a.SetSocketBlocking(true);
    b.SetSocketBlocking(true);
    sockaddr_storage toA = {}, toB = {};
    const int lengthA = ParseNumericAddress("127.0.0.1", uint16_t(GetSocketLocalPort(a.GetDescriptor())), reinterpret_cast<sockaddr*>(&toA), sizeof(toA), AF_INET);
    const int lengthB = ParseNumericAddress("127.0.0.1", uint16_t(GetSocketLocalPort(b.GetDescriptor())), reinterpret_cast<sockaddr*>(&toB), sizeof(toB), AF_INET);
    std::thread echo([&] {
        uint8_t buffer[64];
        for (int i = 0; i < cycles; ++i)
        {
            sockaddr_storage from;
            int fromLength = sizeof(from);
            if (b.DatagramReceiveFrom(buffer, sizeof(buffer), reinterpret_cast<sockaddr*>(&from), &fromLength) < 0)
                return;
            b.DatagramSendTo(buffer, sizeof(buffer), reinterpret_cast<const sockaddr*>(&toA), lengthA);
        }
    });
    std::vector<double> trips;
    uint8_t payload[64] = {};
    for (int i = 0; i < cycles; ++i)
    {
        const double start = LoopbackNow();
        a.DatagramSendTo(payload, sizeof(payload), reinterpret_cast<const sockaddr*>(&toB), lengthB);
        sockaddr_storage from;
        int fromLength = sizeof(from);
        a.DatagramReceiveFrom(payload, sizeof(payload), reinterpret_cast<sockaddr*>(&from), &fromLength);
        trips.push_back(LoopbackNow() - start);
    }
    // The echo thread uses b, toA and cycles by reference, so it must end before they go out of
    // scope.
    echo.join();
    return BenchMedian(trips);
}
