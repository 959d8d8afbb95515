# The whole program for 64-bit Windows with mingw-w64, window included, against the Windows build
# of Qt and the editing component that scripts/build-qt-mingw.sh makes; the program, its window
# tests and the Qt-free tests run under Wine. The prefix: -DVORNIX_QT_MINGW=..., else the
# environment variable VORNIX_QT_MINGW, else build-qt-mingw/ in the source tree.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-wine.cmake)
set(VORNIX_WINE_GUI ON CACHE BOOL "Wine cross-build with the window (set by the toolchain file)" FORCE)

if(NOT VORNIX_QT_MINGW)
    if(DEFINED ENV{VORNIX_QT_MINGW} AND NOT "$ENV{VORNIX_QT_MINGW}" STREQUAL "")
        set(VORNIX_QT_MINGW "$ENV{VORNIX_QT_MINGW}")
    else()
        get_filename_component(VORNIX_QT_MINGW "${CMAKE_CURRENT_LIST_DIR}/../build-qt-mingw" ABSOLUTE)
    endif()
endif()
set(VORNIX_QT_MINGW "${VORNIX_QT_MINGW}" CACHE PATH "The Windows build of Qt (scripts/build-qt-mingw.sh)")
# CMake runs this file again for its compiler checks; tell those the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VORNIX_QT_MINGW)

list(APPEND CMAKE_FIND_ROOT_PATH "${VORNIX_QT_MINGW}")
list(APPEND CMAKE_PREFIX_PATH "${VORNIX_QT_MINGW}")
# Qt's build tools (moc, rcc, uic) are the build machine's own Qt of the same version.
set(QT_HOST_PATH /usr CACHE PATH "The build machine's Qt, whose tools the Windows Qt uses")
