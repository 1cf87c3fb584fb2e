list(APPEND CORE_SOURCES
    Encoding/Base64.cpp
    Encoding/Escapes.cpp
    Encoding/Hash128Text.cpp
    Encoding/SafeFileName.cpp
    Encoding/Scramble.cpp
    Encoding/UTF16Narrowing.cpp
    Encoding/UTF16String.cpp
    Encoding/UnicodeConversion.cpp
    Encoding/UnicodeText.cpp
)
list(APPEND CORE_TEST_SOURCES
    Tests/Base64Tests.cpp
    Tests/EscapeAndScrambleTests.cpp
    Tests/Hash128TextTests.cpp
    Tests/SafeFileNameTests.cpp
    Tests/UTF16StringTests.cpp
    Tests/UnicodeConversionTests.cpp
)
