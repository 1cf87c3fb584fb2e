#include "Modules/CloudWebServices/CloudServiceHandler.h"
#include <cstring>
#include <thread>
#include "Modules/CloudWebServices/CloudDownloadRequest.h"
#include "Modules/CloudWebServices/CloudEnvironment.h"
#include "Modules/CloudWebServices/CloudWebServicesManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/FileHelpers.h"
#include "Runtime/Memory/MemoryMacros.h"

const char* GetCloudServiceName(int32_t type)
{
    switch (type)
    {
        case kCloudServiceAnalytics: return "Analytics";
        case kCloudServiceEditor: return "Editor";
        default: return "UnknownType";
    }
}

bool IsPlainPathComponent(const core::string& text)
{
    if (text.empty() || text == "." || text == "..")
        return false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '/' || c == '\\' || c == '\0')
            return false;
    }
    return true;
}

bool IsContainedRelativePath(const core::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find('\0') != core::string::npos)
        return false;
    size_t start = 0;
    while (start <= name.size())
    {
        size_t end = name.find_first_of("/\\", start);
        if (end == core::string::npos)
            end = name.size();
        if (end - start == 2 && name[start] == '.' && name[start + 1] == '.')
            return false;
        start = end + 1;
    }
    return true;
}

CloudServiceHandler::CloudServiceHandler() : m_Dispatcher(&m_UploadRequest) {}

CloudServiceHandler::~CloudServiceHandler()
{
    for (DispatchConfig* published : m_PublishedConfigs)
        TOVAN_DELETE(published, kMemCloudService);
    if (CloudWebServicesManager* manager = GetCloudWebServicesManager())
        manager->RemoveServiceHandler(this);
}

void CloudServiceHandler::SetServiceType(int32_t type)
{
    m_ServiceType = type;
    m_ServiceName = GetCloudServiceName(type);
}

void CloudServiceHandler::Release()
{
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (IsInitialized())
        ShutdownHandler();
    TOVAN_DELETE(this, kMemCloudService);
}

bool CloudServiceHandler::Init(const core::string& owner, uint32_t deleteFlags)
{
    if (IsInitialized())
        return false;
    // The owner names a folder that delete flag 2 removes with everything below it.
    if (!IsPlainPathComponent(owner))
    {
        ErrorStringFormat("Cloud services: the project id '%s' cannot name a folder; the %s service is not started", owner.c_str(),
                          m_ServiceName.c_str());
        return false;
    }
    m_Owner = owner;
    core::string base = GetCloudPersistentDataFolder();
    if (base.empty())
        base = GetCloudTemporaryCacheFolder();
    m_ServiceFolder = FormatString("%s%c%s%c%s%c%s", base.c_str(), '/', "Tovan", '/', m_Owner.c_str(), '/', m_ServiceName.c_str());
    if ((deleteFlags & kDeleteServiceFolder) != 0)
        DeletePathIfExists(m_ServiceFolder.c_str(), true);
    m_ArchiveFolder = JoinPath(m_ServiceFolder, core::string("ArchivedEvents", kMemString));
    if ((deleteFlags & kDeleteArchivedEvents) != 0)
        DeletePathIfExists(m_ArchiveFolder.c_str(), true);
    (void)CreateDirectoryRecursive(m_ArchiveFolder);

    if (!m_Scheduler.Init())
        return false;
    m_DispatchBuffer = static_cast<char*>(TOVAN_MALLOC(kMemCloudService, kDispatchBufferSize));
    m_Queue.Init(m_ArchiveFolder, &m_Scheduler);
    m_Dispatcher.Init(m_ArchiveFolder, m_DispatchBuffer, kDispatchBufferSize, &m_Scheduler);
    m_Dispatcher.SetReportBase(base);
    m_Queue.SetListener(&m_Dispatcher);
    if (CloudWebServicesManager* manager = GetCloudWebServicesManager())
        manager->AddToProcessing(this);
    m_Initialized.store(1, std::memory_order_release);
    return true;
}

