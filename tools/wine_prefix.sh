#!/usr/bin/env bash
# Makes sure a Wine prefix exists and is set up.
#   wine_prefix.sh PREFIX [--headless|--display]
# --headless (the default) selects Wine's null graphics driver, so dialogs,
# controls and timers work without any X display. --display keeps the normal
# driver, for screenshots under Xvfb.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/wine_env.sh"
prefix=$1
mode=${2:---headless}
wine_env "$prefix"

# A server left running for this prefix would keep "wineserver -w" waiting.
wineserver -k >/dev/null 2>&1 || true
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  DISPLAY= wineboot -i </dev/null >/dev/null 2>&1 || true
fi
if [ "$mode" = "--headless" ]; then
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
  # The tests' DPI is the prefix's own (96) unless a test sets another for
  # the programs it starts; one that ended before setting it back would
  # otherwise leave it for every later run.
  wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f </dev/null >/dev/null 2>&1 || true
else
  wine reg delete 'HKCU\Software\Wine\Drivers' /v Graphics /f </dev/null >/dev/null 2>&1 || true
fi
wineserver -w
