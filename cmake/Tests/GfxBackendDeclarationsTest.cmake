# A line added to the device operation list reaches every back end without a header edit, and a
# back end that neither defines the new operation nor names it as keeping its base's body fails
# to link, naming itself:
#   cmake -DTOVAN_SOURCE_DIR=<checkout> -DTOVAN_WORK_DIR=<folder> -DTOVAN_CXX=<compiler> -P GfxBackendDeclarationsTest.cmake
# The four back ends' headers are compiled over a copy of the list with one operation appended;
# the copy is found first because quoted includes search -iquote folders before the checkout.
foreach(variable TOVAN_SOURCE_DIR TOVAN_WORK_DIR TOVAN_CXX)
    if(NOT ${variable})
        message(FATAL_ERROR "${variable} is not set")
    endif()
endforeach()

set(list_dir "${TOVAN_WORK_DIR}/Runtime/GfxDevice/Interface")
file(REMOVE_RECURSE "${TOVAN_WORK_DIR}")
file(MAKE_DIRECTORY "${list_dir}")
file(READ "${TOVAN_SOURCE_DIR}/Runtime/GfxDevice/Interface/GfxDeviceApi.inc" list)
file(WRITE "${list_dir}/GfxDeviceApi.inc" "${list}GFX_API(VIRTUAL, int, AddedOperation, (int value), (value), 0)\n")

# GfxDevice's body and the client's forwarding stand in for what GfxDevice.cpp and
# GfxDeviceClient.cpp write for every operation. Each back end's own version is called by its
# qualified name, so the link needs exactly the definitions the back ends were declared with.
file(WRITE "${TOVAN_WORK_DIR}/AddedOperation.cpp" [=[
#include "Runtime/GfxDevice/Interface/NullGfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"

int GfxDevice::AddedOperation(int value) { return value; }
int GfxDeviceClientBase::AddedOperation(int value) { return value; }

template <class Device>
int CallOwnVersion(void* device)
{
    return static_cast<Device*>(device)->Device::AddedOperation(1);
}

int main(int argc, char** argv)
{
    // Never called: only the link is checked.
    if (argc < 100)
        return 0;
    return CallOwnVersion<NullGfxDevice>(argv) + CallOwnVersion<GfxDeviceClient>(argv) + CallOwnVersion<GfxDeviceGLES>(argv) +
           CallOwnVersion<VKGfxDeviceBase>(argv) + CallOwnVersion<VKGfxDevice>(argv);
}
]=])

# Compiles (which must succeed) and links the probe with the extra definitions; the link's result
# and output come back in <prefix>_linked and <prefix>_output.
function(build_probe prefix)
    set(object "${TOVAN_WORK_DIR}/${prefix}.o")
    execute_process(
        COMMAND "${TOVAN_CXX}" -std=c++20 -D_GNU_SOURCE -D_REENTRANT ${ARGN} -iquote "${TOVAN_WORK_DIR}" -I "${TOVAN_SOURCE_DIR}"
            -c "${TOVAN_WORK_DIR}/AddedOperation.cpp" -o "${object}"
        RESULT_VARIABLE compiled OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT compiled EQUAL 0)
        message(FATAL_ERROR "${prefix}: the back ends' headers do not compile over the longer list:\n${output}")
    endif()
    execute_process(
        COMMAND "${TOVAN_CXX}" "${object}" -o "${TOVAN_WORK_DIR}/${prefix}"
        RESULT_VARIABLE linked OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(linked EQUAL 0)
        set(${prefix}_linked TRUE PARENT_SCOPE)
    else()
        set(${prefix}_linked FALSE PARENT_SCOPE)
    endif()
    set(${prefix}_output "${output}" PARENT_SCOPE)
endfunction()

# No back end names the operation: those that declare it as their own fail the link by name; the
# null device answers with the list's answer.
build_probe(unnamed)
if(unnamed_linked)
    message(SEND_ERROR "unnamed: linked although no back end defines AddedOperation")
endif()
foreach(backend GfxDeviceClient GfxDeviceGLES VKGfxDeviceBase)
    string(FIND "${unnamed_output}" "${backend}::AddedOperation" at)
    if(at EQUAL -1)
        message(SEND_ERROR "unnamed: the link does not name ${backend}::AddedOperation:\n${unnamed_output}")
    endif()
endforeach()
string(FIND "${unnamed_output}" "NullGfxDevice::AddedOperation" at)
if(NOT at EQUAL -1)
    message(SEND_ERROR "unnamed: the null device lacks the list's answer:\n${unnamed_output}")
endif()

# Each back end names it in its list as keeping the base body: the link needs nothing more.
build_probe(kept
    -DGfxDeviceClient_AddedOperation=GFX_KEEPS_BASE
    -DGfxDeviceGLES_AddedOperation=GFX_KEEPS_BASE
    -DVKGfxDeviceBase_AddedOperation=GFX_KEEPS_BASE)
if(NOT kept_linked)
    message(SEND_ERROR "kept: the link fails although every back end keeps the base body:\n${kept_output}")
endif()
