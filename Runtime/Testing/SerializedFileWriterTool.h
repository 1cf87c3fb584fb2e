#pragma once
// The independent Python writer of serialized files (tools/serialized_file_writer.py), run on a
// JSON description from the checkout CTest names in TOVAN_SOURCE_DIR.
#include <cstdint>
#include <string>
#include <vector>

// The written file's bytes; fails the running test (and answers no bytes) when the checkout is
// not named or the writer does not succeed.
std::vector<uint8_t> WriteSerializedFileWithPython(const std::string& descriptionJson);
