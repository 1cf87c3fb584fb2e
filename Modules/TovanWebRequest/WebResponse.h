#pragma once
// One exchange's response (code and headers), the response-code classes the request and the
// transports share, and the redirect limit of a request.
#include <atomic>
#include <cstdint>
#include "Modules/TovanWebRequest/HttpHeaders.h"

// 300 to 308 except 304 (not modified) and 306 (unused).
bool IsRedirectResponseCode(int64_t code);

class WebResponseInfo
{
public:
    WebResponseInfo() : m_Location(kMemWebRequest) {}
    // The code is written by the transfer thread and may be read by the main thread meanwhile.
    WebResponseInfo(const WebResponseInfo& other) : m_Code(other.GetResponseCode()), m_Headers(other.m_Headers), m_Location(other.m_Location) {}
    WebResponseInfo& operator=(const WebResponseInfo& other)
    {
        SetResponseCode(other.GetResponseCode());
        m_Headers = other.m_Headers;
        m_Location = other.m_Location;
        return *this;
    }

    int64_t GetResponseCode() const { return m_Code.load(std::memory_order_acquire); }
    void SetResponseCode(int64_t code) { m_Code.store(code, std::memory_order_release); }
    bool IsError() const { return GetResponseCode() >= 400; }
    bool IsRedirect() const { return IsRedirectResponseCode(GetResponseCode()); }
    // Neither an interim answer (100, 101) nor a redirect.
    bool IsFinal() const
    {
        const int64_t code = GetResponseCode();
        return code != 100 && code != 101 && !IsRedirectResponseCode(code);
    }

    HttpHeaders& GetHeaders() { return m_Headers; }
    const HttpHeaders& GetHeaders() const { return m_Headers; }

private:
    std::atomic<int64_t> m_Code{0};
    HttpHeaders m_Headers;
    // Kept for the request module's own use.
    core::string m_Location;
};

class RedirectLimiter
{
public:
    static constexpr int32_t kMaxLimit = 128;
    static constexpr int32_t kDefaultLimit = 32;

    // 0, or 29 for a limit above 128 or below the redirects already followed; a negative limit
    // means no limit.
    int32_t SetLimit(int32_t limit);
    int32_t GetLimit() const { return m_Limit; }
    // -1 without a limit, else what is left (never below 0).
    int32_t GetRemaining() const;
    // Counts a redirect code; 18 once more redirects were followed than the limit allows.
    int32_t OnResponse(int64_t code);
    int32_t GetFollowed() const { return m_Followed; }
    // 302 and 303 turn the next request into a GET without body.
    static bool IsRedirectToGet(int64_t code) { return code == 302 || code == 303; }

private:
    int32_t m_Limit = kDefaultLimit;
    int32_t m_Followed = 0;
};
