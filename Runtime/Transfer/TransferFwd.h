#pragma once
// All that class headers need of the transfer machinery: the names of the transfer kinds.
// The one list of kinds: X(reader/writer class, name of Object's virtual entry for it, extra...).
#define TOVAN_FOR_EACH_TRANSFER_KIND(X, ...)                                  \
    X(StreamedBinaryWrite, TransferStreamedWrite __VA_OPT__(,) __VA_ARGS__)     \
    X(StreamedBinaryRead, TransferStreamedRead __VA_OPT__(,) __VA_ARGS__)       \
    X(RemapPPtrTransfer, TransferRemapPPtr __VA_OPT__(,) __VA_ARGS__)           \
    X(GenerateTypeTreeTransfer, TransferGenerateTypeTree __VA_OPT__(,) __VA_ARGS__) \
    X(SafeBinaryRead, TransferSafeRead __VA_OPT__(,) __VA_ARGS__)               \
    X(JSONRead, TransferJSONRead __VA_OPT__(,) __VA_ARGS__)                     \
    X(JSONWrite, TransferJSONWrite __VA_OPT__(,) __VA_ARGS__)

#define TOVAN_DECLARE_TRANSFER_KIND(Kind, ...) class Kind;
TOVAN_FOR_EACH_TRANSFER_KIND(TOVAN_DECLARE_TRANSFER_KIND)
#undef TOVAN_DECLARE_TRANSFER_KIND
