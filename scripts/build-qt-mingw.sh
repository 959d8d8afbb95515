#!/usr/bin/env bash
# Cross-builds Qt for 64-bit Windows with mingw-w64 (posix threads), the least the program needs
# (Core, Gui, Widgets, Test, PrintSupport, the Windows platform plugin and styles), then the
# editing component against it, into one prefix: the one cmake/mingw-w64-wine-gui.cmake and
# `cmake --preset wine-gui` build the window with. Both come from Debian's source packages of the
# versions installed on this machine (scripts/fetch-target-sources.sh; Debian's patches stay
# applied); the host's Qt gives the build tools (moc, rcc, uic, qmake), so the versions must agree.
# Writes PREFIX/qt-mingw.stamp last; a run that finds a matching stamp does nothing.
#
# Usage: build-qt-mingw.sh [PREFIX]    build (PREFIX: $VORNIX_QT_MINGW, else build-qt-mingw/)
#        build-qt-mingw.sh --check [PREFIX]
#                                      exit 0 when PREFIX holds a stamp this script would write
#
# Takes a quarter of an hour and more on two cores; runs niced. A prefix left by a run that did
# not finish resumes where it stopped; one whose stamp names other versions or options is built
# afresh. Nothing is built in the source tree.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

check_only=0
if [ "${1:-}" = --check ]; then
    check_only=1
    shift
fi
if [ $# -gt 1 ]; then
    echo "usage: $0 [--check] [PREFIX]" >&2
    exit 2
fi
prefix=${1:-${VORNIX_QT_MINGW:-$root/build-qt-mingw}}
case "$prefix" in
/*) ;;
*) prefix=$PWD/$prefix ;;
esac
stamp=$prefix/qt-mingw.stamp
owner_mark=$prefix/.vornix-qt-mingw

# Qt's configuration. Bundled copies of the image, font and text libraries (the target has none
# of the build machine's); no tablet support (its Windows header is not in Debian's source);
# desktop OpenGL, without which the Windows platform plugin of this version does not compile.
qt_options=(
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF
    -DQT_BUILD_TESTS=OFF
    -DFEATURE_gui=ON -DFEATURE_widgets=ON -DFEATURE_testlib=ON -DFEATURE_printsupport=ON
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF
    -DFEATURE_concurrent=OFF -DFEATURE_icu=OFF -DFEATURE_zstd=OFF
    -DFEATURE_tabletevent=OFF -DFEATURE_vulkan=OFF
    -DINPUT_opengl=desktop
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF
    -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_libb2=OFF
    -DFEATURE_androiddeployqt=OFF -DFEATURE_windeployqt=OFF
)
mingw=x86_64-w64-mingw32
# The editing component's qmake run: the posix-thread compilers (qmake's own probe would run
# the host compiler otherwise), the rest of the binutils by prefix.
qsci_options=(
    -early "CROSS_COMPILE=$mingw-"
    -early "QMAKE_CC=$mingw-gcc-posix" -early "QMAKE_CXX=$mingw-g++-posix"
    -early "QMAKE_LINK=$mingw-g++-posix" -early "QMAKE_LINK_SHLIB=$mingw-g++-posix"
    -early "QMAKE_LINK_C=$mingw-gcc-posix" -early "QMAKE_LINK_C_SHLIB=$mingw-gcc-posix"
    CONFIG+=release
)

host_qt_version() { qmake6 -query QT_VERSION 2>/dev/null; }
compiler_version() { "$mingw-g++-posix" -dumpfullversion 2>/dev/null; }
dev_version() { dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null; }

# What the stamp says, except the source package versions: a prefix fits when this agrees.
stamp_key() {
    echo "qt=$(host_qt_version)"
    echo "qscintilla=$(dev_version libqscintilla2-qt6-dev | sed 's/+.*//; s/-.*//')"
    echo "compiler=$mingw-g++-posix $(compiler_version)"
    echo "qt-options=${qt_options[*]}"
    echo "qscintilla-options=${qsci_options[*]}"
    echo "format=1"
}

stamp_matches() {
    [ -f "$stamp" ] && diff -q <(grep -v '^\(source\|took\)-' "$stamp") <(stamp_key) >/dev/null 2>&1
}

if [ $check_only -eq 1 ]; then
    stamp_matches
    exit $?
fi

# The time is counted over every run of one build: a run that resumes an unfinished one adds the
# seconds the earlier runs spent (kept in the work folder), so what it prints is the whole build.
started=$(date +%s)
earlier=0
seconds() { echo $(($(date +%s) - started + earlier)); }
minutes() { printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); }
elapsed() { minutes "$(seconds)"; }

if stamp_matches; then
    echo "build-qt-mingw: $prefix is built and matches (qt-mingw.stamp); nothing to do"
    exit 0
fi

for tool in cmake ninja make qmake6 "$mingw-g++-posix" "$mingw-gcc-posix" "$mingw-windres" dpkg-query; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "build-qt-mingw: '$tool' not found (scripts/install-deps.sh installs it)" >&2
        exit 1
    fi
done
qt_version=$(host_qt_version)
if [ -z "$qt_version" ] || [ -z "$(dev_version qt6-base-dev)" ]; then
    echo "build-qt-mingw: the host's Qt 6 (qt6-base-dev, qmake6) is needed as the build tools" >&2
    exit 1
