// The legacy download over the loopback server: bodies, errors, headers and refusals, and a bundle
// loaded while it downloads through its web stream.
#include <gtest/gtest.h>
#include <cstring>
#include "Modules/AssetBundle/AssetBundle.h"
#include "Modules/TovanWebRequestWWW/CurlWWW.h"
#include "Modules/TovanWebRequestWWW/Tests/WWWTestSupport.h"
#include "Modules/TovanWebRequestWWW/WebStream.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Testing/LogCapture.h"

using namespace wwwtests;

namespace
{
CurlWWW* Get(const std::string& url, const WWWHeaders& headers = WWWHeaders())
{
    // A null body with length -1 asks for a plain GET; a null body with a positive length is
    // refused, as the POST test shows.
    return static_cast<CurlWWW*>(CreateWWW(url.c_str(), nullptr, -1, headers, false, WWWCacheEntry(), 0));
}

std::string Body(CurlWWW& www)
{
    // Tests call this straight after Get() and expect the whole body, so it relies on GetData()
    // waiting for the transfer. The size is read only afterwards, when it is final.
    const uint8_t* data = www.GetData();
    return data != nullptr ? std::string(reinterpret_cast<const char*>(data), size_t(www.GetSize())) : std::string();
}

// Polls until the condition holds, within ten times the bound the behaviour promises.
template<class Condition>
bool WaitFor(Condition condition, double seconds)
{
    // Counts only the time slept, not the time the condition takes: a bound of 2 seconds allows
    // about 4000 polls, or 20 seconds of sleep.
    for (double waited = 0.0; waited < seconds * 10.0; waited += 0.005)
    {
        if (condition())
            return true;
        Thread::Sleep(0.005);
    }
    // One last look, since the condition may have come true during the final sleep.
    return condition();
}

class WWWDownload : public BundleTest
{
};
}

TEST_F(WWWDownload, AnAnnouncedMegabyteArrivesWholeIntoABufferReservedOnce)
{
    CurlWWW* www = Get(Url("/bytes?n=1048576&chunk=65536"));
    EXPECT_EQ(Body(*www), PatternBytes(1048576));
    // The capacity is exactly the announced length. A buffer that grew as the sixteen pieces of
    // 65536 bytes came in would show more than one reservation.
    EXPECT_EQ(www->GetCapacity(), 1048576u);
    EXPECT_EQ(www->GetReservationCount(), 1u);
    EXPECT_TRUE(www->GetError().empty()) << www->GetError().c_str();
    EXPECT_TRUE(www->IsDone());
    EXPECT_EQ(www->GetProgress(), 1.0f);
    // The stored header text keeps its line ends and closes with the blank line.
    EXPECT_NE(www->GetResponseHeaders().find("Content-Length: 1048576\r\n\r\n"), core::string::npos);
    www->Release();
}

TEST_F(WWWDownload, HttpErrorsAreTheFinalStatusAndForeignRedirectsFail)
{
    // The expected text is the status line after the protocol version, with its carriage return
    // kept. The 301 case must report the 404 of the redirect's target, not the redirect itself.
    const struct
    {
        const char* path;
        const char* error;  // null: any non-empty error
    } cases[] = {
        {"/missing", "404 Not Found\r"},
        {"/redirect?code=301&to=/missing", "404 Not Found\r"},
        {"/file-redirect", nullptr},
    };
    for (const auto& c : cases)
    {
        CurlWWW* www = Get(Url(c.path));
        EXPECT_TRUE(www->WaitUntilDone());
        const core::string error = www->GetError();
        if (c.error != nullptr)
            EXPECT_STREQ(error.c_str(), c.error) << c.path;
        else
        {
            EXPECT_FALSE(error.empty()) << c.path;
            EXPECT_NE(www->GetResult(), 0) << c.path;
            // Neither the local file nor the redirect's own body reaches the buffer.
            EXPECT_EQ(www->GetPartialSize(), 0u) << c.path;
        }
        www->Release();
    }
}

