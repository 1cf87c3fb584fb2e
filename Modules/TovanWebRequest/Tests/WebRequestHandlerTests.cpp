// The download handlers over real transfers: the script handler's ring between the transfer
// thread and the main thread's pump, and the file handler's partial files.
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>
#include "Modules/TovanWebRequest/DownloadHandlerScript.h"
#include "Modules/TovanWebRequest/Tests/WebRequestTestServer.h"
#include "Modules/TovanWebRequest/TovanWebRequest.h"
#include "Modules/TovanWebRequest/UploadHandler.h"
#include "Modules/TovanWebRequest/WebRequestError.h"
#include "Modules/TovanWebRequest/WebRequestModule.h"
#include "Runtime/Jobs/Thread.h"

namespace
{
// The script side over plain memory: a preallocated chunk array, an optional delay per call and
// a call that refuses its bytes.
class RecordingScriptHandler final : public DownloadHandlerScript
{
public:
    // Registers itself with the module, so the per-frame Update pumps it without further set-up by
    // the test. The chunk length caps how many bytes one script call can receive.
    explicit RecordingScriptHandler(uint32_t chunkLength) : m_Chunk(chunkLength) { GetWebRequestModule().AddScriptHandler(this); }

    std::vector<uint8_t> received;
    size_t largestCall = 0;
    size_t calls = 0;
    // Seconds slept inside each accepted data call. The sleep holds up the pump, so the ring fills
    // faster than it is emptied.
    double delayPerCall = 0.0;
    // Counted from 1, because calls is raised before the comparison; the default is too large for
    // a test to reach.
    size_t refuseAtCall = SIZE_MAX;
    uint32_t announcedLength = 0;
    bool completed = false;

protected:
    bool ScriptReceiveContentLength(uint32_t length) override
    {
        announcedLength = length;
        return true;
    }
    // Offers the whole array whatever length is wanted, and the same array each time, so
    // ScriptReceiveData has to copy the bytes out before the next chunk overwrites them.
    uint8_t* ScriptChunkBuffer(uint32_t, uint32_t& capacity) override
    {
        capacity = uint32_t(m_Chunk.size());
        return m_Chunk.data();
    }
    bool ScriptReceiveData(uint32_t length) override
    {
        // A refused call is counted but stores none of its bytes; the false return stands for a
        // script that threw or declined the data.
        if (++calls == refuseAtCall)
            return false;
        largestCall = std::max<size_t>(largestCall, length);
        received.insert(received.end(), m_Chunk.begin(), m_Chunk.begin() + length);
        if (delayPerCall > 0.0)
            Thread::Sleep(delayPerCall);
        return true;
    }
    bool ScriptCompleteContent() override
    {
        completed = true;
        return true;
    }

private:
    std::vector<uint8_t> m_Chunk;
};

// Byte i must equal i % 251. Because 251 does not divide the block and ring sizes, bytes lost or
// repeated by a whole block show up: a slip of 65536 shifts the pattern by 25. An empty vector
// passes, so callers check the size as well.
bool MatchesServerPattern(const std::vector<uint8_t>& bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != uint8_t(i % 251))
            return false;
    return true;
}

// The caller releases both the request and the handler when it is done. A failed Begin is recorded
// with EXPECT because ASSERT cannot be used in a function that returns a value.
TovanWebRequest* StartRequest(const std::string& url, DownloadHandler* handler)
{
    TovanWebRequest* request = GetWebRequestModule().CreateWebRequest();
    request->SetUrl(url.c_str());
    request->SetDownloadHandler(handler);
    EXPECT_EQ(request->Begin(), 0);
    return request;
}

class WebRequestHandlerTest : public WebRequestFixture {};
}

// The script is slow (1 ms per call of at most 1,000 bytes): the transfer is held while its ring
// is full, every byte arrives once and in order, and other transfers go on meanwhile.
// A download under way has time left in proportion to the announced bytes still to come, at the
// rate seen so far (over at least 0.1 s); a finished one has none.
TEST_F(WebRequestHandlerTest, TheTimeLeftCountsTheAnnouncedBytesStillToCome)
{
    DownloadHandlerBuffer* buffer = TOVAN_NEW(DownloadHandlerBuffer, kMemWebRequest)();
    ASSERT_EQ(buffer->OnStart(), 0);
    buffer->AnnounceContentLength(1000);
    const std::vector<uint8_t> bytes(250, 7);
    ASSERT_EQ(buffer->ReceiveData(bytes.data(), bytes.size(), false), bytes.size());
    // 750 bytes at 250 per elapsed time: three times the elapsed time, which is at least 0.1 s.
    EXPECT_GE(buffer->GetEstimatedTimeLeft(), 0.3 - 1e-9);
    // Three more blocks of 250 bring the total to the announced 1000, so nothing is left to come
    // and the estimate must be exactly zero.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(buffer->ReceiveData(bytes.data(), bytes.size(), false), bytes.size());
    EXPECT_EQ(buffer->GetEstimatedTimeLeft(), 0.0);
    buffer->Release();
}

