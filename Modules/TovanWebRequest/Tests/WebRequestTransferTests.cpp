// Requests against the loopback server: redirects and status codes, HTTPS verification, the
// redirect protocol limit, proxies and the file back end.
#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include "Modules/TovanWebRequest/CurlWebTransport.h"
#include "Modules/TovanWebRequest/DownloadHandler.h"
#include "Modules/TovanWebRequest/Tests/WebRequestSession.h"
#include "Modules/TovanWebRequest/Tests/WebRequestTestServer.h"
#include "Modules/TovanWebRequest/TovanWebRequest.h"
#include "Modules/TovanWebRequest/UploadHandler.h"
#include "Modules/TovanWebRequest/WebRequestError.h"
#include "Modules/TovanWebRequest/WebRequestModule.h"
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A request with a buffer handler, released at the end of the test.
struct BufferedRequest
{
    // Null when the module is not initialised, and the constructor uses it at once, so create this
    // inside a fixture test.
    TovanWebRequest* request = GetWebRequestModule().CreateWebRequest();
    DownloadHandlerBuffer* buffer = TOVAN_NEW(DownloadHandlerBuffer, kMemWebRequest)();

    explicit BufferedRequest(const std::string& url)
    {
        request->SetUrl(url.c_str());
        // The request takes a reference of its own; the creation reference stays here, which keeps
        // the buffer readable through Body().
        request->SetDownloadHandler(buffer);
    }
    ~BufferedRequest()
    {
        buffer->Release();
        request->Release();
    }
    // Built from pointer and length, so zero bytes in the content do not cut the text short.
    std::string Body() const { return std::string(reinterpret_cast<const char*>(buffer->GetData()), size_t(buffer->GetDataLength())); }
};

class WebRequestTransferTest : public WebRequestFixture {};
}

TEST_F(WebRequestTransferTest, RedirectChainEndsWithTheFinalBody)
{
    BufferedRequest r(PlainServer().Url("/r3"));
    ASSERT_EQ(r.request->Begin(), 0);
    // The second call is refused whether or not the first one's steps have begun to run.
    EXPECT_EQ(r.request->Begin(), kWebErrorAlreadySent);
    ASSERT_TRUE(WaitForDone(*r.request));
    EXPECT_EQ(r.request->GetState(), kWebRequestDone);
    EXPECT_EQ(r.request->GetResponseCode(), 200);
    EXPECT_EQ(r.Body(), "hello");
    // Each hop records its own response: three redirects and the final 200 make 4. The code and
    // headers checked here are those of the last one.
    EXPECT_EQ(r.request->GetResponseCount(), 4u);
    EXPECT_FLOAT_EQ(r.request->GetDownloadProgress(), 1.0f);
    EXPECT_STREQ(r.request->GetResponseHeaders()->Find("content-type")->c_str(), "text/plain");
}

TEST_F(WebRequestTransferTest, FailuresEndWithTheirCodes)
{
    struct Case
    {
        const char* path;
        int32_t redirectLimit;
        int32_t state;
        int32_t result;
        const char* body;
    };
    // The limit is what varies over the redirect chains. /r3 needs three hops, so a limit of 2
    // fails at the third; a limit of 0 refuses the single hop of /r1; -1 lets the whole chain
    // through. The redirects that fail leave the handler's body empty.
    const Case cases[] = {
        {"/r3", 2, kWebRequestNetworkError, kWebErrorTooManyRedirects, ""},
        {"/r1", 0, kWebRequestNetworkError, kWebErrorTooManyRedirects, ""},
        {"/r3", -1, kWebRequestDone, 0, "hello"},
        {"/nolocation", 32, kWebRequestNetworkError, kWebErrorInvalidRedirect, ""},
        // The error's body is still received.
        {"/missing", 32, kWebRequestHttpError, kWebErrorGenericHttpError, "not found"},
        // The peer may not send the request to a local file: nothing of it reaches the handler.
        {"/file-redirect", 32, kWebRequestNetworkError, kWebErrorUnsupportedProtocol, ""},
    };
    for (const Case& c : cases)
    {
        BufferedRequest r(PlainServer().Url(c.path));
        ASSERT_EQ(r.request->GetRedirectLimiter().SetLimit(c.redirectLimit), 0);
        ASSERT_EQ(r.request->Begin(), 0);
        ASSERT_TRUE(WaitForDone(*r.request)) << c.path;
        EXPECT_EQ(r.request->GetState(), c.state) << c.path;
        EXPECT_EQ(r.request->GetResult(), c.result) << c.path;
        EXPECT_EQ(r.Body(), c.body) << c.path;
    }
    EXPECT_STREQ(GetWebRequestErrorText(kWebErrorInvalidRedirect), "Encountered invalid redirect (missing Location header?)");
    EXPECT_STREQ(GetWebRequestErrorText(kWebErrorUnsupportedProtocol), "Unsupported Protocol");
}

