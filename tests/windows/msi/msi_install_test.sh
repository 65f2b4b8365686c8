#!/usr/bin/env bash
# Installs an installer package with Wine's msiexec in a new Wine prefix, as an administrator would
# (/qn, the addresses as properties), and checks what lands: the files, the Start menu shortcut and
# its icon, the policy values, one product. Then upgrades it to the newer package, which keeps the
# address it is not given and writes the one it is; refuses the older package over the newer; and
# uninstalls, which takes everything it put there and leaves the user's data.
# The installed executable is started once with the stand-in engine in place of the loader, under
# Wine's null display driver, and must open its start page and end cleanly.
# Usage: msi_install_test.sh perUser|perMachine PACKAGE NEWER_PACKAGE VARIANT APP_FOLDER PREFIX
#                            WINE_RUN STANDIN_LOADER
#   (APP_FOLDER: the built VARIANT.exe, WebView2Loader.dll and its licence, and VARIANT.ico;
#    PREFIX: the Wine prefix, made anew; WINE_RUN: cmake/wine-run.sh)
set -euo pipefail
scope=$1
package=$2
newer_package=$3
variant=$4
app_dir=$5
prefix=$6
wine_run=$7
standin_loader=$8
product=${variant^}
manufacturer=Dravik
executable=$variant.exe
files=("$executable" WebView2Loader.dll WebView2Loader.LICENSE.txt)
lan_address=https://school.invalid
internet_address=https://school.example/portal

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
finish() {
    if [ $failures -gt 0 ]; then
        echo "$failures checks failed"
        exit 1
    fi
    echo "all checks passed"
    exit 0
}
step() { echo "== $*"; }

