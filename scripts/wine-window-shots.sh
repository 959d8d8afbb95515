#!/usr/bin/env bash
# Starts the real Windows program (VornixControlPanel.exe of the wine-gui build, with the DLLs
# and the platform plugin deployed beside it) under Wine, on a private X server, against Wine's
# own registry and service manager, and saves screenshots of its window in OUT: wine-sections.png,
# wine-web-server.png, wine-process-list.png, wine-configuration.png and wine-editor.png.
#
# The Windows installation is prepared as `corvane-sim init` prepares the sandbox, by the Windows
# corvane-sim of the same build: the product keys in the 32-bit and the 64-bit registry views,
# the install folder C:\Vekta\Site\Corvane with its parameter file, scripts and tools, and the
# "Corvane" service registered with Wine's service manager (its process is `corvane-sim service`,
# which runs the system's kernel processes from the install folder). The service is started
# before the window opens, so the sections and the process list show a running system.
#
# The system's log service is the native build's simulated one (NATIVE_SIM, else
# build/tools/corvane-sim/corvane-sim): the window reads it on 127.0.0.1:21850, which under Wine
# is the build machine's own loopback. It is not built for Windows (it encodes with libprotobuf,
# which has no Windows build here). Without it, or with the port taken by another program, the
# window says it has no connection to the log service, and the script says so.
#
# The pointer clicks where a person would: at the section buttons and links, at positions the
# window's fixed layout gives (the window's place and size are set in its settings file first).
# Each screenshot must differ from the one before, or the click missed and the script fails.
#
# Usage: wine-window-shots.sh [BUILD] [OUT]   (build-wine-gui, out)
#        NATIVE_SIM=PATH  the native corvane-sim for the log service
# Needs xvfb-run, xdotool, xwininfo and ImageMagick's import (scripts/install-deps.sh).
set -u
cd "$(dirname "$0")/.." || exit 1
BUILD=${1:-build-wine-gui}
OUT=${2:-out}
bin=$PWD/$BUILD/bin
if [ ! -f "$bin/VornixControlPanel.exe" ] || [ ! -f "$bin/corvane-sim.exe" ]; then
    echo "wine-window-shots: no $bin/VornixControlPanel.exe; build the wine-gui preset first" >&2
    exit 1
fi
mkdir -p "$OUT" || exit 1
OUT=$(cd "$OUT" && pwd)

# An X server of its own (scripts/wine-gui-tests.sh runs this on the stage's private one, with
# VORNIX_SHOTS_STAGE=run).
if [ "${VORNIX_SHOTS_STAGE:-}" != run ]; then
    VORNIX_SHOTS_STAGE=run exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

WINEPREFIX=$(mktemp -d /tmp/vornix-wine-shots-XXXXXX) || exit 1
export WINEPREFIX WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d /tmp/vornix-shots-XXXXXX) || exit 1
program_pid=""
log_pid=""
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" >/dev/null 2>&1
    [ -n "$log_pid" ] && kill "$log_pid" >/dev/null 2>&1 && wait "$log_pid" 2>/dev/null
    wineserver -k >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1
    rm -rf "$WINEPREFIX" "$work"
}
trap cleanup EXIT INT TERM

fail() {
    echo "wine-window-shots: $*" >&2
    exit 1
}

echo "wine-window-shots: creating the Wine prefix $WINEPREFIX"
wine wineboot --init >/dev/null 2>&1 </dev/null
wineserver -w >/dev/null 2>&1
# The server, with the service manager and the service it runs, stays up between the Wine
# programs of this script (it would otherwise end with the last of them, and the service with it).
wineserver -p >/dev/null 2>&1

site='C:\Vekta\Site'
wine "$bin/corvane-sim.exe" init "$site" --both-views >"$work/init.log" 2>&1 </dev/null ||
    fail "preparing the installation failed: $(cat "$work/init.log")"
user_dir=$(ls -d "$WINEPREFIX/drive_c/users/"*/AppData/Roaming 2>/dev/null | grep -v /Public/ | head -n 1)
[ -n "$user_dir" ] || fail "no roaming AppData folder in the prefix"
mkdir -p "$user_dir/Vekta"
printf '<VornixControlPanel Left="0" Top="0" Width="921" Height="825" Extended="true" ProductSetup="true"/>' \
    >"$user_dir/Vekta/VornixControlPanel_Settings.xml"
