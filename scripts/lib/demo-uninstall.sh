# The uninstaller's half of scripts/demo, sourced at its end (it uses the
# demo's helpers: driver, shoot, say, heading, to_unix, the stand-in session
# and $install_place). It runs the installed UnInstall.exe from the product
# folder: the day counter, the progress page, the reason page and the
# removal, with a screenshot of every page in $BUILD_DIR/demo/; then it waits
# for the clean-up batch to finish and prints what is left. Only the taskbar
# pin shortcut should remain of what the install made (README: the shell
# keeps its own record of pinned buttons), with "Software\tavrin" as it was
# (the setup only reads it): the product folder, the program group and
# "Software\KRVX" go once they are empty.
# The questionnaire button is never clicked: it would open a web page.

# A registry key with its values, or what stands in for them.
show_key() {
    local values
    echo "$1"
    if ! wine reg query "$1" >/dev/null 2>&1; then
        echo "  (no key)"
        return 0
    fi
    values="$(wine reg query "$1" 2>/dev/null | tr -d '\r' | sed -n 's/^ \+/  /p' || true)"
    echo "${values:-  (key kept, no values)}"
}

uninstall_demo() {
    local product_folder product_unix install_unix wine_temp group_unix uninstaller_pid
    if [ -z "${install_place:-}" ]; then
        heading "Uninstall"
        echo "nothing to remove: no install folder is recorded"
        return 0
    fi
    product_folder="$install_place\\Ventaro"
    product_unix="$(to_unix "$product_folder")"
    install_unix="$(to_unix "$install_place")"
    if [ ! -f "$product_unix/UnInstall.exe" ]; then
        heading "Uninstall"
        echo "nothing to remove: $product_folder holds no UnInstall.exe"
        return 0
    fi
    wine_temp="$(to_unix "$(wine cmd /c 'echo %TEMP%' </dev/null 2>/dev/null | tr -d '\r')")"
    group_unix="$(to_unix 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\TavrinIP')"
    # The stand-in product's Uninstall.bat appends a line per run here.
    local script_log="$wine_temp/TavrinIP-uninstall-bat.log" script_runs_before=0 script_runs
    [ -f "$script_log" ] && script_runs_before="$(wc -l < "$script_log")"

    # A running product, for the removal to stop.
    local product_pid
    (cd "$product_unix" && exec wine ./TavrinIP.exe >>"$log" 2>&1 </dev/null) &
    product_pid=$!
    sleep 2

    # The uninstaller runs from the product folder, as the uninstall entry starts it.
    (cd "$product_unix" && exec wine ./UnInstall.exe >>"$log" 2>&1 </dev/null) &
    uninstaller_pid=$!
    program_pid=$uninstaller_pid

    if [ "$interactive" -eq 1 ]; then
        say "UnInstall.exe runs on $DISPLAY: click through it; the summary follows when it closes"
        wait "$uninstaller_pid" 2>/dev/null || true
    else
        say "walking the uninstaller on the virtual display $DISPLAY"
        driver --timeout 30000 wait-window >/dev/null
        shoot uninstaller-1-days
        say "day counter: $(driver gettext ID_TextShowDay)"
        driver click ID_BtnGiveup >/dev/null
        driver wait-visible ID_EleUninstallPage2 >/dev/null
        sleep 0.6
        shoot uninstaller-2-progress
        driver --timeout 20000 wait-visible ID_EleUninstallPage3 >/dev/null
        driver check ID_CekChangeError 1 >/dev/null
        driver check ID_CekUnchangedIP 1 >/dev/null
        driver settext ID_EditOtherReason "too slow in the evening" >/dev/null
        driver settext ID_EditConectedWay "home broadband" >/dev/null
        shoot uninstaller-3-reasons
        say "confirming the removal"
        driver --timeout 60000 click ID_BtnSayGoodbye >/dev/null || true
        for _ in $(seq 1 600); do kill -0 "$uninstaller_pid" 2>/dev/null || break; sleep 0.1; done
        wait "$uninstaller_pid" 2>/dev/null || true
    fi
    program_pid=""
    # The removal stopped the product.
    for _ in $(seq 1 100); do kill -0 "$product_pid" 2>/dev/null || break; sleep 0.1; done
    wait "$product_pid" 2>/dev/null || true

    # The clean-up batch waits about four seconds, deletes what the running
    # uninstaller could not, then itself.
    say "waiting for the clean-up batch"
    for _ in $(seq 1 600); do
        if [ ! -e "$product_unix/UnInstall.exe" ] && ! compgen -G "$wine_temp/TavrinIP-cleanup-*.bat" >/dev/null; then
            break
        fi
        sleep 0.1
    done
    sleep 0.5

    heading "Left after the removal"
    echo "product folder: $product_folder"
    if [ -d "$product_unix" ]; then
        local product_entries
        product_entries="$(cd "$product_unix" && find . -mindepth 1 \( -type d -printf '  %P\\ (folder)\n' -o -printf '  %P\n' \) | sort)"
        echo "${product_entries:-  (empty folder)}"
    else
        echo "  (removed)"
    fi
    echo "program group: C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\TavrinIP"
    if [ -d "$group_unix" ]; then
        local entries
        entries="$(cd "$group_unix" && find . -mindepth 1 -printf '  %P\n' | sort)"
        echo "${entries:-  (empty folder)}"
    else
        echo "  (removed)"
    fi
    if [ -f "$BUILD_DIR/bin/lnkread.exe" ]; then
        echo "shortcuts:"
        wine "$BUILD_DIR/bin/lnkread.exe" </dev/null 2>>"$log" | tr -d '\r' | sed 's/^/  /' || true
    fi
    echo "$uninstall_key"
    wine reg query "$uninstall_key" >/dev/null 2>&1 && echo "  still there" || echo "  (removed)"
    show_key 'HKCU\Software\KRVX'
    show_key 'HKCU\Software\tavrin'
    local running
    # Ended Wine processes may linger as zombies until reaped: not running.
    running="$(ps -eo pid=,stat=,args= | awk '$2 !~ /^Z/ && /TavrinIP\.exe/ && !/awk/' || true)"
    echo "TavrinIP.exe processes: ${running:-none}"
    script_runs="$(tail -n +"$((script_runs_before + 1))" "$script_log" 2>/dev/null | tr -d '\r' || true)"
    echo "the product's Uninstall.bat: ${script_runs:-did not run}"

    # The uninstaller's own log, from the header line of its last run on.
    local uninstall_log="$wine_temp/TavrinIP-uninstall.log"
    heading "Uninstall log (%TEMP%\\TavrinIP-uninstall.log, this run)"
    if [ -f "$uninstall_log" ]; then
        tr -d '\r' < "$uninstall_log" \
            | awk '/ UnInstall\.exe [0-9.]+ on Windows /{buf=""} {buf=buf "  " $0 "\n"} END{printf "%s", buf}'
    else
        echo "  (no log)"
    fi

    heading "Uninstall report (client_log requests with type=3)"
    "${standin[@]}" records --state-dir "$standin_dir" --session "$session_id" | grep -i 'type=3' || echo "  none"

    echo
    local left=""
    [ -d "$product_unix" ] && left="$left product-folder"
    wine reg query "$uninstall_key" >/dev/null 2>&1 && left="$left uninstall-entry"
    wine reg query 'HKCU\Software\KRVX' /v InstallPlace >/dev/null 2>&1 && left="$left InstallPlace"
    [ -d "$group_unix" ] && left="$left program-group"
    wine reg query 'HKCU\Software\KRVX' >/dev/null 2>&1 && left="$left Software\\KRVX"
    if [ -z "$left" ]; then
        echo "UNINSTALL DEMO DONE: the product is removed; only the taskbar pin remains; screenshots in $shots"
    else
        echo "UNINSTALL DEMO DONE WITH LEFTOVERS:$left (see above); program output in $log"
    fi
}

uninstall_demo
