#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transfer/JSONRead.h"
#include "Runtime/Transfer/JSONWrite.h"
#include <gtest/gtest.h>

// Kinds that are not built must fail visibly: nothing read or written, an error answered, and one
// "not supported" line per kind however often they are used. The line is once per process, so
// the counting runs in a child.
template<class Kind>
static int UseTwiceAndCount(const char* expectedLine)
{
    LogCapture log;
    for (int i = 0; i < 2; ++i)
    {
        Kind transfer;
        int32_t value = 7;
        uint32_t byteCount = 5;
        transfer.Transfer(value, "value");
        transfer.TransferTypeless(&byteCount, "bytes");
        if (!transfer.HasError() || value != 7 || byteCount != 0)
            return 1;
    }
    return log.Count(expectedLine) == 1 ? 0 : 2;
}

TEST(PlaceholderTransfer, JSONKindsFailAndSayItOnce)
{
    EXPECT_EQ(RunInChild([] { return UseTwiceAndCount<JSONRead>("JSONRead: not supported"); }).exitCode, 0);
    EXPECT_EQ(RunInChild([] { return UseTwiceAndCount<JSONWrite>("JSONWrite: not supported"); }).exitCode, 0);
}

TEST(PlaceholderTransfer, AnUnusedTransferHasNoError)
{
    JSONRead transfer;
    EXPECT_FALSE(transfer.HasError());
}
