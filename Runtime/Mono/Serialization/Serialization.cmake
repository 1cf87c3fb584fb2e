# Script-data serialization: the transfer commands of managed classes, the per-kind tables of the
# built-in managed types, the binary read and write, type trees, the safe read and reference
# remapping of script fields, and their JSON write and read. Part of the Mono library (the
# bridge's holders of managed instances call its entry points); curves and gradients come from
# Animation, a lower layer.
target_sources(Mono PRIVATE
    Serialization/ScriptBinaryRead.cpp
    Serialization/ScriptBinaryWrite.cpp
    Serialization/ScriptDataAccess.cpp
    Serialization/ScriptJSONRead.cpp
    Serialization/ScriptJSONWrite.cpp
    Serialization/ScriptRemapPPtr.cpp
    Serialization/ScriptSafeRead.cpp
    Serialization/ScriptSerializationSetup.cpp
    Serialization/ScriptTransferTables.cpp
    Serialization/ScriptTypeTree.cpp
    Serialization/ScriptWrappers.cpp
    Serialization/TransferCommandBuilder.cpp
    Serialization/TransferCommandCache.cpp
    Serialization/TransferScriptInstance.cpp
)
target_link_libraries(Mono PUBLIC Animation)
set_property(TARGET Mono APPEND PROPERTY TOVAN_LAYER_DEPS Animation)
