#!/bin/sh
# Points a program's saved settings file at the demo's simulated sensor on its new port,
# keeping everything else the program saved (window, directories, server history, and the
# protocol and server the user chose). Only an item missing from the section
# [COMMUNICATION SETTINGS] is added: TCP/IP, 127.0.0.1, the port.
#
#   sh scripts/demo-settings-port.sh FILE FILE_TYPE_TAG PORT
#
# FILE_TYPE_TAG is the item of [GENERAL INFO] that reads "Panel Settings" ("FILE TYPE:"
# for the scope program, "FILE TYPE" for the compensation program). Exits 1, FILE
# untouched, when FILE is missing or not such a settings file: then write a fresh one.
# Any other failure exits 2, FILE untouched. The file is replaced only when the new one
# is complete.
set -eu

file=$1 typetag=$2 port=$3
case $port in '' | *[!0-9]*) echo "demo-settings-port: bad port \"$port\"" >&2; exit 2 ;; esac
[ -f "$file" ] || exit 1

tmp=$(mktemp "$file.XXXXXX") || exit 2
trap 'rm -f "$tmp"' EXIT
status=0
awk -v typetag="$typetag" -v port="$port" '
function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
function emit(s) { out[++n] = s }
function blanks() { while (held > 0) { emit(""); held-- } }
function missing(   i, k) {
    for (i = 1; i <= 3; i++) {
        k = order[i]
        if (!(k in seen)) emit(item[k])
    }
    comDone = 1
}
BEGIN {
    order[1] = "COMPROTOCOL"; item["COMPROTOCOL"] = "COMPROTOCOL = 1"
    order[2] = "IP ADRESS";   item["IP ADRESS"] = "IP ADRESS = \"127.0.0.1\""
    order[3] = "PORT NUMBER"; item["PORT NUMBER"] = "PORT NUMBER = \"" port "\""
    typetag = toupper(trim(typetag))
}
{
    line = $0
    sub(/\r$/, "", line)
    t = trim(line)
    if (t ~ /^\[.*\]$/) {
        if (section == "COMMUNICATION SETTINGS") missing()
        blanks()
        section = toupper(trim(substr(t, 2, length(t) - 2)))
        emit(line)
        next
    }
    if (t == "") { held++; next }
    blanks()
    eq = index(t, "=")
    if (eq > 0 && substr(t, 1, 1) != ";") {
        tag = toupper(trim(substr(t, 1, eq - 1)))
        value = trim(substr(t, eq + 1))
        if (section == "GENERAL INFO" && tag == typetag) {
            gsub(/^"|"$/, "", value)
            isSettings = value == "Panel Settings"
        }
        if (section == "COMMUNICATION SETTINGS" && (tag in item)) {
            seen[tag] = 1
            if (tag == "PORT NUMBER") line = item[tag]
        }
    }
    emit(line)
}
END {
    if (!isSettings) exit 1
    if (section == "COMMUNICATION SETTINGS") missing()
    blanks()
    if (!comDone) {
        if (n > 0 && out[n] != "") emit("")
        emit("[COMMUNICATION SETTINGS]")
        missing()
        emit("")
    }
    for (i = 1; i <= n; i++) printf "%s\r\n", out[i]
}' "$file" >"$tmp" || status=$?
case $status in
0) ;;
1) exit 1 ;;
*) echo "demo-settings-port: cannot read $file" >&2; exit 2 ;;
esac
chmod --reference="$file" "$tmp" 2>/dev/null || true
mv -f "$tmp" "$file" || exit 2
trap - EXIT
