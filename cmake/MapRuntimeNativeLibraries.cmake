# Copies the runtime's configuration from SOURCE to DESTINATION with every native library the
# class library maps into the runtime's own library folder pointed at LIBRARY_FOLDER instead:
# the runtime resolves that folder relative to the game's assemblies, where those libraries
# are not shipped.
file(READ ${SOURCE} config)
string(REPLACE "$mono_libdir/" "${LIBRARY_FOLDER}/" config "${config}")
file(WRITE ${DESTINATION} "${config}")
