# A screen reader's view of the launcher's window for the Windows tests, through
# tools/accprobe (MSAA from another process, as Narrator and NVDA reach it). Sourced after
# tests/support/gui.sh, gui_init and tests/e2e/win/e2e.sh, with W the test's work folder:
#
#   tree                       the probe's view in $W/tree.txt (printed); 1 without children
#   field ID NAME              the value of NAME= (role, state, name, ...) of child ID
#   child_is ID ROLE STATE NAME ACTION   that child's role, state (hex), name and action
#   focus_is ID                the focus is on child ID
#   reader_do NAME             the default action of the child named NAME; its HRESULT
#   hex N                      N as the probe prints a state
#   UNAVAILABLE FOCUSED DEFAULT READONLY FOCUSABLE   the MSAA state bits

PROBE=$W/accprobe.exe
cp "$GUI_BUILD/tools/accprobe/accprobe.exe" "$PROBE" || { gui_fail "no accprobe.exe (the build makes it)"; gui_done; }
UNAVAILABLE=0x00000001 FOCUSED=0x00000004 DEFAULT=0x00000100 READONLY=0x00000040 FOCUSABLE=0x00100000

# tree: the probe's view, in $W/tree.txt (printed).
tree() {
  wine "$PROBE" tree 2>/dev/null | tr -d '\r' >"$W/tree.txt"
  sed 's/^/  | /' "$W/tree.txt"
  grep -q '^child=3 ' "$W/tree.txt"
}

# field ID NAME: the value of NAME= in the line of child ID (the last field, key, ends the
# line; every other ends before the next field's name).
field() {
  python3 - "$W/tree.txt" "$1" "$2" <<'EOF'
import re, sys
names = ["role", "state", "name", "value", "desc", "action", "key"]
for line in open(sys.argv[1], encoding="utf-8"):
    if line.startswith("child=%s " % sys.argv[2]):
        i = names.index(sys.argv[3])
        start = line.index(" %s=" % names[i]) + len(names[i]) + 2
        end = line.index(" %s=" % names[i + 1]) if i + 1 < len(names) else len(line.rstrip("\n"))
        print(line[start:end])
EOF
}

# child_is ID ROLE STATE NAME ACTION: role, state (hex), name and default action.
child_is() {
  local got
  got="$(field "$1" role) $(field "$1" state) [$(field "$1" name)] [$(field "$1" action)]"
  [[ $got == "$2 $3 [$4] [$5]" ]] || { echo "  child $1: $got, not $2 $3 [$4] [$5]"; return 1; }
}

focus_is() { grep -qx "focus=$1" "$W/tree.txt"; }

# reader_do NAME: the default action of the child named NAME; prints its HRESULT.
reader_do() { wine "$PROBE" do "$1" 2>/dev/null | tr -d '\r' | sed -n 's/^hr=//p'; }

hex() { printf '0x%08x' "$1"; }
