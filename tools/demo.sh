#!/usr/bin/env bash
# The launcher on a demo machine. Builds the 64-bit launcher, lays out in a
# Wine prefix of its own (build/demo/wineprefix) a simulated ZWCAD 2018
# installation - a release key with two profiles whose folder holds a stub
# ZWCAD.exe that records how it was started - and a simulated Ondrel v7
# suite under C:\Program Files\Brassel\Ondrel v7 (bin\ondrel_launcher.exe,
# bin\Menu7.dll, dotnet\ with the runtime files, dotnet1.1\), runs the
# launcher there and tells what happened.
#
# Four runs: with both profiles at 100 % and again at 200 % (Wine's
# LogPixels 96 and 192), with one profile, and with no ZWCAD at all.
# Without a display (no $DISPLAY, or ONDREL_DEMO_HEADLESS=1) each window the
# launcher shows is photographed under Xvfb and closed again; with a display
# the launcher's windows are yours to use.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
. tools/wine_env.sh
. tools/build.sh

build=$here/build/x86_64
demo=$here/build/demo
prefix=$demo/wineprefix
shots=$demo/screenshots
drive=$prefix/drive_c
cad_dir="Program Files/ZWSoft/ZWCAD 2018"
# Where administrators install the suite: under Program Files, which only
# administrators may change.
suite_dir="Program Files/Brassel/Ondrel v7"
cad_win='C:\Program Files\ZWSoft\ZWCAD 2018'
suite_win='C:\Program Files\Brassel\Ondrel v7'
release_key='HKLM\SOFTWARE\ZWSoft\ZWCAD\2018'

# The demo's screen at 100 %; at 200 % it has twice the pixels each way, as a
# display set to 200 % has. Xvfb gives the larger; each run's virtual desktop
# takes the screen of its scale, photographed from the top-left corner.
screen100=800x450
screen200=1600x900
screen=$screen100
headless=0
if [ -z "${DISPLAY:-}" ] || [ "${ONDREL_DEMO_HEADLESS:-0}" = 1 ]; then
  headless=1
fi

say() { printf '%s\n' "$*"; }
step() { printf '\n== %s\n' "$*"; }

mkdir -p "$demo"
step "Building the 64-bit launcher"
ondrel_build x86_64 ondrel_launcher stub_zwcad demo_watch >"$demo/build.log" 2>&1 ||
  { tail -40 "$demo/build.log"; exit 1; }
say "built $build/ondrel_launcher.exe"

cleanup() {
  bash tools/wine_server.sh stop "$prefix"
  wine_env_xvfb_stop
}
trap cleanup EXIT

if [ $headless = 1 ]; then
  wine_env_xvfb "$screen200" "$demo/xvfb.log"
fi

step "Preparing the demo machine (Wine prefix $prefix)"
rm -rf "$shots"
mkdir -p "$shots"
# A prefix with Wine's ordinary graphics driver, so there is something to see.
bash tools/wine_prefix.sh "$prefix" --display
wine_env "$prefix"
bash tools/wine_server.sh start "$prefix"

reg() { wine reg "$@" </dev/null >/dev/null 2>&1; }

# The scale of the programs started from now on: Wine's LogPixels, which each
# process reads as it starts (96 DPI is 100 %), and the screen of that scale.
scale=100
set_scale() {
  scale=$1
  if [ "$scale" = 200 ]; then screen=$screen200; else screen=$screen100; fi
  reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d $((96 * scale / 100)) /f
}

profiles=()
lay_out() {
  profiles=("$@")
  # Start from a machine the launcher has never run on.
  reg delete 'HKCU\Software\Brassel' /f || true
  reg delete "$release_key" /f /reg:64 || true
  rm -rf "$drive/$cad_dir" "$drive/$suite_dir"
  mkdir -p "$drive/$cad_dir" "$drive/$suite_dir/bin" "$drive/$suite_dir/dotnet" \
           "$drive/$suite_dir/dotnet1.1"
  cp "$build/tests/stub_zwcad.exe" "$drive/$cad_dir/ZWCAD.exe"
  cp "$build/ondrel_launcher.exe" "$drive/$suite_dir/bin/"
  echo "the add-on's menu module" >"$drive/$suite_dir/bin/Menu7.dll"
  local f
  for f in ejesOndrel7.dll proyectoOndrel7.dll puntosOndrel7.dll superficiesOndrel7.dll \
           WMSOndrel7.dll acad.exe.config; do
    echo "$f of the Ondrel v7 suite" >"$drive/$suite_dir/dotnet/$f"
    echo "$f of the Ondrel v7 suite, .NET 1.1" >"$drive/$suite_dir/dotnet1.1/$f"
  done
  echo "zwcad.exe.config of the Ondrel v7 suite" >"$drive/$suite_dir/dotnet/zwcad.exe.config"
  local p
  for p in "${profiles[@]+"${profiles[@]}"}"; do
    reg add "$release_key\\$p" /v Location /d "$cad_win" /f /reg:64
  done
}

watcher_win='C:\demo_tools\demo_watch.exe'
mkdir -p "$drive/demo_tools"
cp "$build/tools/demo_watch/demo_watch.exe" "$drive/demo_tools/"