wine sc start Corvane >/dev/null 2>&1 </dev/null || fail "the service did not start"

# The log service, following the service: the status file says it runs (4, as the service
# manager's SERVICE_RUNNING), which `sc start` has just made true.
native_sim=${NATIVE_SIM:-$PWD/build/tools/corvane-sim/corvane-sim}
log_port=21850
if [ ! -x "$native_sim" ]; then
    echo "wine-window-shots: no native corvane-sim ($native_sim): the window shows no log service"
elif (exec 3<>"/dev/tcp/127.0.0.1/$log_port") 2>/dev/null; then
    echo "wine-window-shots: port $log_port is taken by another program: the window shows no log service"
else
    mkdir -p "$work/feed/services/Corvane"
    echo 4 >"$work/feed/services/Corvane/status"
    env -u VORNIX_SANDBOX "$native_sim" logservice --port "$log_port" --sandbox "$work/feed" \
        >"$work/logservice.log" 2>&1 </dev/null &
    log_pid=$!
    for _ in $(seq 1 50); do
        (exec 3<>"/dev/tcp/127.0.0.1/$log_port") 2>/dev/null && break
        kill -0 "$log_pid" 2>/dev/null || fail "the log service ended at once: $(cat "$work/logservice.log")"
        sleep 0.1
    done
    echo "wine-window-shots: the log service listens on 127.0.0.1:$log_port"
fi

echo "wine-window-shots: starting VornixControlPanel.exe"
started=$(date +%s)
wine "$bin/VornixControlPanel.exe" >"$work/program.log" 2>&1 </dev/null &
program_pid=$!
window=""
for _ in $(seq 1 120); do
    window=$(xdotool search --onlyvisible --name '^Vornix Control Panel$' 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended at once: $(cat "$work/program.log")"
    sleep 0.5
done
[ -n "$window" ] || fail "no window after a minute"
echo "wine-window-shots: the window is up after $(($(date +%s) - started)) s"

# The window's client area on the screen: x, y, width, height.
geometry() {
    xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                                  /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}
last=""
shot() { # name
    sleep 1.5 # let the window settle (the process list refreshes every second)
    read -r x y w h < <(geometry)
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$OUT/wine-$1.png" ||
        fail "no screenshot $1"
    # What a click changes lies right of the left column and below the System section's
    # values; the rest follows the live system (the applications' states, the counts) anyway.
    convert "$OUT/wine-$1.png" -crop "$((w - 240))x$((h - 240))+240+240" +repage \
        "$work/region-$1.png" || fail "no region of $1"
    if [ -n "$last" ] && [ "$(compare -metric AE "$last" "$work/region-$1.png" null: 2>&1)" = 0 ]; then
        fail "wine-$1.png shows what the one before it showed: the click missed"
    fi
    last=$work/region-$1.png
    echo "wine-window-shots: $OUT/wine-$1.png (${w}x${h})"
}
click() { # x y, in the window's client area
    read -r x y _ _ < <(geometry)
    xdotool mousemove $((x + $1)) $((y + $2)) click 1
}

# Where the window's fixed layout puts what is clicked (the 921 by 825 window of the settings,
# its client area 802 high under the caption Wine keeps for it).
shot sections
click 401 263 # the Web Server Configuration section's header
shot web-server
click 296 184 # the System section's "Process List" link
shot process-list
click 290 18 # Back
sleep 1
click 346 444 # the Configuration section's header
shot configuration
click 330 560 # its "Edit system configuration (KERNEL_SETUP.LUM)" link
shot editor

# Closed as a person closes it (the focus is in the window since the last click); the program
# ends on its own with status 0.
xdotool key alt+F4
for _ in $(seq 1 40); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.5
done
kill -0 "$program_pid" 2>/dev/null && fail "the program did not end after its window was closed"
wait "$program_pid"
rc=$?
program_pid=""
[ "$rc" -eq 0 ] || fail "the program ended with status $rc: $(cat "$work/program.log")"
echo "wine-window-shots: the program ended with status 0"