TEST_F(WebRequestTransferTest, PostRedirectedBy303BecomesAGetAndBy307KeepsItsBody)
{
    struct Case
    {
        int code;
        const char* echoed;
    };
    // The echo is the verb, the body length and the body. 303 and 302 switch to GET. 307 repeats
    // the POST with its upload handler rewound, so all 5 bytes arrive again. 301 keeps the verb
    // but loses the body, because PerformStep drops the upload after any redirect other than 307.
    const Case cases[] = {{303, "GET 0 "}, {302, "GET 0 "}, {307, "POST 5 hello"}, {301, "POST 0 "}};
    for (const Case& c : cases)
    {
        BufferedRequest r(PlainServer().Url("/redirect?code=" + std::to_string(c.code) + "&to=/echo"));
        UploadHandlerRaw* body = TOVAN_NEW(UploadHandlerRaw, kMemWebRequest)("hello", 5);
        r.request->SetMethod(kWebMethodPost);
        r.request->SetUploadHandler(body);
        // The request holds its own reference by now, so the creation reference can go before the
        // transfer starts.
        body->Release();
        ASSERT_EQ(r.request->Begin(), 0);
        ASSERT_TRUE(WaitForDone(*r.request));
        EXPECT_EQ(r.request->GetState(), kWebRequestDone) << c.code;
        EXPECT_EQ(r.Body(), c.echoed) << c.code;
    }
}

TEST_F(WebRequestTransferTest, HttpsVerifiesThePeerAgainstTheTrustedAuthorities)
{
    {
        SetWebRequestCAFile(CertificatePath().c_str());
        // /r1 redirects once, so two exchanges have to pass verification here, not just the first.
        BufferedRequest r(TlsServer().Url("/r1", true));
        ASSERT_EQ(r.request->Begin(), 0);
        ASSERT_TRUE(WaitForDone(*r.request));
        EXPECT_EQ(r.request->GetState(), kWebRequestDone);
        EXPECT_EQ(r.Body(), "hello");
    }
    SetWebRequestCAFile("");
    // Same server, but its certificate is no longer vouched for: the request must end with the
    // certificate error and no byte may reach the handler.
    BufferedRequest r(TlsServer().Url("/hello", true));
    ASSERT_EQ(r.request->Begin(), 0);
    ASSERT_TRUE(WaitForDone(*r.request));
    EXPECT_EQ(r.request->GetState(), kWebRequestNetworkError);
    EXPECT_EQ(r.request->GetResult(), kWebErrorSSLCACertError);
    EXPECT_EQ(r.buffer->GetDataLength(), 0u);
}

namespace
{
// At namespace scope because the hook is a plain function pointer and has no argument through
// which a test could pass its own buffer.
std::string s_ConsoleText;
bool RecordConsole(int32_t type, const char* format, va_list args)
{
    if (type == kLogOutputConsole)
    {
        char line[1024];
        // Cuts a message to 1023 characters plus the terminator, so a text searched for below has
        // to lie within that part of its line.
        vsnprintf(line, sizeof(line), format, args);
        s_ConsoleText += line;
    }
    return true;
}
}

