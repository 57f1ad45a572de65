# Sets the DPI of the current Wine prefix. Sourced after wine.sh. Wine reads
# HKCU "Control Panel\Desktop" LogPixels when its server starts: the value is
# written, the server is stopped (which saves the registry) and started again.
# Every Wine program of the prefix ends with it: use a prefix of its own.
wine_set_dpi() {
    local dpi="$1"
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f </dev/null >/dev/null 2>&1 || return 1
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
    wineserver -p </dev/null >/dev/null 2>&1 || true
    wine wineboot </dev/null >/dev/null 2>&1 || true
}
