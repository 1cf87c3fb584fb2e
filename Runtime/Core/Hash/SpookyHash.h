#pragma once
// SpookyHash V2, 128-bit form: the engine's content hash (Hash128). Values must equal the
// published function bit for bit, since they are compared with hashes stored in files.
#include <cstddef>
#include <cstdint>

struct Hash128;

namespace SpookyHash
{
// hash1 and hash2 hold the two seeds on entry and the two result halves on return.
// Inputs under 192 bytes take the short path; longer ones the 96-byte block path.
void Hash128(const void* data, size_t length, uint64_t* hash1, uint64_t* hash2);
}

// Folds one piece of a record into a running hash that started at zero: the running value's
// two words are the seeds and receive the result. Hashing pieces one by one gives a different
// value than hashing them in one call, so every user keeps its order and split of pieces fixed.
void SpookyHashAppend(Hash128& running, const void* data, size_t length);
