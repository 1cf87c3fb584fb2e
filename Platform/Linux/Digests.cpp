#include "Platform/Linux/Digests.h"
#include <cstring>
#include <openssl/evp.h>
#include "Runtime/Core/Text/Format.h"

namespace
{
void Digest(const EVP_MD* kind, const void* bytes, size_t length, uint8_t* out)
{
    // The one-shot call cannot fail for these built-in digests short of running out of memory;
    // a failure leaves zeros rather than stack garbage.
    unsigned int size = 0;
    if (EVP_Digest(bytes, length, out, &size, kind, nullptr) != 1)
        memset(out, 0, size_t(EVP_MD_get_size(kind)));
}
} // namespace

core::string ComputeSHA1HexDigest(const void* bytes, size_t length)
{
    uint8_t digest[20];
    ComputeSHA1(bytes, length, digest);
    return Digest20ToHexString(digest);
}

bool ComputeMD5(const void* bytes, size_t length, uint8_t (&out)[16])
{
    Digest(EVP_md5(), bytes, length, out);
    return true;
}

bool ComputeSHA1(const void* bytes, size_t length, uint8_t (&out)[20])
{
    Digest(EVP_sha1(), bytes, length, out);
    return true;
}
