list(APPEND CORE_SOURCES
    Math/HalfConversionTable.cpp
    Math/Matrix3x3f.cpp
    Math/Matrix4x4f.cpp
    Math/PackedBoxes.cpp
    Math/SphericalHarmonicsL1.cpp
)
list(APPEND CORE_TEST_SOURCES
    Tests/MathHelpersTests.cpp
    Tests/Matrix3x3fTests.cpp
)
