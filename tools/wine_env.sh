# shellcheck shell=sh
# The Wine environment every script here runs Wine in, and the test
# programs with it (the build tree's wine_emulator.sh sources this file too,
# so it is plain POSIX sh). Sourced, never run:
#
#   . tools/wine_env.sh
#   wine_env PREFIX           runs Wine in PREFIX from now on
#   wine_env_xvfb WxH LOG     a screen of our own (Xvfb) for Wine's windows
#   wine_env_xvfb_stop        and that screen gone again

# wine_env PREFIX: exports the prefix and the settings every Wine process
# here shares. PREFIX must be absolute: Wine refuses a relative one, so it
# is refused here at once, before a script has half made a prefix with it.
wine_env() {
  case $1 in
    /*) ;;
    *)
      echo "wine_env: a Wine prefix must be an absolute path, not '$1'" >&2
      return 2
      ;;
  esac
  export WINEPREFIX="$1"
  # Every prefix is 64-bit; the 32-bit build runs in it through WoW64.
  export WINEARCH=win64
  # Quiet, unless the developer asks for Wine's debug channels.
  export WINEDEBUG="${WINEDEBUG:--all}"
  # No Mono or Gecko installer on first use, and no menu entries or file
  # associations on this machine for what the launcher registers.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
}

# wine_env_xvfb WxH LOG: starts Xvfb with one WxH screen (24-bit) on the
# first free display from :90 on, its output in LOG, exports DISPLAY for it
# and leaves its process id in WINE_ENV_XVFB_PID. Returns once the screen
# takes connections (or after five seconds).
wine_env_xvfb() {
  # Plain sh has no local variables: these names are this file's own.
  wine_env_n=90
  while [ $wine_env_n -lt 130 ] &&
        { [ -e "/tmp/.X$wine_env_n-lock" ] || [ -e "/tmp/.X11-unix/X$wine_env_n" ]; }; do
    wine_env_n=$((wine_env_n + 1))
  done
  Xvfb ":$wine_env_n" -screen 0 "${1}x24" -nolisten tcp >"$2" 2>&1 &
  WINE_ENV_XVFB_PID=$!
  export DISPLAY=":$wine_env_n"
  wine_env_tries=0
  while [ $wine_env_tries -lt 50 ] && [ ! -e "/tmp/.X11-unix/X$wine_env_n" ]; do
    sleep 0.1
    wine_env_tries=$((wine_env_tries + 1))
  done
}

wine_env_xvfb_stop() {
  if [ -n "${WINE_ENV_XVFB_PID:-}" ]; then
    kill "$WINE_ENV_XVFB_PID" 2>/dev/null || true
    WINE_ENV_XVFB_PID=""
  fi
}
