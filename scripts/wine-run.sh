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

"$wine" "$@" 2> >(sed -u 's/\r$//' >&2) | sed -u 's/\r$//'
status=${PIPESTATUS[0]}
exit "$status"
