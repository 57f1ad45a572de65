#!/bin/sh
# A small, size-limited drive for the tests of a full target drive: a 4 MB
# tmpfs mounted below the build tree and mapped into the Wine prefix as drive
# R:. Mounting needs root; where it is refused the state file says why and
# the tests that need the drive report themselves skipped with that reason.
#   full-drive.sh up|down STATE_DIR DEFAULT_PREFIX
set -u
action="$1"
state_dir="$2"
prefix="${WINEPREFIX:-$3}"
mount_point="$state_dir/mnt"
status="$state_dir/status"
link="$prefix/dosdevices/r:"

case "$action" in
up)
    mkdir -p "$mount_point"
    rm -f "$status"
    if ! mountpoint -q "$mount_point"; then
        if ! error=$(mount -t tmpfs -o size=4m,mode=0777 tavrin-full-drive "$mount_point" 2>&1); then
            echo "unavailable: mount -t tmpfs failed: $error" > "$status"
            exit 0
        fi
    fi
    if [ -e "$link" ] && [ "$(readlink "$link")" != "$mount_point" ]; then
        echo "unavailable: drive R: of the prefix is already in use" > "$status"
        exit 0
    fi
    mkdir -p "$prefix/dosdevices"
    ln -sfn "$mount_point" "$link"
    echo "ready R:" > "$status"
    ;;
down)
    if [ "$(readlink "$link" 2>/dev/null)" = "$mount_point" ]; then rm -f "$link"; fi
    if mountpoint -q "$mount_point"; then umount "$mount_point"; fi
    rm -f "$status"
    ;;
*)
    echo "usage: full-drive.sh up|down STATE_DIR DEFAULT_PREFIX" >&2
    exit 2
    ;;
esac