TEST_F(WWWDownload, OnlyALowerCaseHttpUrlCarriesTheVersionHeader)
{
    const std::string lower = Url("/headers");
    // Replaces only the four letters of the scheme. Schemes are case-insensitive, so both requests
    // reach the same route, which sends the request's headers back as the body.
    const std::string upper = "HTTP" + lower.substr(4);
    CurlWWW* withHeader = Get(lower);
    CurlWWW* withoutHeader = Get(upper);
    EXPECT_NE(Body(*withHeader).find("X-Tovan-Version: "), std::string::npos);
    EXPECT_EQ(Body(*withoutHeader).find("X-Tovan-Version"), std::string::npos);
    EXPECT_TRUE(withoutHeader->GetError().empty());
    withHeader->Release();
    withoutHeader->Release();
}

TEST_F(WWWDownload, APostWithAnEmptyOrMissingBodyIsRefusedWithoutAThread)
{
    const char body[] = "x";
    // The two ways in which body and length disagree: a body with length 0, and no body with a
    // positive length.
    const struct
    {
        const void* data;
        int32_t length;
        const char* error;
    } cases[] = {
        {body, 0, "Error when creating request. POST request with a zero-sized post buffer is not supported."},
        {nullptr, 4, "Internal error when creating request. Post data is NULL but length is larger than 0"},
    };
    for (const auto& c : cases)
    {
        CurlWWW* www = static_cast<CurlWWW*>(CreateWWW(Url("/echo").c_str(), c.data, c.length, WWWHeaders(), false, WWWCacheEntry(), 0));
        // Refused at once: done, with the error, progress 1 and the refusal's result.
        EXPECT_TRUE(www->IsDone());
        EXPECT_STREQ(www->GetError().c_str(), c.error);
        EXPECT_EQ(www->GetResult(), -1);
        EXPECT_EQ(www->GetProgress(), 1.0f);
        www->Release();
    }
    // A well-formed POST to the same route goes through, which shows that the refusals above come
    // from the arguments; the reply names the method, length and body.
    CurlWWW* post = static_cast<CurlWWW*>(CreateWWW(Url("/echo").c_str(), "abc", 3, WWWHeaders(), false, WWWCacheEntry(), 0));
    EXPECT_EQ(Body(*post), "POST 3 abc");
    post->Release();
}

TEST_F(WWWDownload, ABundleArrivingInChunksIsDoneOnlyAfterTheFrameHandsItOver)
{
    // The padding barely compresses, so the archive stays near 100000 bytes and arrives in about
    // 25 pieces of 4096.
    WriteServedFile("b.bundle", PackBundle(100000));
    CurlWWW* www = Get(Url("/b.bundle?chunk=4096"));
    // This wait never calls UpdateWebStreams(), so the hand-over cannot have happened when the
    // next checks run.
    ASSERT_TRUE(WaitFor([&] { return www->IsDownloadFinished(); }, 30.0));
    WebStream* stream = www->GetWebStream();
    ASSERT_NE(stream, nullptr);
    // Finished, but not handed over before the frame's update.
    EXPECT_TRUE(www->GetError().empty()) << www->GetError().c_str();
    EXPECT_FALSE(www->IsDone());
    UpdateWebStreams();
    EXPECT_TRUE(www->IsDone());
    // The hand-over takes the stream off the list, yet the pointer stays usable below because the
    // download still holds the stream until its release.
    EXPECT_EQ(GetWebStreamCount(), 0u);
    const InstanceID id = stream->TakeAssetBundle();
    ASSERT_NE(id, 0);
    Object* bundle = DereferenceInstanceID(id);
    ASSERT_NE(bundle, nullptr);
    EXPECT_TRUE(bundle->Is<AssetBundle>());
    ExpectAssetsLoad();
    // Taking the bundle does not clear it: a second call gives the same id.
    EXPECT_EQ(stream->TakeAssetBundle(), id);
    www->Release();
}

