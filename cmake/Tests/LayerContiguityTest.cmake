# The contiguity check on the build's own order and on planted orders:
#   cmake -DTOVAN_LAYER_ORDER_FILE=<build>/LayerOrder.txt -P LayerContiguityTest.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../LayerContiguity.cmake)

set(failures 0)
function(expect_clean name)
    tovan_layer_contiguity_errors(errors ${ARGN})
    if(errors)
        message(SEND_ERROR "${name}: expected no error, got: ${errors}")
    endif()
endfunction()
function(expect_error name expected)
    tovan_layer_contiguity_errors(errors ${ARGN})
    string(FIND "${errors}" "${expected}" at)
    if(at EQUAL -1)
        message(SEND_ERROR "${name}: expected an error containing \"${expected}\", got: \"${errors}\"")
    endif()
endfunction()

if(NOT EXISTS "${TOVAN_LAYER_ORDER_FILE}")
    message(FATAL_ERROR "TOVAN_LAYER_ORDER_FILE (the build's LayerOrder.txt) is not set or missing: '${TOVAN_LAYER_ORDER_FILE}'")
endif()
file(STRINGS "${TOVAN_LAYER_ORDER_FILE}" order)
expect_clean("the build's order" ${order})

# Sub-folder layers next to their parent, sections split by other sections, wildcard entries and
# a name that only starts like another tree's ("Platform/LinuxWindow" is not under "Platform/Linux").
expect_clean("trees in one run each"
    Runtime/Core Platform/Linux Runtime/Settings Platform/LinuxWindow Runtime/Graphics Runtime/Graphics/Skinning
    Runtime/GfxDevice/Interface Runtime/GfxDevice/opengles Modules/* External/* Player Runtime/Testing)

# A library planted out of its tree's run is named with the tree and the layer between.
expect_error("a sub-folder layer below its parent's run"
    "The libraries under Runtime/Player (Runtime/Player/Settings, Runtime/Player) are not one run of the layer order: Runtime/Scene sits between them."
    Runtime/Core Runtime/Player/Settings Runtime/Scene Runtime/Player Player)
expect_error("a deeper tree split"
    "The libraries under Runtime/GfxDevice (Runtime/GfxDevice/Interface, Runtime/GfxDevice/vulkan) are not one run of the layer order: Runtime/ShaderRuntime sits between them."
    Runtime/GfxDevice/Interface Runtime/ShaderRuntime Runtime/GfxDevice/vulkan)
