#!/usr/bin/env bash
# Builds both launchers and both deployment tools (Release), signs them when
# a certificate is given, and packs them with the deployment note and
# SHA256SUMS into <out>/ondrel_launcher-<version>.zip.
#
#   tools/release.sh [--build64 DIR --build32 DIR] [--out DIR]
#
#   --build64, --build32  build trees that already hold the programs
#                         (ondrel_launcher.exe and ondrel_deploy.exe, and
#                         ondrel_launcher32.exe and ondrel_deploy32.exe):
#                         nothing is built then
#   --out                 where the archive goes (default build/release)
#
# Authenticode signing (SHA-256) with osslsigncode, when both are set:
#   ONDREL_SIGN_PFX            the PKCS#12 file with the key and its certificate
#   ONDREL_SIGN_PASSWORD       its password (may be empty)
#   ONDREL_SIGN_TIMESTAMP_URL  optional: an RFC 3161 timestamp server, so the
#                              signatures stay valid after the certificate expires
# The password never goes on a command line: osslsigncode reads it from a
# file only this user can read, in a private folder removed at the end.
# Without a certificate the archive is built unsigned, and this says so.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
. tools/build.sh

build64=""
build32=""
out=$here/build/release
while [ $# -gt 0 ]; do
  case $1 in
    --build64) build64=$(cd "$2" && pwd); shift 2 ;;
    --build32) build32=$(cd "$2" && pwd); shift 2 ;;
    --out) mkdir -p "$2"; out=$(cd "$2" && pwd); shift 2 ;;
    *) echo "release: unknown option $1" >&2; exit 2 ;;
  esac
done
if { [ -n "$build64" ] && [ -z "$build32" ]; } || { [ -z "$build64" ] && [ -n "$build32" ]; }; then
  echo "release: --build64 and --build32 go together" >&2
  exit 2
fi

version=$(sed -nE 's/^project\(ondrel_launcher VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
name=ondrel_launcher-$version
archive=$out/$name.zip
# A failed run must not leave an older archive that looks like its result.
rm -f "$archive"

# Signing is all or nothing: half a certificate is a mistake, not a reason
# to ship unsigned programs quietly.
sign=no
if [ -n "${ONDREL_SIGN_PFX:-}" ] && [ -n "${ONDREL_SIGN_PASSWORD+set}" ]; then
  sign=yes
elif [ -n "${ONDREL_SIGN_PFX:-}" ] || [ -n "${ONDREL_SIGN_PASSWORD+set}" ]; then
  echo "release: ONDREL_SIGN_PFX and ONDREL_SIGN_PASSWORD go together; set both or neither" >&2
  exit 2
fi
if [ $sign = yes ]; then
  if [ ! -r "$ONDREL_SIGN_PFX" ]; then
    echo "release: cannot read the certificate file $ONDREL_SIGN_PFX" >&2
    exit 2
  fi
  command -v osslsigncode >/dev/null || { echo "release: osslsigncode is missing" >&2; exit 2; }
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP
passfile=$work/password
if [ $sign = yes ]; then
  # Written by the shell itself (printf is a built-in): the password shows
  # in no process's arguments. Later programs do not inherit it either.
  (umask 077 && printf '%s' "$ONDREL_SIGN_PASSWORD" >"$passfile")
  unset ONDREL_SIGN_PASSWORD
fi

if [ -z "$build64" ]; then
  for arch in x86_64 i686; do
    ondrel_build "$arch" ondrel_launcher ondrel_deploy >/dev/null
  done
  build64=$here/build/x86_64
  build32=$here/build/i686
fi
# Every program of the release: each build's launcher and deployment tool,
# with the name its version block gives it and the description its
# signature shows (in the elevation prompt, among others).
programs=(
  "$build64/ondrel_launcher.exe|Lanzador de Ondrel"
  "$build32/ondrel_launcher32.exe|Lanzador de Ondrel"
  "$build64/ondrel_deploy.exe|Despliegue de Ondrel"
  "$build32/ondrel_deploy32.exe|Despliegue de Ondrel"
)
for program in "${programs[@]}"; do
  exe=${program%%|*}
  [ -f "$exe" ] || { echo "release: missing $exe: build both trees first" >&2; exit 1; }
done

stage=$work/stage
mkdir -p "$stage"
sign_one() {
  local from=$1 to=$2 description=$3
  local args=(sign -pkcs12 "$ONDREL_SIGN_PFX" -h sha256 -n "$description")
  # osslsigncode cannot read an empty password from a file; none is given then.
  [ -s "$passfile" ] && args+=(-readpass "$passfile")
  [ -n "${ONDREL_SIGN_TIMESTAMP_URL:-}" ] && args+=(-ts "$ONDREL_SIGN_TIMESTAMP_URL")
  if ! osslsigncode "${args[@]}" -in "$from" -out "$to" >"$work/sign.log" 2>&1; then
    cat "$work/sign.log" >&2
    echo "release: signing $(basename "$from") failed; no archive made" >&2
    exit 1
  fi
}
for program in "${programs[@]}"; do
  exe=${program%%|*}
  if [ $sign = yes ]; then
    sign_one "$exe" "$stage/$(basename "$exe")" "${program#*|}"
  else
    cp "$exe" "$stage/"
  fi
done
cp docs/DEPLOY.txt docs/ondrel_both.cmd "$stage/"
# Every file of the archive, checked with "sha256sum -c SHA256SUMS" in it.
(cd "$stage" && sha256sum -- * >"$work/SHA256SUMS" && mv "$work/SHA256SUMS" SHA256SUMS)

cmake -S cmake/release -B "$work/pack" -DONDREL_STAGE="$stage" \
      -DONDREL_VERSION="$version" >/dev/null
(cd "$work/pack" && cpack >/dev/null)
mkdir -p "$out"
mv "$work/pack/$name.zip" "$archive"

echo "release archive: $archive"
cmake -E tar tf "$archive" | sed 's/^/  /'
if [ $sign = yes ]; then
  # Who the signature names, as osslsigncode reads it back from the program.
  signer=$(osslsigncode verify -in "$stage/ondrel_launcher.exe" 2>/dev/null |
           sed -n 's/^[[:space:]]*Subject: //p' | head -n 1 || true)
  stamp=${ONDREL_SIGN_TIMESTAMP_URL:+, timestamped by $ONDREL_SIGN_TIMESTAMP_URL}
  echo "signed: all ${#programs[@]} programs, Authenticode SHA-256, by ${signer:-the given certificate}$stamp"
else
  echo "unsigned: no certificate given (set ONDREL_SIGN_PFX and ONDREL_SIGN_PASSWORD to sign)"
fi