# Where the window sits on the screen, from its WxH+X+Y geometry: the
# framework centres the chooser on the screen's work area (the whole virtual
# desktop here, which has no taskbar).
tell_placement() {
  local w h x y
  IFS='x+' read -r w h x y <<<"$1"
  local cx=$((x + w / 2)) cy=$((y + h / 2))
  local sw=${screen%x*} sh=${screen#*x}
  say "Its centre is at $cx,$cy; the middle of the ${screen} screen is at" \
      "$((sw / 2)),$((sh / 2))."
}

# Runs the launcher once. Headless, inside a virtual desktop on the Xvfb
# screen: a window it shows is described, photographed as $1.png, and closed.
run_launcher() {
  local shot=$1 report_unix="$drive/demo_tools/report.txt"
  rm -f "$report_unix" "$report_unix.done" "$report_unix.end"
  if [ $headless = 0 ]; then
    say "The launcher runs on your display; it is yours to use until it ends."
    (cd "$drive/$suite_dir/bin" && wine "$suite_win\\bin\\ondrel_launcher.exe" </dev/null) || true
    say "The launcher has ended."
    return
  fi
  # Started from the suite's bin folder, as a shortcut would start it.
  (cd "$drive/$suite_dir/bin" &&
   exec wine explorer "/desktop=Ondrel,$screen" "$watcher_win" 'C:\demo_tools\report.txt' \
        "$suite_win\\bin\\ondrel_launcher.exe" </dev/null >/dev/null 2>&1) &
  local desktop=$!
  for _ in $(seq 600); do
    [ -e "$report_unix" ] && break
    sleep 0.1
  done
  if [ ! -e "$report_unix" ]; then
    say "The watcher reported nothing within a minute."
    kill "$desktop" 2>/dev/null || true
    return
  fi
  if grep -q '^no window' "$report_unix"; then
    say "The launcher showed no window: $(sed 's/^no window; //' "$report_unix")."
  elif ! grep -q '^window ' "$report_unix"; then
    say "The watcher says: $(cat "$report_unix")"
  else
    say "The launcher showed this window:"
    sed 's/^/  /' "$report_unix"
    import -window root "$shots/$shot.png"
    convert "$shots/$shot.png" -crop "${screen}+0+0" +repage "$shots/$shot.png"
    # The window alone, cut out of the screen by the position it reported.
    local geometry
    geometry=$(sed -nE '1s/.* at (-?[0-9]+),(-?[0-9]+) size ([0-9]+)x([0-9]+)$/\3x\4+\1+\2/p' \
               "$report_unix")
    if [ -n "$geometry" ]; then
      tell_placement "$geometry"
      convert "$shots/$shot.png" -crop "$geometry" +repage "$shots/$shot-window.png"
      say "Screenshot: $shots/$shot.png (the window alone: $shots/$shot-window.png)"
    else
      say "Screenshot: $shots/$shot.png"
    fi
    touch "$report_unix.done"
    for _ in $(seq 150); do
      [ -e "$report_unix.end" ] && break
      sleep 0.1
    done
    say "Closed from outside (Escape on a dialog, OK on a message box):" \
        "$(cat "$report_unix.end" 2>/dev/null || echo 'no answer')"
  fi
  # The virtual desktop goes once its last program has ended.
  for _ in $(seq 100); do
    kill -0 "$desktop" 2>/dev/null || break
    sleep 0.1
  done
  kill "$desktop" 2>/dev/null || true
}

# What the run left behind: the stub's record, the add-on's registration,
# the files next to ZWCAD.exe and the user's settings.
tell_outcome() {
  local log="$drive/$cad_dir/started.log"
  if [ -s "$log" ]; then
    say "ZWCAD.exe (the stub) was started $(wc -l <"$log") time(s); it recorded" \
        "'<command line>|<current folder>':"
    sed 's/^/  /' "$log"
    local rights="$drive/$cad_dir/started_rights.log"
    if [ -s "$rights" ]; then
      say "Its token, as it recorded it: $(tr '\n' ' ' <"$rights")"
    fi
  else
    say "ZWCAD.exe (the stub) was not started."
  fi
  local p entry registered=0
  for p in "${profiles[@]+"${profiles[@]}"}"; do
    entry="$release_key\\$p\\Applications\\Ondrel v7 (Menu)"
    if wine reg query "$entry" /reg:64 </dev/null >/dev/null 2>&1; then
      registered=1
      say "The add-on's application entry in the $p profile:"
      wine reg query "$entry" /reg:64 </dev/null 2>/dev/null | tr -d '\r' | grep -E 'LOAD' |
        sed 's/^ */  /'
    fi
  done
  if [ $registered = 0 ]; then
    say "No application entry of the add-on was written."
  fi
  local copied
  copied=$(cd "$drive/$cad_dir" && ls | grep -v -e '^ZWCAD.exe$' -e '^started.log$' -e '^started_rights.log$' || true)
  if [ -n "$copied" ]; then
    say "Files copied next to ZWCAD.exe: $(echo $copied)"
  else
    say "No file was copied next to ZWCAD.exe."
  fi
  if wine reg query 'HKCU\Software\Brassel' </dev/null >/dev/null 2>&1; then
    say "The user's settings under HKCU\\Software\\Brassel:"
    wine reg query 'HKCU\Software\Brassel' /s </dev/null 2>/dev/null | tr -d '\r' |
      sed -e '/^$/d' -e 's/^HKEY_CURRENT_USER\\Software\\Brassel\\/  /' -e 's/^    /    /'
  else
    say "No setting was written."
  fi
}

step "Run 1: two ZWCAD 2018 profiles, Default and Ondrel, at 100 % (96 DPI, ${screen100} screen)"
set_scale 100
lay_out Default Ondrel
run_launcher run1-two-profiles
tell_outcome

step "Run 2: the same machine anew, at 200 % (192 DPI, ${screen200} screen)"
set_scale 200
lay_out Default Ondrel
run_launcher run2-two-profiles-200
tell_outcome
set_scale 100

step "Run 3: only the Default profile"
lay_out Default
run_launcher run3-one-profile
tell_outcome

step "Run 4: no ZWCAD 2018 on the machine"
lay_out
run_launcher run4-no-cad
tell_outcome

if [ $headless = 1 ]; then
  step "Screenshots are in $shots"
  ls "$shots"
fi
