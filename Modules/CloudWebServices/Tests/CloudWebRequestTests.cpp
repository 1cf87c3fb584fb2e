#include <gtest/gtest.h>
#include <string>
#include "Modules/CloudWebServices/CloudWebRequest.h"
#include "Modules/CloudWebServices/DownloadTarget.h"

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
