#include "Modules/CloudWebServices/CloudDownloadRequest.h"
#include "Runtime/Core/Paths/PathText.h"

CloudDownloadRequest::CloudDownloadRequest()
{
    request.SetDownloadTarget(this);
    SetMaximumBytes(kMaximumDownloadBytes);
}

CloudDownloadRequest::~CloudDownloadRequest() { request.Abort(); }

bool CloudDownloadRequest::SetFileName(const core::string& folder, const core::string& name)
{
    fileName = name;
    return SetPath(JoinPath(folder, name));
}

bool CloudDownloadRequest::Start()
{
    Reset();
    if (!body.empty())
    {
        request.SetUploadData(body.c_str(), body.size());
        startFailed = request.Post();
    }
    else
    {
        request.SetUploadData(nullptr, 0);
        startFailed = request.Get();
    }
    return !startFailed;
}

bool CloudDownloadRequest::IsFinished() const { return startFailed || (IsDone() && request.IsDone()); }
