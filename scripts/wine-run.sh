#!/usr/bin/env bash
# Runs one Windows program under wine64: wine-run.sh PROGRAM.exe [ARGS...]
# Used by the Windows build (resource generator, test discovery) and by its tests. The wine
# prefix is made once (wineboot -i) in ${WINEPREFIX:-~/.cache/pelvane2-wine}; wine's own chatter
# is off, and the console's CR LF line ends become plain LF on both output streams. The
# program's exit status is the script's.
set -uo pipefail

export WINEPREFIX=${WINEPREFIX:-$HOME/.cache/pelvane2-wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer prompts: nothing here needs them.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEARCH=win64
wine=${PV2_WINE:-/usr/lib/wine/wine64}
wineserver=$(dirname "$wine")/wineserver

[ $# -ge 1 ] || { echo "usage: wine-run.sh PROGRAM.exe [ARGS...]" >&2; exit 2; }
[ -x "$wine" ] || { echo "wine-run.sh: $wine not found (run scripts/windows-deps.sh)" >&2; exit 127; }

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      echo "wine-run.sh: making the wine prefix $WINEPREFIX" >&2
      "$wine" wineboot -i >/dev/null 2>&1
      "$wineserver" -w
    fi
  ) 9>"$WINEPREFIX.lock"
  [ -f "$WINEPREFIX/system.reg" ] || { echo "wine-run.sh: wineboot made no prefix" >&2; exit 1; }
fi

# One server for the prefix, with the services it starts, detached from this script's output:
# services started by the program itself would inherit its output pipes and keep them open
# long after it ended, and whoever reads those pipes (CTest, ninja) would wait for them. The
# server stays PV2_WINE_LINGER seconds after its last program (windows.sh ends it at once).
if "$wineserver" -p"${PV2_WINE_LINGER:-30}" </dev/null >/dev/null 2>&1; then
  "$wine" cmd /c exit 0 </dev/null >/dev/null 2>&1
fi

"$wine" "$@" 2> >(sed -u 's/\r$//' >&2) | sed -u 's/\r$//'
status=${PIPESTATUS[0]}
exit "$status"