TEST_F(WebRequestTransferTest, ProxyFromTheEnvironmentIsUsedAndItsCredentialsAreNotLogged)
{
    // The user and password are the text "u:p", which the last check looks for in the captured
    // log.
    const std::string proxy = "http://u:p@127.0.0.1:" + std::to_string(ProxyServer().Port());
    // The final 1 overwrites a value inherited from the shell, so the test does not depend on the
    // machine's own settings.
    setenv("TOVAN_PROXYSERVER", proxy.c_str(), 1);
    s_ConsoleText.clear();
    LogOutputHook previous = GetLogOutputHook();
    SetLogOutputHook(&RecordConsole);
    {
        // Names under .invalid are reserved and never resolve, so a body can come back only if the
        // request really went through the proxy.
        BufferedRequest r("http://webtest.invalid/through-proxy");
        ASSERT_EQ(r.request->Begin(), 0);
        // An EXPECT, so that a failed wait still reaches the lines that put the hook and the
        // environment back.
        EXPECT_TRUE(WaitForDone(*r.request));
        EXPECT_EQ(r.Body(), "proxied http://webtest.invalid/through-proxy");
    }
    SetLogOutputHook(previous);
    unsetenv("TOVAN_PROXYSERVER");
    EXPECT_NE(s_ConsoleText.find("Setting up proxyserver from TOVAN_PROXYSERVER environment variable. Setting to: http://(hidden)@127.0.0.1"),
              std::string::npos)
        << s_ConsoleText;
    // The line above proves the message was logged, so this absence cannot pass merely because
    // nothing was captured.
    EXPECT_EQ(s_ConsoleText.find("u:p"), std::string::npos);
}

TEST_F(WebRequestTransferTest, AnAnnouncedLengthReservesAtMostTheCap)
{
    BufferedRequest r(PlainServer().Url("/biglength"));
    ASSERT_EQ(r.request->Begin(), 0);
    ASSERT_TRUE(WaitForDone(*r.request));
    // The exchange ends as a network error, yet the 10 bytes that did arrive stay in the buffer.
    // The capacity is the point: it must keep within the handler's cap whatever length the header
    // announced.
    EXPECT_EQ(r.request->GetState(), kWebRequestNetworkError);
    EXPECT_EQ(r.buffer->GetDataLength(), 10u);
    EXPECT_LE(r.buffer->GetCapacity(), DownloadHandlerBuffer::kMaxReserveForContentLength);
}

TEST_F(WebRequestTransferTest, APostWhoseHandlerHasNoBytesLeftStillEndsItsBody)
{
    // A handler already read to its end: it answers 0 bytes, the end of the body.
    class ExhaustedUpload final : public UploadHandler
    {
    public:
        void Rewind() override {}
        // Returns 0 from the first call, so the transfer has to recognise the end of the body
        // without having seen a single byte of it.
        uint32_t Read(void*, size_t, size_t) override { return 0; }
        uint64_t GetRemaining() const override { return 0; }
        const uint8_t* GetData() const override { return nullptr; }
        uint64_t GetUploadedBytes() const override { return 0; }
        float GetProgress() const override { return 1.0f; }
    };
    struct Case
    {
        bool chunked;
        bool withPayload;
        int32_t state;
        int32_t result;
        const char* echoed;
    };
    // The first two rows differ only in how the body is framed, and both must reach the peer as a
    // POST of length 0.
    const Case cases[] = {
        {true, true, kWebRequestDone, 0, "POST 0 "},
        {false, true, kWebRequestDone, 0, "POST 0 "},
        // A handler whose payload is gone (its owner let go of it) aborts the exchange.
        {true, false, kWebRequestNetworkError, kWebErrorAborted, ""},
    };
    for (const Case& c : cases)
    {
        BufferedRequest r(PlainServer().Url("/echo"));
        // The raw handler built from a null pointer and length 0 stands for the missing payload;
        // the other one has a payload that is simply used up.
        UploadHandler* body = c.withPayload ? static_cast<UploadHandler*>(TOVAN_NEW(ExhaustedUpload, kMemWebRequest)())
                                            : TOVAN_NEW(UploadHandlerRaw, kMemWebRequest)(nullptr, 0);
        r.request->SetMethod(kWebMethodPost);
        r.request->SetChunkedTransfer(c.chunked);
        r.request->SetUploadHandler(body);
        body->Release();
        ASSERT_EQ(r.request->Begin(), 0);
        // Without an end of the body, the peer waits for the closing chunk and the request for
        // the answer: the bound turns that into a failure instead of a hang.
        const bool done = WaitForDone(*r.request);
        EXPECT_TRUE(done) << "chunked " << c.chunked << ", payload " << c.withPayload;
        if (!done)
        {
            // Ends the stuck exchange and waits for it, so the next case starts without this
            // transfer still running.
            r.request->Abort();
            ASSERT_TRUE(WaitForDone(*r.request));
            continue;
        }
        EXPECT_EQ(r.request->GetState(), c.state) << "chunked " << c.chunked << ", payload " << c.withPayload;
        EXPECT_EQ(r.request->GetResult(), c.result) << "chunked " << c.chunked << ", payload " << c.withPayload;
        EXPECT_EQ(r.Body(), c.echoed) << "chunked " << c.chunked << ", payload " << c.withPayload;
    }
}

