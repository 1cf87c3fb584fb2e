#include <gtest/gtest.h>
#include <string>
#include "Modules/CloudWebServices/CloudWebRequest.h"
#include "Modules/CloudWebServices/DownloadTarget.h"
#include "Modules/CloudWebServices/Tests/CloudTestSupport.h"
#include "Modules/TovanWebRequest/Tests/WebRequestSession.h"
#include "Modules/TovanWebRequest/TovanWebRequest.h"
#include "Modules/TovanWebRequest/WebRequestModule.h"

TEST(CloudUploadHandler, ReadsTheBodyInPiecesThenEnds)
{
    const std::string body(250, 'b');
    CloudUploadHandler handler(body.data(), body.size());
    char buffer[100];
    const uint32_t expected[] = {100, 100, 50, 0};
    for (uint32_t n : expected)
        EXPECT_EQ(handler.Read(buffer, 1, 100), n);
    EXPECT_EQ(handler.GetRemaining(), 0u);
    EXPECT_FLOAT_EQ(handler.GetProgress(), 1.0f);
    handler.Rewind();
    EXPECT_EQ(handler.GetRemaining(), 250u);
    CloudUploadHandler empty(nullptr, 0);
    EXPECT_EQ(empty.Read(buffer, 1, 100), UploadHandler::kReadError);
}

TEST(CloudDownloadHandler, ProgressWaitsForTheContentLengthAndDetachedHandlersForwardNothing)
{
    DownloadTarget target;
    CloudDownloadHandler* handler = new CloudDownloadHandler(&target);
    EXPECT_EQ(handler->ReceiveData("abcd", 4, false), 4u);
    EXPECT_FLOAT_EQ(handler->GetProgress(), 0.5f);
    handler->ReceiveContentLength(8);
    EXPECT_FLOAT_EQ(handler->GetProgress(), 0.5f);
    handler->Detach();
    handler->CompleteContent();
    EXPECT_FALSE(target.IsDone());
    EXPECT_EQ(handler->ReceiveData("abcd", 4, false), 0u);
    delete handler;
}

TEST(CloudWebRequest, OnlyTheExactContentTypeNameSetsTheUploadType)
{
    CloudWebRequest request;
    request.SetRequestHeader(core::string("content-type"), core::string("text/plain"));
    EXPECT_TRUE(request.GetContentType().empty());
    ASSERT_NE(request.GetRequestHeader("Content-Type"), nullptr);
    EXPECT_EQ(std::string(request.GetRequestHeader("CONTENT-TYPE")->c_str()), "text/plain");
    request.SetRequestHeader(core::string("Content-Type"), core::string("application/json"));
    EXPECT_EQ(std::string(request.GetContentType().c_str()), "application/json");
    EXPECT_EQ(std::string(request.GetRequestHeader("content-type")->c_str()), "application/json");
    EXPECT_EQ(request.GetResponseCode(), 0);
    // Without a web request module nothing starts.
    request.SetUrl(core::string("file:///etc/hostname"));
    EXPECT_TRUE(request.Get());
    EXPECT_FALSE(request.IsDone());
}

namespace
{
class CloudWebRequestTransfer : public CloudFixture
{
protected:
    bool Finished(CloudWebRequest& request)
    {
        return PumpUntil(nullptr, [&] { return request.IsDone(); });
    }
};

TEST_F(CloudWebRequestTransfer, AnswersTheFinalResponseAndKeepsItsCodeAfterRelease)
{
    DownloadTarget target;
    CloudWebRequest request;
    request.SetDownloadTarget(&target);
    request.SetUrl(core::string(Url("/r1").c_str()));
    ASSERT_FALSE(request.Get());
    ASSERT_TRUE(Finished(request));
    EXPECT_EQ(request.GetResponseCode(), 200);
    ASSERT_NE(request.GetResponseHeader("content-type"), nullptr);
    EXPECT_EQ(std::string(request.GetResponseHeader("CONTENT-TYPE")->c_str()), "text/plain");
    EXPECT_TRUE(target.IsDone());
    EXPECT_FALSE(target.HasFailed());
    request.Release();
    EXPECT_EQ(request.GetResponseCode(), 200);
}

TEST_F(CloudWebRequestTransfer, AFailureBeforeAnyResponseIsDoneWithoutCodeOrHeaders)
{
    DownloadTarget target;
    CloudWebRequest request;
    request.SetDownloadTarget(&target);
    request.SetUrl(core::string("http://127.0.0.1:9/nothing"));
    ASSERT_FALSE(request.Post());
    ASSERT_TRUE(Finished(request));
    EXPECT_EQ(request.GetResponseCode(), 0);
    EXPECT_EQ(request.GetResponseHeader("Content-Type"), nullptr);
    EXPECT_TRUE(target.HasFailed());
}

TEST_F(CloudWebRequestTransfer, AnUploadAbortedBeforeItRunsStillEndsItsTransfer)
{
    // Aborted at once, the engine request is usually still waiting for its steps: it is released
    // without an abort of its own and its body is taken from it. The transfer must still end, or
    // the wait for idle at a quit never returns.
    const char body[] = "{\"event\":1}";
    for (int round = 0; round < 5; ++round)
    {
        CloudWebRequest request;
        request.SetUrl(core::string(Url("/collect/aborted-upload").c_str()));
        request.SetUploadData(body, sizeof(body) - 1);
        ASSERT_FALSE(request.Post());
        // Held past the abort, to see the transfer end rather than a wait that came before it.
        TovanWebRequest* engine = request.GetEngineRequest();
        engine->AddRef();
        request.Abort();
        // The bound turns a hang into a failure; the module's shutdown then aborts what is left.
        const bool ended = webtests::WaitForRequest(*engine);
        if (!ended)
        {
            GetWebRequestModule().Shutdown();
            (void)webtests::WaitForRequest(*engine);
        }
        engine->Release();
        ASSERT_TRUE(ended) << "round " << round << ": the aborted upload never ended";
    }
}

TEST_F(CloudWebRequestTransfer, HandlersAreAttachedOnlyForABodyAndATarget)
{
    CloudWebRequest request;
    request.SetUrl(core::string(Url("/echo").c_str()));
    ASSERT_FALSE(request.Post());
    EXPECT_EQ(request.GetEngineRequest()->GetUploadHandler(), nullptr);
    EXPECT_EQ(request.GetEngineRequest()->GetDownloadHandler(), nullptr);
    ASSERT_TRUE(Finished(request));
    const char body[] = "{}";
    DownloadTarget target;
    request.SetUploadData(body, 2);
    request.SetDownloadTarget(&target);
    ASSERT_FALSE(request.Post());
    EXPECT_NE(request.GetEngineRequest()->GetUploadHandler(), nullptr);
    EXPECT_NE(request.GetEngineRequest()->GetDownloadHandler(), nullptr);
    ASSERT_TRUE(Finished(request));
    EXPECT_EQ(request.GetResponseCode(), 200);
}
}
