# Wine and display set-up shared by scripts/test, scripts/demo and friends.
# Sourced after env.sh. wine_up prepares a project-local 32-bit prefix (made
# once, then reused), a display and a running wineserver; wine_down ends what
# wine_up started.

export WINEPREFIX="${TAVRIN_WINEPREFIX:-$BUILD_DIR/wine/prefix}"
export WINEARCH=win32
export WINEDEBUG="${WINEDEBUG:--all}"
# winemenubuilder off: Wine starts it for every shortcut saved in the Start
# menu or on the desktop, and it opens the shortcut's target (to take its
# icon) at unpredictable moments, so a test that then replaces or locks that
# file meets a sharing violation.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
# SHFileOperation's recycle bin maps to the XDG trash: keep it in the build tree.
export XDG_DATA_HOME="$BUILD_DIR/wine/xdg-data"
# Loopback traffic must never go through a proxy the machine may have set.
export no_proxy="${no_proxy:-}" NO_PROXY="${NO_PROXY:-}"

_tavrin_started_xvfb=""

_wine_log() { printf '[wine] %s\n' "$*" >&2; }

# Replaces the prefix's links into the Linux home folder (Desktop, Documents,
# ...) with real folders, so that shortcuts created by tests stay in the prefix.
_wine_unlink_home_folders() {
    local user_dir
    for user_dir in "$WINEPREFIX"/drive_c/users/*/; do
        find "$user_dir" -maxdepth 1 -type l | while read -r link; do
            rm -f "$link"; mkdir -p "$link"
        done
    done
}

_wine_make_prefix() {
    if [ -f "$WINEPREFIX/.tavrin-ready" ]; then return; fi
    _wine_log "creating the 32-bit prefix $WINEPREFIX"
    rm -rf "$WINEPREFIX"; mkdir -p "$(dirname "$WINEPREFIX")"
    wineboot -i </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
    _wine_unlink_home_folders
    touch "$WINEPREFIX/.tavrin-ready"
}

_wine_start_display() {
    if [ -n "${DISPLAY:-}" ]; then return; fi
    local pidfile="$BUILD_DIR/wine/xvfb.pid" n
    if [ -f "$pidfile" ] && kill -0 "$(cut -d' ' -f1 "$pidfile")" 2>/dev/null; then
        export DISPLAY=":$(cut -d' ' -f2 "$pidfile")"
        return
    fi
    for n in $(seq 91 140); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
        local pid=$!
        for _ in $(seq 1 50); do
            [ -e "/tmp/.X11-unix/X$n" ] && break
            sleep 0.1
        done
        if kill -0 "$pid" 2>/dev/null; then
            echo "$pid $n" > "$pidfile"
            export DISPLAY=":$n"
            _tavrin_started_xvfb="$pid"
            return
        fi
    done
    _wine_log "could not start Xvfb"; return 1
}

wine_up() {
    mkdir -p "$BUILD_DIR/wine" "$XDG_DATA_HOME"
    _wine_start_display
    _wine_make_prefix
    # A persistent server with its streams redirected: without it every cold
    # wine start spawns its own server that holds ctest's output pipe open.
    # It exits with 2 when the prefix's server is already running: fine too.
    wineserver -p </dev/null >/dev/null 2>&1 || true
    wine wineboot </dev/null >/dev/null 2>&1 || true
}

wine_down() {
    wineserver -k </dev/null >/dev/null 2>&1 || true
    if [ -n "$_tavrin_started_xvfb" ]; then
        kill "$_tavrin_started_xvfb" 2>/dev/null || true
        rm -f "$BUILD_DIR/wine/xvfb.pid"
        _tavrin_started_xvfb=""
    fi
}