TEST_F(WWWDownload, ACorruptBlockFailsTheStreamWithTheUrlInTheError)
{
    std::string bytes = PackBundle(200000, true);
    // The block table follows the header: overwritten, its sizes no longer describe the data.
    // (LZ4 data blocks pass through the stream into the readable archive without being read.)
    for (size_t i = 72; i < 136; ++i)
        bytes[i] = char(0xFF);
    WriteServedFile("corrupt.bundle", bytes);
    LogCapture log;
    const std::string url = Url("/corrupt.bundle?chunk=4096");
    CurlWWW* www = Get(url);
    ASSERT_TRUE(WaitFor([&] { return www->IsDownloadFinished(); }, 30.0));
    // No UpdateWebStreams() has run yet: unlike a loaded bundle, a failed one needs no hand-over
    // to be done.
    EXPECT_TRUE(www->IsDone());
    const std::string error = www->GetError().c_str();
    const std::string suffix = " URL: " + url;
    // Guards the subtraction below, which would wrap around for an error shorter than the suffix
    // and make substr throw.
    ASSERT_GE(error.size(), suffix.size());
    EXPECT_EQ(error.substr(error.size() - suffix.size()), suffix) << error;
    // A failed stream gives the id 0, which stands for no object.
    EXPECT_EQ(www->GetWebStream()->TakeAssetBundle(), 0);
    EXPECT_TRUE(www->WaitUntilDone());
    UpdateWebStreams();
    EXPECT_EQ(GetWebStreamCount(), 0u);
    www->Release();
}

TEST_F(WWWDownload, AConnectionDroppedMidBundleEndsDoneWithAnError)
{
    WriteServedFile("dropped.bundle", PackBundle(200000));
    // The body is well over 65536 bytes because its padding hardly compresses, so the connection
    // drops partway through the archive.
    CurlWWW* www = Get(Url("/dropped.bundle?chunk=4096&drop=65536"));
    // Waits for IsDone() itself without running a frame update, so the error alone has to end the
    // download.
    ASSERT_TRUE(WaitFor([&] { return www->IsDone(); }, 2.0));
    EXPECT_FALSE(www->GetError().empty());
    EXPECT_TRUE(www->WaitUntilDone());
    ASSERT_NE(www->GetWebStream(), nullptr);
    EXPECT_TRUE(www->GetWebStream()->HasFailed());
    // One frame later the failed stream has left the list.
    UpdateWebStreams();
    EXPECT_EQ(GetWebStreamCount(), 0u);
    www->Release();
}

TEST_F(WWWDownload, CancellingSetsTheCancelTextEvenAfterTheDownload)
{
    CurlWWW* www = Get(Url("/hello"));
    // Reading the body first makes sure the download has ended before it is cancelled.
    EXPECT_EQ(Body(*www), "hello");
    www->Cancel();
    EXPECT_STREQ(www->GetError().c_str(), "WWW request was cancelled");
    www->Release();
}

// The module's clean-up empties the stream list: it drops the list's reference to every stream,
// destroying those nothing else holds, and leaves a stream still held alive to its holder.
TEST_F(WWWDownload, TheListCleanUpDropsItsReferencesAndKeepsHeldStreams)
{
    // The counts below are absolute, so a stream left behind by an earlier test would spoil them.
    ASSERT_EQ(GetWebStreamCount(), 0u);
    // The constructor puts the stream on the list by itself. The pointer is dropped on purpose:
    // the list's reference is the only one, so the clean-up must destroy this stream.
    TOVAN_NEW(WebStream, kMemFile)("http://localhost/only-listed.bundle", core::string(), Hash128(), 0, false);
    WebStream* held = TOVAN_NEW(WebStream, kMemFile)("http://localhost/held.bundle", core::string(), Hash128(), 0, false);
    // A second reference beside the list's, which keeps this stream alive through the clean-up.
    held->AddRef();
    ASSERT_EQ(GetWebStreamCount(), 2u);

    DestroyWebStreamList();
    EXPECT_EQ(GetWebStreamCount(), 0u);
    EXPECT_FALSE(held->HasFailed()) << "the held stream is still there to ask";
    // Drops the last reference, so the stream ends here, after it has already left the list; the
    // count must stay at zero.
    held->Release();
    EXPECT_EQ(GetWebStreamCount(), 0u);
}