bool CloudServiceHandler::SetDispatchConfig(const DispatchConfig& config, const dynamic_array<CloudRequestHeader>& headers)
{
    if (!IsInitialized())
    {
        if (&config != &m_Config)
            m_Config = config;
        for (const CloudRequestHeader& header : headers)
            m_UploadRequest.SetRequestHeader(header.name, header.value);
        return m_Dispatcher.Start(&m_Config);
    }
    const DispatchConfig* current = m_CurrentConfig.load(std::memory_order_acquire);
    if (&config != current)
    {
        DispatchConfig* published = TOVAN_NEW(DispatchConfig, kMemCloudService)(config);
        m_PublishedConfigs.push_back(published);
        m_CurrentConfig.store(published, std::memory_order_release);
        current = published;
    }
    if (!headers.empty())
    {
        HeaderJob* job = TOVAN_NEW(HeaderJob, kMemCloudService);
        job->headers = headers;
        job->handler = this;
        if (!m_Scheduler.Schedule(&HeaderJobFunction, job))
            TOVAN_DELETE(job, kMemCloudService);
    }
    m_Dispatcher.UseConfig(current);
    return m_Dispatcher.Start(current);
}

void CloudServiceHandler::HeaderJobFunction(void* userData)
{
    HeaderJob* job = static_cast<HeaderJob*>(userData);
    for (const CloudRequestHeader& header : job->headers)
        job->handler->m_UploadRequest.SetRequestHeader(header.name, header.value);
    TOVAN_DELETE(job, kMemCloudService);
}

bool CloudServiceHandler::Flush()
{
    if (!IsInitialized())
        return false;
    m_Dispatcher.WakeUp();
    return m_Queue.RequestFlushCurrent();
}

bool CloudServiceHandler::ServicePath(const core::string& name, core::string& path) const
{
    if (!IsContainedRelativePath(name))
    {
        ErrorStringFormat("Cloud services: the file name '%s' does not stay inside the service folder", name.c_str());
        return false;
    }
    path = JoinPath(m_ServiceFolder, name);
    return true;
}

bool CloudServiceHandler::ReadFile(const core::string& name, core::string& out)
{
    core::string path(kMemString);
    if (!IsInitialized() || !ServicePath(name, path))
        return false;
    File file;
    if (!file.Open(path.c_str(), kFileOpenRead))
    {
        file.Close();
        return false;
    }
    const uint64_t size = file.GetSize();
    bool read = false;
    if (size > 0)
    {
        out.resize(size_t(size));
        uint64_t delivered = 0;
        read = file.Read(size, &out[0], &delivered) && delivered == size;
    }
    file.Close();
    return read;
}

namespace
{
// The handler whose listener the calling thread is inside of, if any.
thread_local const CloudServiceHandler* t_ListenerCallOf = nullptr;
}

void CloudServiceHandler::SetListener(CloudServiceListener* listener)
{
    m_Listener.store(listener);
    // A worker call that read the previous listener counted itself first. A listener that lets go
    // of the handler from inside its own call (its last reference dropped there) waits for no
    // other.
    const int32_t own = t_ListenerCallOf == this ? 1 : 0;
    while (m_ListenerCallsInFlight.load() > own)
        std::this_thread::yield();
}

bool CloudServiceHandler::ReadFileAsync(const core::string& name)
{
    if (!IsInitialized())
        return false;
    ReadJob* job = TOVAN_NEW(ReadJob, kMemCloudService);
    job->fileName = name;
    job->handler = this;
    if (!m_Scheduler.Schedule(&ReadJobFunction, job))
    {
        TOVAN_DELETE(job, kMemCloudService);
        return false;
    }
    return true;
}

void CloudServiceHandler::ReadJobFunction(void* userData)
{
    ReadJob* job = static_cast<ReadJob*>(userData);
    CloudServiceHandler& handler = *job->handler;
    if (handler.IsInitialized())
    {
        core::string content(kMemString);
        const bool success = handler.ReadFile(job->fileName, content);
        // Counted before the listener is read, so that SetListener waits for this call.
        handler.m_ListenerCallsInFlight.fetch_add(1);
        if (CloudServiceListener* listener = handler.m_Listener.load())
        {
            t_ListenerCallOf = &handler;
            listener->OnFileRead(job->fileName, content, success);
            t_ListenerCallOf = nullptr;
        }
        handler.m_ListenerCallsInFlight.fetch_sub(1);
    }
    // The handler outlives its queued jobs: the last release drains the worker before it
    // destroys the handler, and a job that runs after the shutdown began reads nothing.
    TOVAN_DELETE(job, kMemCloudService);
}