TEST_F(WebRequestTransferTest, AbortBeforeTheTransportExistsIsKept)
{
    BufferedRequest r(PlainServer().Url("/hello"));
    // No transport exists yet, so this only sets the request's flag. CreateTransport hands the
    // flag on, PrepareStep stores the aborted result, and PerformStep returns before it records a
    // response, hence the count of 0 below.
    r.request->Abort();
    ASSERT_EQ(r.request->Begin(), 0);
    ASSERT_TRUE(WaitForDone(*r.request));
    EXPECT_EQ(r.request->GetState(), kWebRequestNetworkError);
    EXPECT_EQ(r.request->GetResult(), kWebErrorAborted);
    EXPECT_EQ(r.request->GetResponseCount(), 0u);
    // Progress reads 1 for a request that is done, even one that failed without receiving
    // anything.
    EXPECT_FLOAT_EQ(r.request->GetDownloadProgress(), 1.0f);
}

TEST_F(WebRequestTransferTest, ShutdownAbortsTransfersInProgressAndRefusesNewRequests)
{
    // The answer takes 20 seconds while the wait further down gives up after 15, so the request
    // can finish in time only because the shutdown aborted it.
    BufferedRequest r(PlainServer().Url("/delay?ms=20000"));
    ASSERT_EQ(r.request->Begin(), 0);
    // Polls without pumping: the state is set by PerformStep on a job thread and needs nothing
    // from the main thread. The loop gives up after 10000 sleeps of a millisecond, about 10
    // seconds.
    for (int i = 0; i < 10000 && r.request->GetState() != kWebRequestInProgress; ++i)
        Thread::Sleep(0.001);
    ASSERT_EQ(r.request->GetState(), kWebRequestInProgress);
    GetWebRequestModule().Shutdown();
    {
        LogCapture log;
        EXPECT_EQ(GetWebRequestModule().CreateWebRequest(), nullptr);
        EXPECT_TRUE(log.Contains("Cannot create web request without initializing the system"));
    }
    ASSERT_TRUE(WaitForDone(*r.request, 15.0));
    EXPECT_EQ(r.request->GetResult(), kWebErrorAborted);
    // Leaves the module initialised again, as SetUp left it, before the request is released and
    // TearDown runs.
    GetWebRequestModule().Initialize();
}

TEST_F(WebRequestTransferTest, RequestsRunTogetherAndTheRunnerEndsWhenIdle)
{
    // Taken before any request of this test exists, so the create and release below must bring the
    // count back to this number.
    const int32_t users = GetWebRequestModule().GetCurlUsers();
    {
        TovanWebRequest* unsent = GetWebRequestModule().CreateWebRequest();
        unsent->Release();
    }
    EXPECT_EQ(GetWebRequestModule().GetCurlUsers(), users);
    BufferedRequest slow(PlainServer().Url("/delay?ms=300"));
    BufferedRequest fast(PlainServer().Url("/hello"));
    ASSERT_EQ(slow.request->Begin(), 0);
    ASSERT_EQ(fast.request->Begin(), 0);
    ASSERT_TRUE(WaitForDone(*fast.request));
    // The slow request was begun first. Were transfers run one after another, it would be done by
    // the time the fast one is.
    EXPECT_FALSE(slow.request->IsDone());
    ASSERT_TRUE(WaitForDone(*slow.request));
    EXPECT_EQ(slow.Body(), "ok");
    // Lets the queue run dry, so the third request shows that it takes up work again after having
    // been idle.
    WaitForWebRequestTransfersIdle();
    BufferedRequest third(PlainServer().Url("/hello"));
    ASSERT_EQ(third.request->Begin(), 0);
    ASSERT_TRUE(WaitForDone(*third.request));
    EXPECT_EQ(third.Body(), "hello");
}

