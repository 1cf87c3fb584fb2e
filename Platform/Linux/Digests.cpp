#include "Platform/Linux/Digests.h"
#include <cstring>
#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"

namespace
{
// The crypto library is opened at the first digest rather than linked: it is large, its load
// costs every start about two milliseconds, and only the device identifier and the bundle cache's
// names need it. The name is that of the library the headers belong to.
#define TOVAN_DIGESTS_TEXT(x) #x
#define TOVAN_DIGESTS_NUMBER_TEXT(x) TOVAN_DIGESTS_TEXT(x)
const char* const kCryptoLibrary = "libcrypto.so." TOVAN_DIGESTS_NUMBER_TEXT(OPENSSL_VERSION_MAJOR);

struct CryptoCalls
{
    decltype(&EVP_Digest) digest = nullptr;
    decltype(&EVP_md5) md5 = nullptr;
    decltype(&EVP_sha1) sha1 = nullptr;
};

CryptoCalls LoadCryptoCalls()
{
    CryptoCalls calls;
    void* library = dlopen(kCryptoLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        const char* reason = dlerror();
        ErrorStringFormat("Message digests are unavailable: %s could not be loaded (%s)", kCryptoLibrary, reason != nullptr ? reason : "");
        return calls;
    }
    calls.digest = reinterpret_cast<decltype(calls.digest)>(dlsym(library, "EVP_Digest"));
    calls.md5 = reinterpret_cast<decltype(calls.md5)>(dlsym(library, "EVP_md5"));
    calls.sha1 = reinterpret_cast<decltype(calls.sha1)>(dlsym(library, "EVP_sha1"));
    if (calls.digest == nullptr || calls.md5 == nullptr || calls.sha1 == nullptr)
    {
        ErrorStringFormat("Message digests are unavailable: %s lacks the digest calls", kCryptoLibrary);
        calls = CryptoCalls();
    }
    return calls;
}

// Loaded once for the process, by whichever thread asks first (the initialisation is guarded).
// Not through the engine's library cache: that one serves the main thread only, and digests are
// asked for from any thread.
const CryptoCalls& GetCryptoCalls()
{
    static const CryptoCalls s_Calls = LoadCryptoCalls();
    return s_Calls;
}

void Digest(decltype(&EVP_md5) CryptoCalls::*kind, const void* bytes, size_t length, uint8_t* out, size_t outSize)
{
    // The one-shot call cannot fail for these built-in digests short of running out of memory;
    // a failure, or a library that did not load, leaves zeros rather than stack garbage.
    const CryptoCalls& calls = GetCryptoCalls();
    unsigned int size = 0;
    if (calls.digest == nullptr || calls.digest(bytes, length, out, &size, (calls.*kind)(), nullptr) != 1)
        memset(out, 0, outSize);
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
    Digest(&CryptoCalls::md5, bytes, length, out, sizeof(out));
    return true;
}

bool ComputeSHA1(const void* bytes, size_t length, uint8_t (&out)[20])
{
    Digest(&CryptoCalls::sha1, bytes, length, out, sizeof(out));
    return true;
}
