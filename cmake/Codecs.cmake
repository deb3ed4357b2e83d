# Debian's JUCE modules leave the codec sources out and expect the system's
# libraries instead.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VELLUMBRA_CODECS REQUIRED IMPORTED_TARGET
    flac vorbis vorbisfile vorbisenc ogg libpng libjpeg zlib)

add_library(vellumbra_codecs INTERFACE)
target_link_libraries(vellumbra_codecs INTERFACE PkgConfig::VELLUMBRA_CODECS)
