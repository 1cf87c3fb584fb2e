# tovan_link_engine_modules(<target>): links every module library that exists, named after the
# rows of Modules/ModuleList.inc. The core refers to the modules' registration functions weakly,
# and a weak reference pulls nothing out of a static library, so each module is linked whole (as
# every engine library is: see tovan_link_engine_libraries).
# A module whose library is not built is skipped and registers nothing. Call it after the module
# libraries are defined.
file(STRINGS ${PROJECT_SOURCE_DIR}/Modules/ModuleList.inc TOVAN_ENGINE_MODULE_ROWS REGEX "^ENGINE_MODULE\\(")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Modules/ModuleList.inc)
set(TOVAN_ENGINE_MODULES)
foreach(row ${TOVAN_ENGINE_MODULE_ROWS})
    string(REGEX REPLACE "^ENGINE_MODULE\\(([A-Za-z0-9_]+)\\).*$" "\\1" name "${row}")
    list(APPEND TOVAN_ENGINE_MODULES ${name})
endforeach()
set(TOVAN_ENGINE_MODULES ${TOVAN_ENGINE_MODULES} CACHE INTERNAL "Feature modules in registration order")

function(tovan_link_engine_modules target)
    foreach(name ${TOVAN_ENGINE_MODULES})
        # A module whose row names a runtime library too (Animation) builds as <Name>Module.
        if(TARGET ${name}Module)
            tovan_link_engine_libraries(${target} ${name}Module)
        elseif(TARGET ${name})
            tovan_link_engine_libraries(${target} ${name})
        endif()
    endforeach()
endfunction()
