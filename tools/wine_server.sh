#!/usr/bin/env bash
# Starts or stops the one wineserver that a whole test or demo run shares.
#   wine_server.sh start|stop PREFIX
# Starting also brings up Wine's own background services with their output
# sent nowhere: started later by a test program, they would inherit its
# output pipe and keep the test runner waiting for ever.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/wine_env.sh"
action=$1
wine_env "$2"
case $action in
  start)
    setsid wineserver -p </dev/null >/dev/null 2>&1 &
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
    ;;
  stop)
    wineserver -k >/dev/null 2>&1 || true
    ;;
esac
