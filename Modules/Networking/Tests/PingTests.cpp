// Round-trip measurements through a ping program that the test points at small shell scripts
// standing in for the system's, so every outcome (a summary, a refusal, a hang, no program) is
// exact. The system's own program is tried when the machine has it.
#include "Modules/Networking/Ping.h"
#include "Modules/Networking/NetworkManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace pingtests
{
class PingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/ping-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        SetPingProgramPath("/bin/ping");
        for (const std::string& file : files)
            unlink(file.c_str());
        rmdir(folder.c_str());
    }
    std::string Script(const char* name, const char* body)
    {
        const std::string path = folder + "/" + name;
        FILE* file = fopen(path.c_str(), "w");
        fprintf(file, "#!/bin/sh\n%s\n", body);
        fclose(file);
        chmod(path.c_str(), 0755);
        files.push_back(path);
        return path;
    }
    // Runs one measurement on a thread of its own, as the network manager's ping thread would.
    static int32_t Measure(const char* address, bool& done)
    {
        PingRequest* request = new PingRequest(address);
        request->Retain();
        std::thread worker(&PingWorker, request);
        worker.join();
        done = request->GetIsDone();
        const int32_t time = request->GetTime();
        request->Release();
        return time;
    }

    std::string folder;
    std::vector<std::string> files;
};

// The children of this process that exist (running or not yet reaped).
int ChildProcesses()
{
    int count = 0;
    DIR* proc = opendir("/proc");
    while (dirent* entry = readdir(proc))
    {
        char path[300];
        snprintf(path, sizeof(path), "/proc/%s/stat", entry->d_name);
        FILE* stat = fopen(path, "r");
        if (stat == nullptr)
            continue;
        int pid = 0, parent = 0;
        char state = 0;
        if (fscanf(stat, "%d %*s %c %d", &pid, &state, &parent) == 3 && parent == getpid())
            ++count;
        fclose(stat);
    }
    closedir(proc);
    return count;
}

TEST_F(PingTest, TheSummaryGivesTheTimeAndEveryFailureEndsDoneWithoutOne)
{
    struct Case
    {
        const char* script;
        const char* address;
        int32_t time;
        const char* logged;  // null: nothing
    };
    const Case cases[] = {
        {"echo 'rtt min/avg/max/mdev = 12.8/12.8/12.8/0.000 ms'", "127.0.0.1", 12, nullptr},
        {"echo 'rtt min/avg/max/mdev = 0.045/0.045/0.045/0.000 ms'", "127.0.0.1", 0, nullptr},
        {"echo \"args: $*\"; exit 1", "127.0.0.1", -1, "args: -qnc 1 -- 127.0.0.1"},
        {"echo 'no summary here'", "127.0.0.1", -1, "Error parsing ping output!\nno summary here"},
        {"echo 'rtt min/avg/max/mdev = 1/1/1/0 ms'", "-c 9", -1, "Ping: '-c 9' is not a numeric IPv4 address"},
        {"echo 'rtt min/avg/max/mdev = 1/1/1/0 ms'", "", -1, "is not a numeric IPv4 address"},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SetPingProgramPath(Script(("case" + std::to_string(index++)).c_str(), c.script).c_str());
        LogCapture log;
        bool done = false;
        EXPECT_EQ(Measure(c.address, done), c.time) << c.script;
        EXPECT_TRUE(done);
        if (c.logged != nullptr)
            EXPECT_TRUE(log.Contains(c.logged)) << log.All();
        else
            EXPECT_TRUE(log.Entries().empty()) << log.All();
    }
}

TEST_F(PingTest, AMissingProgramIsReportedThroughTheRunsOutput)
{
    const std::string missing = folder + "/no-such-ping";
    SetPingProgramPath(missing.c_str());
    LogCapture log;
    bool done = false;
    EXPECT_EQ(Measure("127.0.0.1", done), -1);
    EXPECT_TRUE(done);
    EXPECT_TRUE(log.Contains(("Error spawning child process '" + missing + "'!").c_str())) << log.All();
}

TEST_F(PingTest, AProgramThatHangsIsKilledAfterAboutFiveSecondsAndReaped)
{
    SetPingProgramPath(Script("hang", "exec sleep 30").c_str());
    const auto start = std::chrono::steady_clock::now();
    bool done = false;
    EXPECT_EQ(Measure("127.0.0.1", done), -1);
    EXPECT_TRUE(done);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 4.5);
    EXPECT_LT(seconds, 25.0);
    EXPECT_EQ(ChildProcesses(), 0);
}

TEST_F(PingTest, QueuedPingsRunOneAfterTheOtherFromTheFrameUpdate)
{
    testclasses::EnsureObjectModel();
    NetworkManager* manager = NewObject<NetworkManager>();
    SetPingProgramPath(Script("slow", "sleep 1; echo 'rtt min/avg/max/mdev = 3.5/3.5/3.5/0 ms'").c_str());
    PingRequest* first = new PingRequest("127.0.0.1");
    PingRequest* second = new PingRequest("127.0.0.2");
    manager->StartPing(*first);
    manager->StartPing(*second);
    EXPECT_EQ(manager->GetQueuedPingCount(), 1u);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool secondWaited = false;
    while (!second->GetIsDone() && std::chrono::steady_clock::now() < until)
    {
        if (first->GetIsDone() && manager->GetQueuedPingCount() == 1)
            secondWaited = !second->GetIsDone();
        manager->NetworkUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(secondWaited);
    EXPECT_EQ(first->GetTime(), 3);
    EXPECT_EQ(second->GetTime(), 3);
    // The script side lets go first; the worker's references are gone already.
    first->Release();
    second->Release();
    DestroySingleObject(manager);
}

TEST_F(PingTest, TheSystemProgramMeasuresTheLoopback)
{
    if (access("/bin/ping", X_OK) != 0)
        GTEST_SKIP() << "no /bin/ping on this machine";
    LogCapture log;
    bool done = false;
    const int32_t time = Measure("127.0.0.1", done);
    EXPECT_TRUE(done);
    // A machine that forbids echo requests to this user fails the run, which is then logged.
    EXPECT_TRUE(time >= 0 || log.CountOfType(kLogTypeError) > 0) << log.All();
}
} // namespace pingtests
