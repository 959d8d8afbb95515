#!/usr/bin/env bash
# The Windows window stage: VornixControlPanel.exe, deployed with its DLLs and platform plugin,
# and the window's tests (tests/shell, tests/editor), built with mingw-w64 against the Windows
# build of Qt and the editing component that scripts/build-qt-mingw.sh makes, then run under Wine
# on a private X server: first the program itself on a prepared installation, with screenshots
# (scripts/wine-window-shots.sh, out/wine-*.png), then the tests. Exits with the first failure's
# status.
#
# The prefix: VORNIX_QT_MINGW, else build-qt-mingw/. Without one whose stamp matches, says so in
# one line and exits 0: building it takes far longer than a test run may (see README).
set -u
cd "$(dirname "$0")/.." || exit 1

BUILD=build-wine-gui
prefix=${VORNIX_QT_MINGW:-$PWD/build-qt-mingw}

if [ "${VORNIX_WINE_GUI_STAGE:-}" != run ]; then
    if ! scripts/build-qt-mingw.sh --check "$prefix"; then
        echo "wine-gui: skipped the Windows window stage: no matching Windows build of Qt in $prefix (build it once with scripts/build-qt-mingw.sh, or name one in VORNIX_QT_MINGW)"
        exit 0
    fi
    for tool in x86_64-w64-mingw32-g++-posix wine wineserver cmake ctest xvfb-run xauth xdotool import; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "wine-gui: '$tool' not found (scripts/install-deps.sh installs it)" >&2
            exit 1
        fi
    done
    export VORNIX_QT_MINGW=$prefix
    configure() {
        cmake -S . -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-wine-gui.cmake \
            -DVORNIX_QT_MINGW="$prefix" -DVORNIX_WERROR=ON
    }
    # A folder configured with another toolchain file cannot be reconfigured: start it afresh.
    if ! configure; then
        echo "wine-gui: configuring $BUILD afresh"
        rm -rf "$BUILD"
        configure || exit 1
    fi
    cmake --build "$BUILD" -j2 || exit 1
    # One private X server for the program and the tests, a screen as an administrator's desk
    # has; Wine draws the windows' frames itself (there is no window manager).
    VORNIX_WINE_GUI_STAGE=run xvfb-run -a -s "-screen 0 1280x1024x24" "$0"
    exit $?
fi

status=0
echo "=== wine-gui: the program on a prepared installation"
VORNIX_SHOTS_STAGE=run scripts/wine-window-shots.sh "$BUILD" out || status=1

WINEPREFIX=$(mktemp -d /tmp/vornix-wine-gui-XXXXXX) || exit 1
export WINEPREFIX WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    wineserver -k >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1
    rm -rf "$WINEPREFIX"
}
trap cleanup EXIT INT TERM
echo "=== wine-gui: the window tests (Wine prefix $WINEPREFIX)"
wine wineboot --init >/dev/null 2>&1 </dev/null || true
wineserver -w >/dev/null 2>&1
ctest --test-dir "$BUILD" --output-on-failure --timeout 900 </dev/null || status=1
exit $status
