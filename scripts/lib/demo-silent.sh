# The deployment half of scripts/demo, sourced after the wizards (it uses the
# demo's helpers: say, heading, to_unix, to_windows, show_key, the stand-in
# session and $uninstall_key): Install.exe /S into a folder with a Chinese
# name, with a copy of its log, then the uninstall entry's
# QuietUninstallString, which runs UnInstall.exe /S. Each run's exit code is
# printed; neither shows a window, and the product is not started.

silent_demo() {
    local install_path='C:\TavrinIP 静默安装'
    local product_folder="$install_path\\Ventaro"
    local product_unix log_unix code quiet launches_before launches_after
    local launch_log="$shots/product-launch.log"
    log_unix="$shots/silent-install.log"
    rm -f "$log_unix"
    launches_before=0
    [ -f "$launch_log" ] && launches_before="$(wc -l < "$launch_log")"

    heading "Silent install: Install.exe /S /LOG=... /D=$install_path"
    say "silent install into $install_path"
    set +e
    (cd "$package" && wine ./Install.exe /S "/LOG=$(to_windows "$log_unix")" "/D=$install_path" \
        >>"$log" 2>&1 </dev/null)
    code=$?
    set -e
    echo "exit code: $code"
    product_unix="$(to_unix "$product_folder")"
    if [ -f "$product_unix/TavrinIP.exe" ]; then
        echo "installed: $(find "$product_unix" -type f | wc -l) files in $product_folder"
    else
        echo "not installed: $product_folder holds no TavrinIP.exe"
    fi
    quiet="$(wine reg query "$uninstall_key" /v QuietUninstallString 2>/dev/null | tr -d '\r' \
        | sed -n 's/^ *QuietUninstallString *REG_SZ *//p' || true)"
    # wine reg prints through the console's code page: Chinese shows as "?".
    echo "QuietUninstallString: ${quiet:-(none)}  (as wine reg prints it)"
    launches_after=0
    [ -f "$launch_log" ] && launches_after="$(wc -l < "$launch_log")"
    if [ "$launches_after" -eq "$launches_before" ]; then
        echo "the product was not started"
    else
        echo "the product was started: $((launches_after - launches_before)) time(s)"
    fi
    echo "log copy ($log_unix), its last lines:"
    if [ -f "$log_unix" ]; then tail -n 3 "$log_unix" | tr -d '\r' | sed 's/^/  /'; else echo "  (none)"; fi
    local install_code=$code

    [ -n "$quiet" ] || { echo "SILENT DEMO: no QuietUninstallString, no silent removal"; return 0; }
    local reports_before reports_after
    reports_before="$("${standin[@]}" records --state-dir "$standin_dir" --session "$session_id" | grep -ci 'type=3' || true)"
    heading "Silent removal: $quiet"
    say "silent removal through the QuietUninstallString"
    set +e
    (cd "$product_unix" && wine ./UnInstall.exe /S >>"$log" 2>&1 </dev/null)
    code=$?
    set -e
    echo "exit code: $code"
    say "waiting for the clean-up batch"
    for _ in $(seq 1 600); do [ -d "$product_unix" ] || break; sleep 0.1; done
    if [ -d "$product_unix" ]; then echo "product folder: still there"; else echo "product folder: removed"; fi
    wine reg query "$uninstall_key" >/dev/null 2>&1 && echo "uninstall entry: still there" || echo "uninstall entry: removed"
    reports_after="$("${standin[@]}" records --state-dir "$standin_dir" --session "$session_id" | grep -ci 'type=3' || true)"
    echo "uninstall reports (type=3) of this removal: $((reports_after - reports_before))"

    echo
    if [ "$install_code" -eq 0 ] && [ "$code" -eq 0 ] && [ ! -d "$product_unix" ]; then
        echo "SILENT DEMO DONE: Install.exe /S exit code $install_code, UnInstall.exe /S exit code $code, folder removed"
    else
        echo "SILENT DEMO DONE WITH PROBLEMS: Install.exe /S exit code $install_code, UnInstall.exe /S exit code $code"
    fi
}

silent_demo
