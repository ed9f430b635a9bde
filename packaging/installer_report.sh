#!/usr/bin/env bash
# The installer's size and contents, as docs/install.md lists them: rewrites the lines between
# "<!-- made by: ./run package --docs -->" and "<!-- end made by -->" in DOC from the installer in BUILD
# and the files staged for it (build/installer-stage: host/, tools/, sim/).
# usage: installer_report.sh BUILD DOC
set -euo pipefail
BUILD=$1
DOC=$2
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
INSTALLER=$(ls "$BUILD"/Vorquill-Setup-*.exe | head -1)
STAGE=$BUILD/installer-stage

kib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1024 }'; }

part() {  # folder, where it goes, component: one row a file, or one row for each folder of
          # pictures and for the camera files
  local folder=$1 where=$2 component=$3
  (cd "$STAGE/$folder" && find . -type f -printf '%P %s\n' | LC_ALL=C sort) |
    awk -v where="$where" -v component="$component" '
      { name = $1; size = $2
        group = name
        if (name ~ /\.cam$/) group = "*.cam"
        else if (name ~ /\.png$/ && name ~ /\//) { sub(/\/[^\/]*$/, "/*.png", group) }
        if (!(group in bytes)) order[++n] = group
        bytes[group] += size; count[group]++ }
      END { for (i = 1; i <= n; i++) { g = order[i]; shown = g; gsub(/\//, "\\", shown)
              files = count[g] > 1 ? sprintf(" (%d files)", count[g]) : ""
              printf "| %s | `%s\\%s`%s | %.1f |\n", component, where, shown, files, bytes[g] / 1024 } }'
}

total() { find "$STAGE/$1" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }'; }

table=$(mktemp)
{
  printf '<!-- made by: ./run package --docs -->\n'
  printf 'Commit %s, %s UTC, makensis %s.\n\n' "$(git -C "$ROOT" rev-parse --short HEAD)" \
    "$(date -u '+%Y-%m-%d %H:%M')" "$(makensis -VERSION)"
  printf '`%s`: %s bytes (%s KiB), LZMA-compressed; unpacked: the driver %s KiB, the tools %s KiB, the simulated board %s KiB.\n\n' \
    "$(basename "$INSTALLER")" "$(stat -c %s "$INSTALLER")" "$(kib "$(stat -c %s "$INSTALLER")")" \
    "$(kib "$(total host)")" "$(kib "$(total tools)")" "$(kib "$(total sim)")"
  printf '| component | file | KiB |\n|---|---|---|\n'
  part host 'HOST' 'driver'
  part tools 'TOOLS' 'driver'
  printf '| driver | `TOOLS\\uninstall.exe` | written at install |\n'
  part sim 'HOST' 'simulated board (opt-in)'
  printf '<!-- end made by -->\n'
} >"$table"

/usr/bin/python3 - "$DOC" "$table" <<'PY'
import re, sys
doc, table = sys.argv[1], open(sys.argv[2]).read()
text = open(doc).read()
pattern = re.compile(r"<!-- made by: \./run package --docs -->\n.*?<!-- end made by -->\n", re.S)
if not pattern.search(text):
    sys.exit(f"{doc} has no block made by ./run package --docs")
open(doc, "w").write(pattern.sub(lambda m: table, text, count=1))
PY
rm -f "$table"
echo "updated the installer's size and contents in $DOC"
