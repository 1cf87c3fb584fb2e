/*
 * Pins down the header store's rules, the hiding of credentials in logged proxy URLs, and the
 * start and clean-up of the transfer library and TLS. The store and URL tests work on plain
 * strings and need no server. The two set-up tests change state shared by the whole process, so
 * each runs its sequence in a child and reports through the exit code.
 */
#include "Modules/TovanWebRequest/HttpHeaders.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include "Modules/TovanWebRequest/CurlSetup.h"
#include "Modules/TovanWebRequest/WebRequestError.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"

TEST(HttpHeaders, SetCheckedRefusesBadNamesValuesAndTheTransfersOwnHeaders)
{
    struct Case
    {
        const char* name;
        const char* value;
        int32_t expected;
    };
    // The expected numbers are the codes SetChecked returns: 32 for the name, 33 for the value, 34
    // for a reserved name. The User-Agent and From rows use the same value "a (b)" to show that
    // comments depend on the header, and the quoted From row shows that a parenthesis inside
    // quotes is plain text.
    const Case cases[] = {
        {"Content-Type", "text/plain", 0},
        {"", "x", 32},
        {"Bad Name", "x", 32},
        {"A:b", "x", 32},
        {"X\x7f", "x", 32},
        {"User-Agent", "a (b)", 0},
        {"User-Agent", "a (b", 33},
        {"User-Agent", "a)", 33},
        {"From", "a (b)", 33},
        {"From", "\"a (b\"", 0},
        {"X", "a\nb", 33},
        {"X", "a\rb", 33},
        {"X", "a\r\n b", 0},
        {"X", "a\r\n", 33},
        {"X", "a\tb", 33},
        {"X", "a\x7f", 33},
        {"X", "\"open", 33},
        {"X", "", 0},
        {"Sec-Foo", "1", 34},
        {"PROXY-x", "1", 34},
        {"Host", "h", 34},
        // Refused in any case: libcurl lets a user header of any case replace its own.
        {"host", "h", 34},
        {"content-length", "1", 34},
        {"TRANSFER-ENCODING", "chunked", 34},
        {"x-tovan-version", "1", 34},
    };
    for (const Case& c : cases)
    {
        // A new store for each case makes the count below prove that a refused header left nothing
        // behind.
        HttpHeaders headers;
        EXPECT_EQ(headers.SetChecked(c.name, c.value, true), c.expected) << c.name << ": " << c.value;
        EXPECT_EQ(headers.Count(), c.expected == 0 ? 1u : 0u) << c.name;
    }
    EXPECT_STREQ(GetWebRequestErrorText(32), "Header name contains invalid characters");
    EXPECT_STREQ(GetWebRequestErrorText(34), "Cannot override system-specified headers");
}

TEST(HttpHeaders, NamesAreOneIgnoringCaseAndValuesAppendWithACommaOrReplace)
{
    HttpHeaders headers;
    ASSERT_EQ(headers.SetChecked("Content-Type", "text/plain", true), 0);
    ASSERT_NE(headers.Find("content-type"), nullptr);
    EXPECT_STREQ(headers.Find("content-type")->c_str(), "text/plain");

    headers.Set("Accept", "a", false);
    headers.Set("ACCEPT", "b", false);
    EXPECT_EQ(headers.Count(), 2u);
    // The first spelling is the one kept, although the second Set wrote "ACCEPT".
    EXPECT_STREQ(headers.At(1).name.c_str(), "Accept");
    EXPECT_STREQ(headers.Find("accept")->c_str(), "a,b");
    headers.Set("accept", "c", true);
    EXPECT_STREQ(headers.Find("Accept")->c_str(), "c");
    // Replacing a value leaves the pair in its place, so Accept still follows Content-Type.
    EXPECT_STREQ(headers.ToText().c_str(), "Content-Type: text/plain\r\nAccept: c\r\n");
    EXPECT_EQ(headers.Find("Missing"), nullptr);
}

TEST(HttpHeaders, ParseBlockSkipsStatusLinesAndJoinsRepeatedHeaders)
{
    HttpHeaders headers;
    const char block[] = "HTTP/1.1 200 OK\r\nContent-Type:  text/html\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\nX-Empty:\r\n\r\n";
    EXPECT_EQ(headers.ParseBlock(block), 0);
    // The block has four header lines, but the two Set-Cookie lines share one pair; the status
    // line has no colon and adds none.
    ASSERT_EQ(headers.Count(), 3u);
    EXPECT_STREQ(headers.Find("Content-Type")->c_str(), "text/html");
    EXPECT_STREQ(headers.Find("set-cookie")->c_str(), "a=1,b=2");
    EXPECT_STREQ(headers.Find("X-Empty")->c_str(), "");

    HttpHeaders empty;
    empty.ParseBlock("\r\n");
    // Spaces are not line ends, so the scan for a colon runs to the end of the text and stores
    // nothing.
    empty.ParseBlock("   ");
    EXPECT_EQ(empty.Count(), 0u);
    // A space before the colon stays part of the name; trailing spaces stay in the value.
    empty.ParseBlock("Name : v  \r\n");
    ASSERT_EQ(empty.Count(), 1u);
    EXPECT_STREQ(empty.At(0).name.c_str(), "Name ");
    EXPECT_STREQ(empty.At(0).value.c_str(), "v  ");
}

// The last '@' before the path ends the credentials, so "a@b:c" is hidden as a whole while the '@'
// in "/path@x" stays. A URL without a scheme is covered too.
TEST(HttpHeaders, ProxyUrlsAreLoggedWithoutTheirCredentials)
{
    struct Case
    {
        const char* url;
        const char* logged;
    };
    const Case cases[] = {
        {"http://u:p@127.0.0.1:3128", "http://(hidden)@127.0.0.1:3128"},
        {"http://127.0.0.1:3128", "http://127.0.0.1:3128"},
        {"user:secret@proxy:80", "(hidden)@proxy:80"},
        {"http://a@b:c@proxy/path@x", "http://(hidden)@proxy/path@x"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(HideUrlCredentials(c.url).c_str(), c.logged) << c.url;
}

// The child looks at the TLS state after the runtime initialisers and again after
// InitializeCurlOnce, and exits with 0 only if it went from idle to ready between the two.
TEST(CurlSetup, TlsIsInitialisedByTheFirstTransferNotByTheRuntimeStart)
{
    // Global state of the process: checked in a child.
    EXPECT_EXIT(
        {
            RegisterRuntimeInitializeAndCleanup::RunInitializers();
            const bool idleAtStart = !IsTlsInitialized();
            InitializeCurlOnce();
            const bool readyAfterFirstUse = IsTlsInitialized();
            CleanupCurl();
            RegisterRuntimeInitializeAndCleanup::ExecuteCleanups();
            std::exit(idleAtStart && readyAfterFirstUse ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Despite its name, InitializeCurlOnce must work again after CleanupCurl; a one-time flag that the
// clean-up left set would make the last check fail.
TEST(CurlSetup, ALaterFirstUserInitialisesLibcurlAgainAfterItsCleanUp)
{
    // Global state of the process: checked in a child.
    EXPECT_EXIT(
        {
            InitializeCurlOnce();
            const bool first = IsCurlInitialized();
            CleanupCurl();
            const bool cleaned = !IsCurlInitialized();
            InitializeCurlOnce();
            const bool again = IsCurlInitialized();
            CleanupCurl();
            std::exit(first && cleaned && again ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
