#pragma once
// The PNG and JPG fixtures written by tools/image-fixtures at first use, read back as bytes.
#include <cstdint>
#include <string>
#include <vector>

// The folder holding the fixtures (written once per test process); empty when writing failed.
const std::string& ImageFixtureFolder();
std::vector<uint8_t> ReadImageFixture(const char* name);
