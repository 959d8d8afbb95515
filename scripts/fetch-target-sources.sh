#!/usr/bin/env bash
# Fetches and unpacks Debian's source packages into DEST/<source package>, for the Windows
# cross-builds to compile with their own compiler (the build machine's packages hold Linux
# libraries only). Without package arguments: pugixml and PCRE2, which the cross-build's CMake
# asks for at configure time; scripts/build-qt-mingw.sh asks for Qt's base module and the
# editing component.
#
# Usage: fetch-target-sources.sh DEST [SOURCE:DEV-PACKAGE ...]
#
# `apt-get source` runs through a private source list, list folder and cache in a temporary
# folder, so the machine's own package sources and lists stay as they are. The version asked
# for first is the one of the installed -dev package, so the target and the build machine use
# the same library; when the archive no longer offers it, another version it offers is taken.
# A folder already unpacked is kept. Several builds may run this at once: each unpacks into a
# folder of its own and renames it into place.
set -u

if [ $# -lt 1 ]; then
    echo "usage: $0 DEST [SOURCE:DEV-PACKAGE ...]" >&2
    exit 2
fi
dest=$1
shift
# source package, -dev package of the build machine
packages=("pugixml:libpugixml-dev" "pcre2:libpcre2-dev")
[ $# -gt 0 ] && packages=("$@")

missing=()
for entry in "${packages[@]}"; do
    [ -f "$dest/${entry%%:*}/.fetched" ] || missing+=("$entry")
done
[ ${#missing[@]} -eq 0 ] && exit 0

for tool in apt-get apt-cache dpkg-source; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "fetch-target-sources: '$tool' not found (scripts/install-deps.sh installs dpkg-dev)" >&2
        exit 1
    fi
done

mkdir -p "$dest" || exit 1
work=$(mktemp -d "$dest/.fetch-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/parts" "$work/cache/archives/partial" "$work/src"

codename=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
if [ -z "$codename" ]; then
    echo "fetch-target-sources: no Debian release name in /etc/os-release" >&2
    exit 1
fi
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
cat >"$work/sources.list" <<EOF
deb-src [signed-by=$keyring] http://deb.debian.org/debian $codename main
deb-src [signed-by=$keyring] http://deb.debian.org/debian $codename-updates main
deb-src [signed-by=$keyring] http://deb.debian.org/debian-security $codename-security main
EOF
apt_options=(
    -o "Dir::Etc::SourceList=$work/sources.list"
    -o "Dir::Etc::SourceParts=$work/parts"
    -o "Dir::State::Lists=$work/lists"
    -o "Dir::Cache=$work/cache"
    -o "Debug::NoLocking=1"
    # The private folders belong to whoever runs this; apt's download user could not write them.
    -o "APT::Sandbox::User=$(id -un)"
)
echo "fetch-target-sources: reading the source index of $codename"
if ! apt-get "${apt_options[@]}" -qq update; then
    echo "fetch-target-sources: apt-get update failed" >&2
    exit 1
fi

for entry in "${missing[@]}"; do
    source=${entry%%:*}
    dev=${entry#*:}
    wanted=$(dpkg-query -W -f='${source:Version}' "$dev" 2>/dev/null)
    mapfile -t offered < <(apt-cache "${apt_options[@]}" showsrc --only-source "$source" 2>/dev/null |
                           sed -n 's/^Version: //p')
    versions=()
    [ -n "$wanted" ] && versions+=("$wanted")
    for v in "${offered[@]}"; do
        [ "$v" != "$wanted" ] && versions+=("$v")
    done
    fetched=""
    for version in "${versions[@]}"; do
        rm -rf "$work/src" && mkdir -p "$work/src"
        if (cd "$work/src" && apt-get "${apt_options[@]}" -qq source "$source=$version" >"$work/log" 2>&1); then
            fetched=$version
            break
        fi
        echo "fetch-target-sources: $source $version could not be fetched"
    done
    if [ -z "$fetched" ]; then
        echo "fetch-target-sources: no version of $source could be fetched" >&2
        cat "$work/log" >&2
        exit 1
    fi
    unpacked=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name "$source-*" | head -n 1)
    if [ -z "$unpacked" ]; then
        echo "fetch-target-sources: $source $fetched did not unpack" >&2
        exit 1
    fi
    echo "$fetched" >"$unpacked/.fetched"
    # Another build may have put it in place meanwhile; theirs is as good.
    if mv -T "$unpacked" "$dest/$source" 2>/dev/null; then
        echo "fetch-target-sources: $source $fetched in $dest/$source"
    fi
done
exit 0