// One MiB in calls of at most 1000 bytes takes at least 1049 calls, so the 1 ms sleeps alone add
// up to more than a second. The ring holds a sixteenth of the body, so the transfer has to be held
// and resumed many times.
TEST_F(WebRequestHandlerTest, SlowScriptHandlerHoldsOnlyItsOwnTransfer)
{
    const size_t kSize = 1 << 20;
    RecordingScriptHandler* handler = TOVAN_NEW(RecordingScriptHandler, kMemWebRequest)(1000);
    handler->delayPerCall = 0.001;
    TovanWebRequest* slow = StartRequest(PlainServer().Url("/bytes?n=" + std::to_string(kSize)), handler);
    // Waits until 100000 bytes have passed, more than the ring's 65536, so the ring has already
    // wrapped before the second request starts. The IsDone test ends the loop if the slow request
    // fails early.
    while (handler->received.size() < 100000 && !slow->IsDone())
    {
        PumpMainThread();
        Thread::Sleep(0.001);
    }
    DownloadHandlerBuffer* buffer = TOVAN_NEW(DownloadHandlerBuffer, kMemWebRequest)();
    TovanWebRequest* parallel = StartRequest(PlainServer().Url("/hello"), buffer);
    const double start = GetWebRequestTimeNow();
    // Ten times the one-second bound, so that load never turns this red.
    ASSERT_TRUE(WaitForDone(*parallel, 10.0));
    const double completion = GetWebRequestTimeNow() - start;
    EXPECT_LT(completion, 10.0);
    // The one-second bound itself is a figure, read from the test's output.
    RecordProperty("parallelRequestSeconds", std::to_string(completion));
    EXPECT_EQ(parallel->GetState(), kWebRequestDone);
    // The slow download must still be unfinished here; otherwise the two requests would not have
    // overlapped and the test would show nothing about holding.
    EXPECT_LT(handler->received.size(), kSize) << "the parallel request waited for the slow one";
    ASSERT_TRUE(WaitForDone(*slow, 120.0));
    EXPECT_EQ(slow->GetState(), kWebRequestDone);
    EXPECT_EQ(handler->received.size(), kSize);
    EXPECT_TRUE(MatchesServerPattern(handler->received));
    EXPECT_LE(handler->largestCall, 1000u);
    EXPECT_EQ(handler->announcedLength, kSize);
    EXPECT_TRUE(handler->completed);
    EXPECT_EQ(handler->GetReceivedBytes(), kSize);
    // A finished handler has to leave the pump list by itself, before the test drops its
    // reference.
    EXPECT_EQ(GetWebRequestModule().GetScriptHandlerCount(), 0u);
    parallel->Release();
    buffer->Release();
    slow->Release();
    handler->Release();
}

TEST_F(WebRequestHandlerTest, ScriptRefusingDataEndsTheRequestWithAWriteError)
{
    RecordingScriptHandler* handler = TOVAN_NEW(RecordingScriptHandler, kMemWebRequest)(1000);
    // Two chunks are taken and the third is refused. By then at most 2000 bytes have left the ring
    // and it can hold 65536 more, so the 500000-byte transfer cannot have finished before the
    // refusal.
    handler->refuseAtCall = 3;
    TovanWebRequest* request = StartRequest(PlainServer().Url("/bytes?n=500000"), handler);
    ASSERT_TRUE(WaitForDone(*request));
    EXPECT_EQ(request->GetState(), kWebRequestNetworkError);
    EXPECT_EQ(request->GetResult(), kWebErrorWriteError);
    EXPECT_STREQ(GetWebRequestErrorText(request->GetResult()), "Unable to write data");
    EXPECT_FALSE(handler->completed);
    request->Release();
    handler->Release();
}

// The file transport passes canPause as false, so a full ring cannot pause this transfer. The
// 200000 bytes are about three times the ring's size, so they arrive complete only if the sending
// side waits while the main thread keeps pumping.
TEST_F(WebRequestHandlerTest, FileUrlIntoScriptHandlerWaitsForRoomOnItsOwnThread)
{
    std::string bytes(200000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i % 251);
    folder.WriteFile("pattern.bin", bytes);
    RecordingScriptHandler* handler = TOVAN_NEW(RecordingScriptHandler, kMemWebRequest)(4096);
    TovanWebRequest* request = StartRequest("file://" + At("pattern.bin"), handler);
    ASSERT_TRUE(WaitForDone(*request));
    EXPECT_EQ(request->GetState(), kWebRequestDone);
    EXPECT_EQ(handler->received.size(), bytes.size());
    EXPECT_TRUE(MatchesServerPattern(handler->received));
    EXPECT_TRUE(handler->completed);
    request->Release();
    handler->Release();
}

