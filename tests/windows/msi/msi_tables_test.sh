#!/usr/bin/env bash
# Reads an installer package's tables back with msiinfo and checks what Windows Installer would do
# with them: the product's identity and fixed upgrade code, where the files go and that they are the
# build's, the Start menu shortcut and its icon, the major upgrade and the refused downgrade, and
# the administrator's addresses written under the policy key only when given.
# Usage: msi_tables_test.sh perUser|perMachine PACKAGE VARIANT VERSION APP_FOLDER
#   (APP_FOLDER: the built VARIANT.exe, WebView2Loader.dll and its licence, and VARIANT.ico)
set -euo pipefail
scope=$1
package=$(realpath "$2")
variant=$3
version=$4
app_dir=$5
product=${variant^}
manufacturer=Dravik

# The codes must never change: a package of another code installs beside the old version.
case $variant/$scope in
    corvena/perUser) upgrade_code=AC92FB5E-AC3A-40FF-9120-4E16183DA6CB ;;
    corvena/perMachine) upgrade_code=6660494F-C47D-477F-9CAB-6B671DC647C6 ;;
    belmora/perUser) upgrade_code=E7E7D890-099F-4245-936C-5039ECBD33EE ;;
    belmora/perMachine) upgrade_code=7BB5E05C-A036-4522-8FC7-D03B3F9E4BDC ;;
    *) echo "unknown variant or scope: $variant/$scope" >&2; exit 2 ;;
esac
case $scope in
    perUser) root=1 install_path="LocalAppDataFolder\\Programs\\$product" ;;
    perMachine) root=2 install_path="ProgramFiles64Folder\\$manufacturer\\$product" ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/streams"
for table in Property Icon Directory Component File Shortcut Upgrade LaunchCondition Registry \
    InstallExecuteSequence; do
    # msiinfo writes the binary columns' streams into its working folder. Columns apart by the
    # unit separator rather than tabs, so that read keeps empty fields.
    (cd "$work/streams" && msiinfo export "$package" "$table") | tail -n +4 | tr -d '\r' |
        tr '\t' '\037' >"$work/$table"
done

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# column TABLE KEY N: column N of the row whose first column is KEY.
column() { awk -F'\037' -v key="$2" -v n="$3" '$1 == key { print $n }' "$work/$1"; }
expect() {  # expect WHAT ACTUAL EXPECTED
    [ "$2" = "$3" ] || fail "$1 is '$2', not '$3'"
}

# The product.
while IFS='|' read -r property expected; do
    expect "property $property" "$(column Property "$property" 2)" "$expected"
done <<EOF
ProductName|$product
Manufacturer|$manufacturer
ProductVersion|$version
UpgradeCode|{$upgrade_code}
ALLUSERS|$([ "$scope" = perMachine ] && echo 1)
EOF
secure=";$(column Property SecureCustomProperties 2);"
for property in LAN_ADDRESS INTERNET_ADDRESS; do
    # Only secure properties reach an elevated installation.
    [[ $secure == *";$property;"* ]] || fail "$property is not in SecureCustomProperties"
done
summary=$(msiinfo suminfo "$package")
grep -qx 'Template: x64;1033' <<<"$summary" || fail "the package is not for x64: $summary"
source_flags=$(sed -n 's/^Source: \([0-9]*\).*/\1/p' <<<"$summary")
# Word count bit 8: installs without elevation, as a per-user package must.
expect "the no-elevation flag" $(((source_flags & 8) != 0)) "$([ "$scope" = perUser ] && echo 1 || echo 0)"

icon=$(column Property ARPPRODUCTICON 2)
[ -n "$icon" ] && [ -n "$(column Icon "$icon" 1)" ] || fail "ARPPRODUCTICON '$icon' is no icon"
msiinfo extract "$package" "Icon.$icon" >"$work/icon" 2>/dev/null || true
cmp -s "$work/icon" "$app_dir/$variant.ico" || fail "the icon '$icon' is not $variant.ico"

# The installation folder, from the Directory table's parents up to TARGETDIR.
path=""
directory=INSTALLFOLDER
while [ -n "$directory" ] && [ "$directory" != TARGETDIR ]; do
    name=$(column Directory "$directory" 3)
    [ "$name" = . ] && name=$directory
    path="$name${path:+\\}$path"
    directory=$(column Directory "$directory" 2)
