#pragma once
// A round-trip measurement to an IPv4 address by the system's ping program, run in a child
// process on the network manager's ping thread. The request is shared by the script object and
// the worker and counted: whichever lets go last deletes it. time -1 with done false: waiting or
// running; done with time -1: failed; done with time 0 or more: the result in whole milliseconds.
//
// The address comes from a script: only a numeric IPv4 address is handed to the program, after
// "--", so no text can become one of its options.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/Mutex.h"

class PingRequest
{
public:
    explicit PingRequest(const char* address);
    PingRequest(const PingRequest&) = delete;
    PingRequest& operator=(const PingRequest&) = delete;

    int32_t GetTime();
    bool GetIsDone();
    core::string GetIP();
    void SetTime(int32_t time);
    void SetIsDone(bool done);
    void Retain();
    // Deletes the request when this was the last reference.
    void Release();

private:
    ~PingRequest() = default;

    int32_t m_Time = -1;
    bool m_IsDone = false;
    core::string m_Address{kMemString};
    std::atomic<int32_t> m_References{1};
    Mutex m_Mutex;
};

// The thread entry of a measurement (argument: the request, with the worker's reference).
void* PingWorker(void* request);

// The program run for a measurement, "/bin/ping" unless changed (tests point it elsewhere).
void SetPingProgramPath(const char* path);
core::string GetPingProgramPath();