TEST_F(WebRequestHandlerTest, FileHandlerRemovesAPartialFileOnlyWhenAsked)
{
    // Both settings run against the same broken download, so the flag alone explains whether the
    // file remains.
    for (bool remove : {true, false})
    {
        const std::string path = At(remove ? "removed.bin" : "kept.bin");
        DownloadHandlerVFS* handler = TOVAN_NEW(DownloadHandlerVFS, kMemWebRequest)();
        ASSERT_TRUE(handler->Open(path.c_str()));
        handler->SetRemoveFileOnAbort(remove);
        TovanWebRequest* request = StartRequest(PlainServer().Url("/drop?n=5000"), handler);
        ASSERT_TRUE(WaitForDone(*request));
        EXPECT_EQ(request->GetState(), kWebRequestNetworkError);
        struct stat info;
        // stat returns 0 when the file exists, so the file must be there exactly when removal was
        // not asked for.
        EXPECT_EQ(stat(path.c_str(), &info) == 0, !remove) << path;
        request->Release();
        handler->Release();
    }
    DownloadHandlerVFS* handler = TOVAN_NEW(DownloadHandlerVFS, kMemWebRequest)();
    ASSERT_TRUE(handler->Open(At("whole.bin").c_str()));
    TovanWebRequest* request = StartRequest(PlainServer().Url("/bytes?n=100000"), handler);
    ASSERT_TRUE(WaitForDone(*request));
    EXPECT_EQ(request->GetState(), kWebRequestDone);
    const std::string written = folder.ReadFile("whole.bin");
    EXPECT_EQ(written.size(), 100000u);
    EXPECT_TRUE(MatchesServerPattern(std::vector<uint8_t>(written.begin(), written.end())));
    EXPECT_FLOAT_EQ(handler->GetProgress(), 1.0f);
    request->Release();
    handler->Release();
}

TEST_F(WebRequestHandlerTest, UploadWithoutPayloadAndProgress)
{
    UploadHandlerRaw empty(nullptr, 0);
    char buffer[4];
    // A handler without a payload answers with the error value, not with 0, which is what a
    // payload read to its end returns below. Its progress still counts as complete.
    EXPECT_EQ(empty.Read(buffer, 1, 4), UploadHandler::kReadError);
    EXPECT_FLOAT_EQ(empty.GetProgress(), 1.0f);
    UploadHandlerRaw raw("abcdef", 6);
    // Read takes an item size and a count but returns bytes: two items of two give 4. The next
    // read asks for 4 and gets the 2 left, and the one after gets 0.
    EXPECT_EQ(raw.Read(buffer, 2, 2), 4u);
    EXPECT_EQ(raw.GetRemaining(), 2u);
    EXPECT_NEAR(raw.GetProgress(), 4.0f / 6.0f, 1e-6f);
    EXPECT_EQ(raw.Read(buffer, 1, 4), 2u);
    EXPECT_EQ(raw.Read(buffer, 1, 4), 0u);
    raw.Rewind();
    EXPECT_EQ(raw.GetRemaining(), 6u);
}

TEST_F(WebRequestHandlerTest, FinishedScriptHandlerLeavesThePumpAndTheNextIsPumpedInTheSameFrame)
{
    RecordingScriptHandler* first = TOVAN_NEW(RecordingScriptHandler, kMemWebRequest)(16);
    RecordingScriptHandler* second = TOVAN_NEW(RecordingScriptHandler, kMemWebRequest)(16);
    ASSERT_EQ(GetWebRequestModule().GetScriptHandlerCount(), 2u);
    // OnAbort only marks the handler as disposed, so it stays on the list until the next Update
    // drops it.
    first->OnAbort();
    // Called directly, with no transfer running, so the bytes wait in the ring for the pump.
    second->ReceiveData("abc", 3, true);
    GetWebRequestModule().Update();
    EXPECT_EQ(GetWebRequestModule().GetScriptHandlerCount(), 1u);
    // Removing the first handler during the walk over the list must not skip the one behind it;
    // its three bytes have to arrive in this same Update.
    EXPECT_EQ(second->received.size(), 3u);
    second->OnDispose();
    // Unlike OnAbort, OnDispose takes the handler off the list at once, without another Update, so
    // neither is listed when the references are released.
    EXPECT_EQ(GetWebRequestModule().GetScriptHandlerCount(), 0u);
    first->Release();
    second->Release();
}
