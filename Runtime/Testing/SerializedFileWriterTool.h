#pragma once
// The independent Python writer of serialized files (tools/serialized_file_writer.py), run on a
// JSON description from the checkout CTest names in TOVAN_SOURCE_DIR.
//
// The written bytes depend only on the writer and the description, and the suites ask for a few
// hundred files in each build flavour: when TOVAN_SERIALIZED_WRITER_CACHE names a folder (the test
// command's flavours share one), each file is kept there beside its description, under a key of
// the writer's bytes and the description, and a later request for the same pair reads it back
// instead of starting the interpreter.
#include <cstdint>
#include <string>
#include <vector>

// The written file's bytes; fails the running test (and answers no bytes) when the checkout is
// not named or the writer does not succeed.
std::vector<uint8_t> WriteSerializedFileWithPython(const std::string& descriptionJson);
