list(APPEND CORE_SOURCES
    Text/Format.cpp
    Text/NumberText.cpp
    Text/HexText.cpp
    Text/Placeholders.cpp
)
list(APPEND CORE_TEST_SOURCES
    Tests/FormatTests.cpp
    Tests/NumberTextTests.cpp
)
