#pragma once
// The operation a script waits on for a request: done when the request is, with the request's
// combined upload and download progress.
#include "Runtime/Settings/AsyncOperation.h"

class TovanWebRequest;

class TovanWebRequestAsyncOperation final : public AsyncOperation
{
public:
    // Takes a reference on the request.
    explicit TovanWebRequestAsyncOperation(TovanWebRequest* request);
    ~TovanWebRequestAsyncOperation() override;

    bool IsDone() const override;
    float GetProgress() const override;
    TovanWebRequest* GetRequest() const { return m_Request; }

private:
    TovanWebRequest* m_Request;
};