# Each Wine program gets five minutes: only a hung one takes that long.
win() { timeout 300 "$wine_run" "$prefix" "$@"; }
run_msiexec() {  # prints the exit status
    local status=0
    win msiexec.exe "$@" >&2 || status=$?
    echo "$status"
}
# Paths on drive C (the prefix's drive_c) and Z (the root), as winepath would give them.
unix_path() {
    local path=${1//\\//}
    case $path in
        [Cc]:/*) echo "$prefix/drive_c/${path:3}" ;;
        [Zz]:/*) echo "/${path:3}" ;;
        *) echo "unix_path: $1 is on no known drive" >&2; return 1 ;;
    esac
}
windows_path() { local path=${1//\//\\}; echo "Z:$path"; }
version_of() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductVersion" { print $2 }'; }

# A prefix of its own, made anew: nothing from an earlier run may count.
export WINEPREFIX=$prefix
wineserver -k 2>/dev/null || true
rm -rf "$prefix" "$prefix.lock"
registry=$(mktemp)
trap 'rm -f "$registry"; wineserver -k 2>/dev/null || true' EXIT
win cmd.exe /c exit

version=$(version_of "$package")
newer_version=$(version_of "$newer_package")
package_w=$(windows_path "$package")
newer_package_w=$(windows_path "$newer_package")
{
    read -r local_app_data
    read -r app_data
    read -r program_files
    read -r program_data
} < <(win cmd.exe /c 'echo %LOCALAPPDATA%&echo %APPDATA%&echo %ProgramW6432%&echo %ProgramData%')
case $scope in
    perUser)
        root=HKEY_CURRENT_USER
        parent_w="$local_app_data\\Programs"
        start_menus=("$app_data\\Microsoft\\Windows\\Start Menu\\Programs")
        ;;
    perMachine)
        root=HKEY_LOCAL_MACHINE
        parent_w="$program_files\\$manufacturer"
        # Windows takes the common Start menu for a per-machine package; Wine 8 the user's.
        start_menus=("$program_data\\Microsoft\\Windows\\Start Menu\\Programs"
                     "$app_data\\Microsoft\\Windows\\Start Menu\\Programs")
        ;;
    *) echo "usage: $0 perUser|perMachine ..." >&2; exit 2 ;;
esac
install_w="$parent_w\\$product"
install_dir=$(unix_path "$install_w")
parent_dir=$(unix_path "$parent_w")
shortcuts=()
for folder in "${start_menus[@]}"; do
    shortcuts+=("$(unix_path "$folder\\$product.lnk")")
done
policy_key="$root\\Software\\Policies\\$manufacturer\\$product"
product_key="$root\\Software\\$manufacturer\\$product"
identifier=com.dravik.$variant.desk
user_data=("$(unix_path "$local_app_data\\$identifier")/settings.json"
           "$(unix_path "$app_data\\$identifier")/state.json")

[ ! -e "$parent_dir" ] || fail "$parent_w exists before the installation"

# Each check reads the registry once (a Wine program takes seconds to start): the policy key, the
# product's own key, and the products that Windows lists under Uninstall (Wine keeps per-user
# products there in HKLM as well). Lines "KEY<TAB>NAME<TAB>TYPE<TAB>VALUE", and "KEY" for a key.
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall'
read_registry() {
    local queries=""
    for key in "$policy_key" "$product_key" "HKEY_LOCAL_MACHINE\\$uninstall_key" \
        "HKEY_CURRENT_USER\\$uninstall_key"; do
        queries+="${queries:+ & }reg query $key /s"
    done
    win cmd.exe /c "$queries" 2>/dev/null |
        awk '/^HKEY_/ { key = $0; print key; next }
             /^    [^ ]/ { sub(/^    /, ""); split($0, f, /    /); print key "\t" f[1] "\t" f[2] "\t" f[3] }' \
            >"$registry" || true
}
registry_value() {  # KEY NAME: "TYPE VALUE", nothing when there is none
    awk -F'\t' -v key="$1" -v name="$2" '$1 == key && $2 == name { print $3 " " $4 }' "$registry"
}
expect_products() {
    local versions
    versions=$(awk -F'\t' -v product="$product" '
        $2 == "DisplayName" && $4 == product { named[$1] = 1 }
        $2 == "DisplayVersion" { version[$1] = $4 }
        END { for (key in named) print version[key] }' "$registry" | sort | paste -sd' ')
    [ "$versions" = "$*" ] || fail "installed versions of $product: '$versions', not '$*'"
}
expect_files() {
    for file in "${files[@]}"; do
        cmp -s "$install_dir/$file" "$app_dir/$file" || fail "$install_w\\$file is not the build's"
    done
}
expect_addresses() {  # expect_addresses LAN INTERNET ("" for none)
    local name expected actual
    for pair in "LanAddress=$1" "InternetAddress=$2"; do
        name=${pair%%=*}
        expected=${pair#*=}
        [ -z "$expected" ] || expected="REG_SZ $expected"
        actual=$(registry_value "$policy_key" "$name")
        [ "$actual" = "$expected" ] || fail "$policy_key\\$name is '$actual', not '$expected'"
    done
}

step "install $(basename "$package") with LAN_ADDRESS only"
status=$(run_msiexec /i "$package_w" /qn "LAN_ADDRESS=$lan_address")
if [ "$status" != 0 ]; then
    fail "msiexec /i exited with $status"
    finish
fi
read_registry
expect_files
expect_products "$version"
expect_addresses "$lan_address" ""
shortcut=""
for candidate in "${shortcuts[@]}"; do
    [ -f "$candidate" ] && shortcut=$candidate && break
done
if [ -z "$shortcut" ]; then
    fail "no shortcut $product.lnk in ${start_menus[*]}"
else
    [ "$shortcut" = "${shortcuts[0]}" ] ||
        echo "note: the shortcut is in the user's Start menu, where Wine 8 puts it for every package"
    grep -qaF "$install_w\\$executable" "$shortcut" ||
        fail "the shortcut does not start $install_w\\$executable"
    # The icon that Windows Installer keeps for the product, which the shortcut shows.
    icon_w=$(strings -el "$shortcut" | sed -n 's/^.\?\([A-Z]:\\.*\.ico\)$/\1/p' | head -n 1)
    if [ -z "$icon_w" ]; then
        fail "the shortcut has no icon"
    else
        cmp -s "$(unix_path "$icon_w")" "$app_dir/$variant.ico" ||
            fail "the shortcut's icon $icon_w is not $variant.ico"
    fi
fi
step "the installed $executable starts, with the stand-in engine as its loader"
installed=$(unix_path "$install_w")
work=$(mktemp -d)
cp "$installed/WebView2Loader.dll" "$work/real-loader.dll"
cp "$standin_loader" "$installed/WebView2Loader.dll"
echo close >"$work/scenario.txt"
# Windows without an X server: the null driver, from a Wine server started afresh.
win reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
WINEPREFIX=$prefix wineserver --kill 2>/dev/null || true
WINEPREFIX=$prefix wineserver --wait 2>/dev/null || true
status=0
CORVENA_STANDIN_LOG=$(windows_path "$work/engine.log") \
    CORVENA_STANDIN_SCRIPT=$(windows_path "$work/scenario.txt") \
    win "$install_w\\$executable" >"$work/output.txt" 2>&1 || status=$?
[ "$status" = 0 ] || fail "the installed $executable exited with $status: $(cat "$work/output.txt")"
grep -qF '"call":"Navigate","uri":"http://app.localhost/"' "$work/engine.log" 2>/dev/null ||
    fail "the installed $executable did not open its start page"
grep -qF '"event":"unload","live":0,' "$work/engine.log" 2>/dev/null ||
    fail "the installed $executable left engine objects behind"
cp "$work/real-loader.dll" "$installed/WebView2Loader.dll"
rm -rf "$work"

step "the user's data, made as the app would"
for file in "${user_data[@]}"; do
    mkdir -p "$(dirname "$file")"
    echo '{"kept": true}' >"$file"
done

step "upgrade to $(basename "$newer_package") with INTERNET_ADDRESS only"
status=$(run_msiexec /i "$newer_package_w" /qn "INTERNET_ADDRESS=$internet_address")
[ "$status" = 0 ] || fail "msiexec /i exited with $status"
read_registry
expect_products "$newer_version"
expect_files
expect_addresses "$lan_address" "$internet_address"

step "the older package over the newer one is refused"
# Wine logs no launch condition's message: msi_tables_test.sh checks that it is there.
status=$(run_msiexec /i "$package_w" /qn)
[ "$status" != 0 ] || fail "msiexec /i of the older package succeeded"
read_registry
expect_products "$newer_version"
expect_files

step "uninstall"
status=$(run_msiexec /x "$newer_package_w" /qn)
[ "$status" = 0 ] || fail "msiexec /x exited with $status"
read_registry
expect_products ""
[ ! -e "$install_dir" ] || fail "$install_w is still there: $(ls -A "$install_dir" | paste -sd' ')"
[ ! -e "$parent_dir" ] || fail "$parent_w, made by the installation, is still there"
for candidate in "${shortcuts[@]}"; do
    [ ! -e "$candidate" ] || fail "the shortcut $candidate is still there"
done
expect_addresses "" ""
for key in "$policy_key" "$product_key"; do
    ! grep -qxF "$key" "$registry" || fail "$key is still there"
done
for file in "${user_data[@]}"; do
    [ "$(cat "$file" 2>/dev/null)" = '{"kept": true}' ] || fail "the user's $file is gone"
done
finish
