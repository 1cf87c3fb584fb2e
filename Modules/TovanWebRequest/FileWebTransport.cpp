#include "Modules/TovanWebRequest/WebTransport.h"
#include <cstring>
#include "Modules/TovanWebRequest/DownloadHandler.h"
#include "Modules/TovanWebRequest/WebRequestError.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Files/File.h"

namespace
{
const uint64_t kFileTransportBlock = 32768;

int32_t ReadFileIntoHandler(File& file, DownloadHandler* handler, const WebTransport& transport)
{
    uint64_t remaining = file.GetSize();
    if (handler != nullptr && remaining > 0)
        handler->AnnounceContentLength(remaining);
    uint8_t buffer[kFileTransportBlock];
    while (remaining > 0)
    {
        uint64_t n = 0;
        if (!file.Read(remaining < kFileTransportBlock ? remaining : kFileTransportBlock, buffer, &n))
            return kWebErrorReadError;
        if (transport.IsAborted())
            return kWebErrorAborted;
        // The size was taken once before the loop, so a file that has become shorter since then
        // ends here; without this test remaining would stop falling and the loop would not end.
        if (n == 0)
            return kWebErrorReadError;
        if (handler != nullptr)
        {
            handler->SetReceivingData();
            // With canPause false the handler cannot ask for the block again later, so a count
            // short of n ends the request.
            if (handler->ReceiveData(buffer, size_t(n), false) != n)
                return kWebErrorWriteError;
        }
        remaining -= n;
    }
    // The handler is completed by the request's finish step, on the main thread where the
    // handler needs it (a script handler's completion runs script code).
    return 0;
}
}

bool IsFileURL(const char* url) { return StartsWithIgnoreCase(url, "file://"); }

bool IsHttpURL(const char* url) { return StartsWithIgnoreCase(url, "http://") || StartsWithIgnoreCase(url, "https://"); }

core::string FileURLToPath(const char* url)
{
    if (!IsFileURL(url))
        return core::string(url, kMemWebRequest);
    core::string path(kMemWebRequest);
    for (const char* c = url + 7; *c != '\0'; ++c)
    {
        uint8_t decoded = 0;
        // "%00" would cut the path short where the file layer reads it: kept as written.
        if (c[0] == '%' && HexToBytes(c + 1, strnlen(c + 1, 2), 1, &decoded) && decoded != 0)
        {
            path += char(decoded);
            c += 2;
        }
        else
            path += *c;
    }
    return path;
}

int32_t FileWebTransport::Perform(TransferParameters& parameters)
{
    if (IsAborted())
        return kWebErrorAborted;
    if (parameters.method != kWebMethodGet)
        return kWebErrorInvalidMethod;
    const core::string path = FileURLToPath(parameters.url.c_str());
    File file;
    if (!file.Open(path.c_str(), kFileOpenRead))
    {
        file.Close();
        m_ResponseCode = 404;
        return kWebErrorGenericHttpError;
    }
    m_ResponseCode = 200;
    const int32_t result = ReadFileIntoHandler(file, parameters.downloadHandler, *this);
    file.Close();
    return result;
}