TEST_F(WebRequestTransferTest, WaitingForIdleEndsATransferHeldForMainThreadWork)
{
    // A handler that holds the transfer at its first bytes and never has room again, as a script
    // handler whose ring nobody drains any more (the main thread has stopped pumping).
    class NeverReadyHandler final : public DownloadHandler
    {
    public:
        // Written by the thread that delivers the data and read by the test's thread, hence
        // atomic.
        std::atomic<bool> held{false};
        size_t ReceiveData(const void*, size_t, bool canPause) override
        {
            held.store(true);
            // Pauses where the caller allows it and otherwise accepts 0 bytes, so no data is ever
            // taken.
            return canPause ? kReceivePause : 0;
        }
        void ReceiveContentLength(uint64_t) override {}
        bool CompleteContent() override { return true; }
        const uint8_t* GetData() const override { return nullptr; }
        uint64_t GetExpectedLength() const override { return 0; }
        uint64_t GetDataLength() const override { return 0; }
        float GetProgress() const override { return 0.0f; }
        // Keeps the paused transfer from resuming by itself; something else has to end it.
        bool IsReadyToResume() const override { return false; }
    };
    NeverReadyHandler* handler = TOVAN_NEW(NeverReadyHandler, kMemWebRequest)();
    TovanWebRequest* request = GetWebRequestModule().CreateWebRequest();
    request->SetUrl(PlainServer().Url("/bytes?n=100000").c_str());
    request->SetDownloadHandler(handler);
    ASSERT_EQ(request->Begin(), 0);
    // Sleeps instead of pumping, so the main thread does no work for the module while the transfer
    // gets stuck. The bound is about 30 seconds.
    for (int i = 0; i < 30000 && !handler->held.load(); ++i)
        Thread::Sleep(0.001);
    // Without a transfer that is really held, the wait below would prove nothing.
    ASSERT_TRUE(handler->held.load());

    // The bound turns a hang into a failure: the abort lets the wait return.
    EXPECT_TRUE(webtests::WaitForTransfersIdleWithin(30, [&] { request->Abort(); })) << "the wait for idle hung on a held transfer";
    // Pumps only now. The aborted result checked below comes from the wait for idle itself, unless
    // that wait hung and the fallback abort ran, which has already failed the test.
    ASSERT_TRUE(WaitForDone(*request));
    EXPECT_EQ(request->GetState(), kWebRequestNetworkError);
    EXPECT_EQ(request->GetResult(), kWebErrorAborted);
    // Both creation references were kept to this point, so the handler's flag could be read
    // whatever the request had done with its own reference.
    request->Release();
    handler->Release();
}

TEST_F(WebRequestTransferTest, FileUrlsAreServedFromTheLocalFileSystem)
{
    std::string bytes(70000, '\0');
    // The values run 3, 10, 17 and so on, and repeat after 256 bytes. They include zero bytes, so
    // a copy that stops at a terminator would show up as a difference.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + 3);
    folder.WriteFile("data file.bin", bytes);
    {
        // Percent-escapes in the URL are decoded into the path.
        BufferedRequest r("file://" + At("data%20file.bin"));
        ASSERT_EQ(r.request->Begin(), 0);
        ASSERT_TRUE(WaitForDone(*r.request));
        EXPECT_EQ(r.request->GetState(), kWebRequestDone);
        EXPECT_EQ(r.request->GetResponseCode(), 200);
        // Compared as a bool, so a mismatch does not print 70000 bytes.
        EXPECT_TRUE(r.Body() == bytes);
        EXPECT_TRUE(r.buffer->IsDone());
    }
    {
        // The upper-case scheme must still select the file back end. A file that does not exist is
        // reported as an HTTP server would, with a 404 and the HTTP error state.
        BufferedRequest r("FILE://" + At("missing.bin"));
        ASSERT_EQ(r.request->Begin(), 0);
        ASSERT_TRUE(WaitForDone(*r.request));
        EXPECT_EQ(r.request->GetState(), kWebRequestHttpError);
        EXPECT_EQ(r.request->GetResponseCode(), 404);
    }
    BufferedRequest r("file://" + At("data%20file.bin"));
    // The file exists, so the error can come only from the method: the file back end refuses a
    // POST.
    r.request->SetMethod(kWebMethodPost);
    ASSERT_EQ(r.request->Begin(), 0);
    ASSERT_TRUE(WaitForDone(*r.request));
    EXPECT_EQ(r.request->GetResult(), kWebErrorInvalidMethod);
    EXPECT_STREQ(GetWebRequestErrorText(r.request->GetResult()), "Invalid HTTP Method");
}