done
expect "the installation folder" "$path" "$install_path"

# The files: exactly the three, in the installation folder, and the build's own.
mkdir "$work/extracted"
msiextract -C "$work/extracted" "$package" >/dev/null
expect "the number of files" "$(wc -l <"$work/File")" 3
for file in "$variant.exe" WebView2Loader.dll WebView2Loader.LICENSE.txt; do
    component=$(awk -F'\037' -v name="$file" '$3 == name { print $2 }' "$work/File")
    if [ -z "$component" ]; then
        fail "no file $file"
        continue
    fi
    expect "the folder of $file" "$(column Component "$component" 3)" INSTALLFOLDER
    extracted=$(find "$work/extracted" -type f -name "$file")
    cmp -s "$extracted" "$app_dir/$file" || fail "the packaged $file is not the build's"
done

# The shortcut: named after the product, in the Start menu, starting the executable, with the icon.
executable_key=$(awk -F'\037' -v name="$variant.exe" '$3 == name { print $1 }' "$work/File")
expect "the number of shortcuts" "$(wc -l <"$work/Shortcut")" 1
IFS=$'\037' read -r _ shortcut_folder shortcut_name _ shortcut_target _ _ _ shortcut_icon _ \
    <"$work/Shortcut" || true
expect "the shortcut's name" "$shortcut_name" "$product"
expect "the shortcut's folder" "$shortcut_folder" ProgramMenuFolder
expect "the shortcut's target" "$shortcut_target" "[#$executable_key]"
expect "the shortcut's icon" "$shortcut_icon" "$icon"

# Major upgrade: an older version of the same code is found and removed; a newer one is found
# and stops the installation with a message.
while IFS=$'\037' read -r code minimum maximum _ attributes _ action_property; do
    expect "the upgrade code of a related product" "$code" "{$upgrade_code}"
    if [ -z "$minimum" ] && [ "$maximum" = "$version" ] && (((attributes & 2) == 0)); then
        older=$action_property
    elif [ "$minimum" = "$version" ] && [ -z "$maximum" ] && (((attributes & 2) != 0)); then
        newer=$action_property
    fi
done <"$work/Upgrade"
[ -n "${older:-}" ] || fail "no upgrade row finds older versions to remove"
[ -n "$(column InstallExecuteSequence RemoveExistingProducts 1)" ] ||
    fail "RemoveExistingProducts is not scheduled"
if [ -z "${newer:-}" ]; then
    fail "no upgrade row detects a newer version"
else
    message=$(column LaunchCondition "NOT $newer" 2)
    [[ $message == *newer* ]] || fail "no launch condition refuses a downgrade with a message"
fi

# The addresses: policy values under the scope's root, each in a component of its own that only
# its property installs. Every component is a 64-bit one, so that HKLM is the 64-bit view that the
# app reads.
outside=$(awk -F'\037' -v root="$root" '$2 != root { print $3 "\\" $4 }' "$work/Registry" | paste -sd' ')
[ -z "$outside" ] || fail "registry values outside root $root: $outside"
not_64bit=$(awk -F'\037' '(int($4) % 512) < 256 { print $1 }' "$work/Component" | paste -sd' ')
[ -z "$not_64bit" ] || fail "components that are not 64-bit: $not_64bit"
for pair in LanAddress=LAN_ADDRESS InternetAddress=INTERNET_ADDRESS; do
    name=${pair%=*}
    property=${pair#*=}
    row=$(awk -F'\037' -v key="Software\\\\Policies\\\\$manufacturer\\\\$product" -v name="$name" \
        '$3 == key && $4 == name' "$work/Registry")
    if [ -z "$row" ]; then
        fail "no policy value $name"
        continue
    fi
    IFS=$'\037' read -r id _ _ _ value component <<<"$row"
    expect "the value of $name" "$value" "[$property]"
    expect "the condition of $component" "$(column Component "$component" 5)" "$property"
    expect "the key path of $component" "$(column Component "$component" 6)" "$id"
done

if [ $failures -gt 0 ]; then
    echo "$failures checks of $(basename "$package") failed"
    exit 1
fi
echo "$(basename "$package"): all tables as expected"