bool CloudServiceHandler::WriteFile(const core::string& name, const core::string& text)
{
    core::string path(kMemString);
    if (!IsInitialized() || !ServicePath(name, path))
        return false;
    FileDownloadTarget target;
    if (!target.SetPath(path))
        return false;
    const bool written = target.OnReceiveData(text.c_str(), text.size()) == text.size();
    target.OnComplete();
    return written && target.Commit();
}

bool CloudServiceHandler::DownloadFile(const core::string& name, const core::string& url, const dynamic_array<CloudRequestHeader>& headers,
                                       const core::string& body)
{
    core::string path(kMemString);
    if (!IsInitialized() || !ServicePath(name, path))
        return false;
    CloudDownloadRequest* download = TOVAN_NEW(CloudDownloadRequest, kMemCloudService);
    download->request.SetUrl(url);
    if (!download->SetFileName(m_ServiceFolder, name))
    {
        TOVAN_DELETE(download, kMemCloudService);
        return false;
    }
    for (const CloudRequestHeader& header : headers)
        download->request.SetRequestHeader(header.name, header.value);
    download->body = body;
    m_Downloads.push_back(download);
    if (m_Downloads.size() == 1)
        StartFirstDownload();
    return true;
}

void CloudServiceHandler::StartFirstDownload()
{
    // A request that cannot start is reported on the next frame (code 0) instead of holding up
    // the downloads behind it.
    (void)m_Downloads[0]->Start();
}

void CloudServiceHandler::ServiceDownloads()
{
    if (m_Downloads.empty() || !m_Downloads[0]->IsFinished())
        return;
    CloudDownloadRequest* download = m_Downloads[0];
    download->changed = true;
    const int32_t code = download->startFailed ? 0 : download->request.GetResponseCode();
    const core::string* tag = download->startFailed ? nullptr : download->request.GetResponseHeader("ETag");
    if (tag != nullptr)
    {
        download->entityTag = *tag;
        const core::string* sent = download->request.GetRequestHeader("If-None-Match");
        if (sent != nullptr)
            download->changed = *sent != *tag;
    }
    // Only a complete 2xx body replaces the file; a 304, an error answer or a broken transfer
    // keeps the copy the caller already has.
    if (!download->startFailed && !download->HasFailed() && code >= 200 && code <= 299)
        (void)download->Commit();
    else
        download->Discard();
    if (CloudServiceListener* listener = m_Listener.load())
        listener->OnDownloadComplete(download->fileName, download->entityTag, download->changed, uint32_t(code));
    m_Downloads.erase(m_Downloads.begin());
    TOVAN_DELETE(download, kMemCloudService);
    if (!m_Downloads.empty())
        StartFirstDownload();
}

bool CloudServiceHandler::Update()
{
    if (!IsInitialized() || m_ServiceType == kCloudServiceEditor)
        return true;
    ServiceDownloads();
    m_Queue.CheckTimedFlush();
    m_Dispatcher.Update();
    return false;
}

void CloudServiceHandler::ShutdownHandler()
{
    m_Initialized.store(0, std::memory_order_release);
    if (CloudWebServicesManager* manager = GetCloudWebServicesManager())
        manager->RemoveFromProcessing(this);
    m_Queue.Shutdown();
    m_Dispatcher.Shutdown();
    m_Scheduler.Shutdown();
    // No completion may reach the dispatcher once it is gone.
    m_UploadRequest.Abort();
    TOVAN_FREE(kMemCloudService, m_DispatchBuffer);
    m_DispatchBuffer = nullptr;
    for (CloudDownloadRequest* download : m_Downloads)
    {
        download->request.Abort();
        TOVAN_DELETE(download, kMemCloudService);
    }
    m_Downloads.clear();
}
