#include "Modules/TovanWebRequest/WebResponse.h"
#include "Modules/TovanWebRequest/WebRequestError.h"

bool IsRedirectResponseCode(int64_t code) { return code >= 300 && code <= 308 && code != 304 && code != 306; }

int32_t RedirectLimiter::SetLimit(int32_t limit)
{
    // Compared unsigned, so that every negative limit (no limit) passes the second test.
    if (limit > kMaxLimit || uint32_t(limit) < uint32_t(m_Followed))
        return kWebErrorRedirectLimitInvalid;
    m_Limit = limit < 0 ? -1 : limit;
    return 0;
}

int32_t RedirectLimiter::GetRemaining() const
{
    if (m_Limit < 0)
        return -1;
    return m_Limit > m_Followed ? m_Limit - m_Followed : 0;
}

int32_t RedirectLimiter::OnResponse(int64_t code)
{
    if (!IsRedirectResponseCode(code))
        return 0;
    ++m_Followed;
    if (m_Limit < 0)
        return 0;
    return uint32_t(m_Followed) > uint32_t(m_Limit) ? kWebErrorTooManyRedirects : 0;
}
