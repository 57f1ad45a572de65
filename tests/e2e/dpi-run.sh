#!/usr/bin/env bash
# Runs the DPI test program (its path is the first argument) at 96, 144 and
# 192 DPI. Wine reads the DPI (HKCU "Control Panel\Desktop" LogPixels) when
# its server starts, so the runs use a prefix of their own, with its own
# server, beside the build's test prefix: the tests running in parallel there
# never see another DPI. The 96 run records the element rectangles that the
# other two are compared with.
set -uo pipefail
program="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/../../scripts/lib/env.sh"
export TAVRIN_WINEPREFIX="$BUILD_DIR/wine/prefix-dpi"
. "$here/../../scripts/lib/wine.sh"
. "$here/../../scripts/lib/dpi.sh"

records="$(mktemp -d "$BUILD_DIR/wine/dpi-records.XXXXXX")"
finish() {
    wine_down
    rm -rf "$records"
}
trap finish EXIT
wine_up

status=0
for dpi in 96 144 192; do
    printf '[dpi-run] %s at %s DPI\n' "$(basename "$program")" "$dpi"
    wine_set_dpi "$dpi" || { echo "[dpi-run] could not set $dpi DPI"; status=1; break; }
    if ! TAVRIN_EXPECTED_DPI="$dpi" TAVRIN_DPI_RECORDS="$(winepath -w "$records" 2>/dev/null)" \
        "$here/../../scripts/lib/wine-run" "$program"; then
        status=1
        # The other DPIs compare with the 96 record: without it they cannot run.
        [ "$dpi" = 96 ] && break
    fi
done
exit "$status"
