#!/usr/bin/env bash
# Installs every Debian package the project builds, tests or runs with.
# Idempotent: packages already present are skipped, so it is cheap to call before every build.
set -euo pipefail

packages=(
    # Building.
    build-essential cmake ninja-build ccache pkg-config python3
    lld  # LLVM's linker: links the executables, each holding the engine libraries whole, several times faster
    bison flex  # generate the shader expression language's GLR parser and its scanner at build time
    python3-numpy  # the sample game's checks: the shadow mask, the spectrum of its recorded sound
    python3-lz4  # the independent archive writer (tools/archive_py) that makes the archive test fixtures
    python3-xxhash  # the independent XXH32 figure of the device-information hash in the analytics tests
    # Libraries the engine links.
    libsparsehash-dev   # dense hash maps of the type registry
    liblz4-dev liblzma-dev  # LZ4 and LZMA codecs of the core
    libxxhash-dev  # the file layer's redirect table hashes its keys; also the hash benchmarks' reference
    libtinyxml-dev  # parsing the player-prefs file
    libglu1-mesa-dev  # the polygon tessellator of outline meshes and 2D composite shapes (GLU's)
    libpolyclipping-dev  # the polygon clipper that merges 2D composite collider outlines (union, difference, clean-up)
    libssl-dev  # MD5 and SHA-1 digests of the platform layer (OpenSSL EVP); TLS of the web requests
    libcurl4-openssl-dev  # the web requests' HTTP and HTTPS transfers (over OpenSSL)
    libwebsockets-dev  # the network transport's web-socket host (server and client, TLS over OpenSSL)
    # Tests, benchmarks and fuzzing.
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    libtbb-dev  # reference task scheduler of the job system benchmarks
    clang libclang-rt-14-dev  # fuzz targets: clang's libFuzzer under the sanitizers
    libegl-dev libgl-dev libgles-dev libgl1-mesa-dri libegl-mesa0  # GL checks against Mesa's software renderer (EGL, desktop and ES)
    libstb-dev libsquish-dev  # reference image scaling and DXT decoding of the image benchmarks
    libmimalloc-dev  # second reference allocator of the memory benchmarks
    libmeshoptimizer-dev  # reference vertex and index decoders of the mesh benchmarks
    libopencv-imgproc-dev  # contour tracing and polygon approximation: the outline benchmarks' reference only
    librecast-dev  # Recast: the runtime navmesh builder's voxel steps; Detour: the navigation benchmarks' reference only
    libenet-dev  # ENet: under legacy networking's own kit peer, and the transport message benchmarks' reliable-channel reference
    iputils-ping  # the system ping program that legacy networking's round-trip measurement runs
    libimgui-dev  # Dear ImGui: the immediate-mode GUI benchmarks' reference only (the engine never links it)
    libglm-dev  # scalar quaternion and transform reference of the humanoid pose benchmarks (header-only)
    rapidjson-dev  # JSON documents: parser, DOM and writers (header-only)
    zlib1g-dev  # reference CRC-32 of the shader property-name hash tests; libpng's compressor
    libpng-dev libjpeg62-turbo-dev libtinyexr-dev  # PNG, JPG and EXR files of the image conversion
    libjpeg-turbo-progs pngcheck  # JPG fixtures (cjpeg) and PNG checks of the image conversion tests
    libmonoboehm-2.0-1 libmonoboehm-2.0-dev  # the scripting runtime (Boehm collector build) the engine embeds
    mono-mcs  # C# compiler building the engine's managed assemblies
    mono-runtime-common  # libmono-native.so, the class library's native half (number formatting, files, sockets)
    libunwind-dev  # walking native frames for crash stack traces
    libbox2d-dev  # reference 2D physics engine of the 2D physics kit's differential tests and benchmarks (never linked into the engine)
    libbullet-dev  # the physics kit's rigid-body dynamics (float build; the float64 libraries are never linked)
    libsdl2-dev  # the player's window, OpenGL contexts, displays and events; the sound kit's output
    libkissfft-dev  # the sound kit's spectra (real FFT)
    libvorbis-dev libflac-dev libmpg123-dev libopenmpt-dev  # the sound kit's decoders (Vorbis, FLAC, MP3, tracker modules)
    libsamplerate0-dev  # the sound kit's resampler
    libwebm-dev libvpx-dev  # the video reader: WebM container parsing and VP8 decoding (Vorbis audio through libvorbis above)
    libtheora-dev  # the movie textures' Theora decoding (legacy interface, theora/theora.h; Ogg and Vorbis through libogg and libvorbis)
    libfreetype-dev  # the text module's font rasteriser (faces from files and memory, glyph bitmaps)
    fonts-dejavu-core  # DejaVu Sans, the built-in font's embedded data
    python3-fonttools  # the text tests' fonts, made at build time
    fonts-liberation2  # second font family of the font benchmarks' system-font scan
    vorbis-tools flac lame  # encoding the sound kit's test fixtures at build time
    ffmpeg vpx-tools  # encoding the video reader's WebM test fixtures at test time; reference planes (vpxdec)
    libyuv-dev  # reference YCbCr to RGBA conversion of the video benchmarks only (the engine never links it)
    glslang-tools  # syntax checks of the project's GLSL shader sources; the shader packer compiles its Vulkan programs to SPIR-V with it
    libvulkan-dev libvulkan1 mesa-vulkan-drivers  # the Vulkan headers, the loader the device opens at run time, lavapipe (software Vulkan)
    vulkan-validationlayers vulkan-tools spirv-tools  # the Vulkan tests: validation layer, vulkaninfo for the device answers, spirv-val
    xvfb xauth  # a virtual X server for the window tests
    libx11-dev  # the test player reads its window's size from the X server
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -ne 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
