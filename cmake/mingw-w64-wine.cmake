# Cross-build for 64-bit Windows on Linux with mingw-w64; tests run under Wine. This one covers
# the Qt-free folders, the Win32 backend and the program's Windows resources (VORNIX_CROSS_WINE);
# the window's sources get a syntax-only compile. With a Windows build of Qt made here
# (scripts/build-qt-mingw.sh), mingw-w64-wine-gui.cmake builds the window as well.
# A native Windows build (MSVC, or MinGW with a MinGW Qt) uses no toolchain file: see README.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
set(VORNIX_CROSS_WINE ON CACHE BOOL "Cross-build tested under Wine (set by the toolchain file)" FORCE)

# CTest starts every test program through Wine (private prefix, quiet).
get_filename_component(CV_WINE_RUN "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CV_WINE_RUN})