fi

# The prefix is this script's alone: a folder with other content is not touched, and one left
# by a build with other versions or options is emptied first.
if [ -d "$prefix" ] && [ -n "$(ls -A "$prefix")" ]; then
    if [ ! -f "$owner_mark" ]; then
        echo "build-qt-mingw: $prefix holds files this script did not make; name an empty or new folder" >&2
        exit 1
    fi
    if [ -f "$stamp" ]; then
        echo "build-qt-mingw: $prefix was built with other versions or options; building it afresh"
        rm -rf "$prefix"
    fi
fi
mkdir -p "$prefix" && touch "$owner_mark" || exit 1
work=$prefix/.work
mkdir -p "$work" || exit 1
[ -f "$work/seconds" ] && earlier=$(cat "$work/seconds")

# A long step with its output in a log; the end of the log is shown when it fails. The seconds
# spent so far are kept in the work folder every half minute, so a run stopped from outside (a
# signal, a restart of the machine) counts for the run that resumes it.
run_step() { # name, log, command...
    local name=$1 log=$2 rc ticker
    shift 2
    echo "build-qt-mingw: $name ($(elapsed) so far; log in $log)"
    (while sleep 30; do seconds >"$work/seconds.new" && mv "$work/seconds.new" "$work/seconds"; done) &
    ticker=$!
    nice -n 10 "$@" >"$log" 2>&1
    rc=$?
    kill "$ticker" 2>/dev/null
    wait "$ticker" 2>/dev/null
    seconds >"$work/seconds"
    if [ $rc -ne 0 ]; then
        tail -n 40 "$log" >&2
        echo "build-qt-mingw: $name failed after $(elapsed); see $log" >&2
        exit 1
    fi
}

# Debian's sources, in the cache the Wine cross-build keeps its pugixml and PCRE2 in.
sources=${VORNIX_TARGET_SOURCES:-${XDG_CACHE_HOME:-$HOME/.cache}/vornix/target-sources}
"$root/scripts/fetch-target-sources.sh" "$sources" \
    qt6-base:qt6-base-dev qscintilla2:libqscintilla2-qt6-dev || exit 1
qt_source=$sources/qt6-base
qsci_source=$sources/qscintilla2
qt_fetched=$(cat "$qt_source/.fetched")
qsci_fetched=$(cat "$qsci_source/.fetched")
if [ "$(grep -o 'QT_REPO_MODULE_VERSION "[^"]*"' "$qt_source/.cmake.conf" | cut -d'"' -f2)" != "$qt_version" ]; then
    echo "build-qt-mingw: Qt's source ($qt_fetched) is not the host's Qt $qt_version, whose tools the build needs" >&2
    exit 1
fi

jobs=${VORNIX_QT_JOBS:-2}
host_cmake_dir=$(qmake6 -query QT_INSTALL_LIBS)/cmake
if [ ! -f "$work/qtbase/build.ninja" ]; then
    rm -rf "$work/qtbase"
    run_step "configuring Qt $qt_fetched" "$work/qtbase-configure.log" \
        cmake -S "$qt_source" -B "$work/qtbase" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DQT_HOST_PATH="$(qmake6 -query QT_HOST_PREFIX)" \
        -DQT_HOST_PATH_CMAKE_DIR="$host_cmake_dir" \
        "${qt_options[@]}"
fi
run_step "building Qt" "$work/qtbase-build.log" cmake --build "$work/qtbase" -j "$jobs"
run_step "installing Qt" "$work/qtbase-install.log" cmake --install "$work/qtbase" --strip
[ -f "$work/qt-seconds" ] || seconds >"$work/qt-seconds"
qt_seconds=$(cat "$work/qt-seconds")

# The editing component with the prefix's qmake, installed into the prefix as well.
rm -rf "$work/qscintilla"
cp -a "$qsci_source" "$work/qscintilla" || exit 1
qsci_dir=$work/qscintilla/src
run_step "configuring the editing component $qsci_fetched" "$work/qscintilla-configure.log" \
    bash -c 'cd "$1" && shift && "$@"' _ "$qsci_dir" "$prefix/bin/qmake" "${qsci_options[@]}" qscintilla.pro
run_step "building the editing component" "$work/qscintilla-build.log" make -C "$qsci_dir" -j "$jobs"
run_step "installing the editing component" "$work/qscintilla-install.log" make -C "$qsci_dir" install

total_seconds=$(seconds)
{
    echo "source-qt6-base=$qt_fetched"
    echo "source-qscintilla2=$qsci_fetched"
    echo "took-qt=$(minutes "$qt_seconds")"
    echo "took-qscintilla=$(minutes $((total_seconds - qt_seconds)))"
    echo "took-all=$(minutes "$total_seconds") on $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
    stamp_key
} >"$stamp.new" && mv "$stamp.new" "$stamp" || exit 1
rm -rf "$work"
echo "build-qt-mingw: Qt took $(minutes "$qt_seconds"), the editing component $(minutes $((total_seconds - qt_seconds))); everything took $(minutes "$total_seconds") on $(nproc) cores; $(du -sh "$prefix" | cut -f1) in $prefix"
