#pragma once
// What a read can tell about the stored form it reads: older class versions name or scale some
// fields differently. Writers and streamed reads always see the current form.

template<class TransferFunction>
bool IsStoredFormOlderThan(TransferFunction& transfer, int version)
{
    if constexpr (requires { transfer.IsOldVersion(version); })
        return transfer.IsOldVersion(version);
    else
        return false;
}
