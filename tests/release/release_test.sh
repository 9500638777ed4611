#!/usr/bin/env bash
# The release archive as an administrator receives it, made by
# tools/release.sh from two build trees that hold the launchers and the
# deployment tools already:
# signed with a throwaway certificate made here (and timestamped by a
# throwaway server), and unsigned. Reports like a GoogleTest program, and
# writes GoogleTest's XML where GTEST_OUTPUT=xml:FILE says, so the test run
# counts its cases.
#
#   release_test.sh SOURCE_DIR BUILD64 BUILD32
set -uo pipefail
src=$1
# As the release names them, so that its traces can be matched: without
# "..", whichever way the caller spelt them.
build64=$(cd "$2" 2>/dev/null && pwd || echo "$2")
build32=$(cd "$3" 2>/dev/null && pwd || echo "$3")

# Every program the release holds, as each build tree has it.
built=("$build64/ondrel_launcher.exe" "$build32/ondrel_launcher32.exe"
       "$build64/ondrel_deploy.exe" "$build32/ondrel_deploy32.exe")
programs=()
for exe in "${built[@]}"; do
  programs+=("$(basename "$exe")")
done
for exe in "${built[@]}"; do
  if [ ! -f "$exe" ]; then
    echo "skipped: $exe is not built"
    exit 77
  fi
done
for tool in openssl osslsigncode sha256sum cpack; do
  if ! command -v $tool >/dev/null; then
    echo "skipped: $tool is missing (tools/bootstrap.sh installs it)"
    exit 77
  fi
done

tmp=$(mktemp -d)
tsa_pid=""
cleanup() {
  [ -n "$tsa_pid" ] && kill "$tsa_pid" 2>/dev/null && wait "$tsa_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# Spaces, a dollar sign and a quote: a password that quoting mistakes show.
password='throw away $HOME "pass" 7'
real_osslsigncode=$(command -v osslsigncode)
version=$(sed -nE 's/^project\(ondrel_launcher VERSION ([0-9.]+).*/\1/p' "$src/CMakeLists.txt")
top=ondrel_launcher-$version

# --- The throwaway certificates -------------------------------------------

make_certificates() {
  local c=$tmp/certs
  mkdir -p "$c"
  cat >"$c/ext.cnf" <<'EOF'
[signer]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
[tsa]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
EOF
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Throwaway release test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" \
    -keyout "$c/ca.key" -out "$c/ca.pem" &&
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Some other CA" \
    -keyout "$c/other.key" -out "$c/other.pem" &&
  for who in signer tsa; do
    openssl req -newkey rsa:2048 -nodes -subj "/O=Brassel/CN=Brassel $who" \
      -keyout "$c/$who.key" -out "$c/$who.csr" &&
    openssl x509 -req -in "$c/$who.csr" -CA "$c/ca.pem" -CAkey "$c/ca.key" \
      -CAcreateserial -days 2 -extfile "$c/ext.cnf" -extensions $who -out "$c/$who.pem" ||
    return 1
  done &&
  # The password reaches openssl through its environment, as it will
  # reach the release.
  PFX_PASSWORD=$password openssl pkcs12 -export -inkey "$c/signer.key" -in "$c/signer.pem" \
    -certfile "$c/ca.pem" -passout env:PFX_PASSWORD -out "$c/signer.pfx"
}
if ! make_certificates >"$tmp/certs.log" 2>&1; then
  cat "$tmp/certs.log"
  echo "could not make the throwaway certificates"
  exit 1
fi
pfx=$tmp/certs/signer.pfx
ca=$tmp/certs/ca.pem

# osslsigncode as the release calls it, watched: its arguments, its
# environment and the password file it is given, as they are at that moment.
mkdir -p "$tmp/shim"
cat >"$tmp/shim/osslsigncode" <<EOF
#!/usr/bin/env bash
printf '%s\n' "\$*" >>"$tmp/shim/arguments"
env >>"$tmp/shim/environment"
previous=""
for argument in "\$@"; do
  if [ "\$previous" = -readpass ]; then
    echo "\$argument" >>"$tmp/shim/password_files"
    stat -c '%a' "\$argument" "\$(dirname "\$argument")" >>"$tmp/shim/password_modes"
  fi
  previous=\$argument
done
exec "$real_osslsigncode" "\$@"
EOF
chmod +x "$tmp/shim/osslsigncode"

# release NAME [VAR=value...]: runs the release into $tmp/NAME with the
# given environment (and none of the signing variables otherwise); its exit
# code in $tmp/NAME.rc, its output in $tmp/NAME.out, the archive unpacked
# into $tmp/NAME.x.
release() {
  local name=$1
  shift
  rm -rf "$tmp/shim/arguments" "$tmp/shim/environment" "$tmp/shim/password_"*
  env -u ONDREL_SIGN_PFX -u ONDREL_SIGN_PASSWORD -u ONDREL_SIGN_TIMESTAMP_URL \
      PATH="$tmp/shim:$PATH" no_proxy=127.0.0.1 NO_PROXY=127.0.0.1 "$@" \
      bash "$src/tools/release.sh" --build64 "$build64" --build32 "$build32" \
      --out "$tmp/$name" >"$tmp/$name.out" 2>&1
  echo $? >"$tmp/$name.rc"
  mkdir -p "$tmp/$name.x"
  if [ -f "$tmp/$name/$top.zip" ]; then
    (cd "$tmp/$name.x" && cmake -E tar xf "$tmp/$name/$top.zip")
  fi
}
archive_dir() { echo "$tmp/$1.x/$top"; }

# --- Cases ----------------------------------------------------------------

case_ok=1
expect() {  # expect DESCRIPTION COMMAND...: one check of the running case
  local what=$1
  shift
  if ! "$@" >>"$tmp/check.log" 2>&1; then
    echo "  failed: $what"
    case_ok=0
  fi
}
expect_not() {
  local what=$1
  shift
  if "$@" >>"$tmp/check.log" 2>&1; then
    echo "  failed: $what"
    case_ok=0
  fi
}
made_ok() { [ "$(cat "$tmp/$1.rc")" = 0 ]; }
show_output() { echo "  release output:"; sed 's/^/    /' "$tmp/$1.out"; }

verifies_against() {  # verifies_against CA_FILE EXE [more verify options]
  local ca_file=$1 exe=$2
  shift 2
  "$real_osslsigncode" verify -CAfile "$ca_file" "$@" -in "$exe" >"$tmp/verify.out" 2>&1 &&
    grep -q "Signature verification: ok" "$tmp/verify.out"
}
signed_with_sha256() {
  "$real_osslsigncode" verify -CAfile "$ca" -in "$1" 2>&1 |
    grep -q "^Message digest algorithm  : SHA256"
}
timestamp_verified() {
  verifies_against "$ca" "$1" -TSA-CAfile "$ca" &&
    grep -q "Timestamp Server Signature verification: ok" "$tmp/verify.out"
}
has_signature() { "$real_osslsigncode" verify -CAfile "$ca" -in "$1" >/dev/null 2>&1; }
sums_check() { (cd "$1" && sha256sum --strict -c SHA256SUMS); }
sums_list_every_file() {
  diff <(cd "$1" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | sort) \
       <(sed -E 's/^[0-9a-f]{64}  //' "$1/SHA256SUMS" | sort)
}
holds_every_file() {
  diff <(cd "$1" && find . -type f | sed 's|^\./||' | sort) \
       <(printf '%s\n' DEPLOY.txt ondrel_both.cmd SHA256SUMS "${programs[@]}" | sort)
}
# The program the signature describes, as osslsigncode reads it back.
described_as() {
  "$real_osslsigncode" verify -CAfile "$ca" -in "$1" 2>&1 | grep -qF "Text description: $2"
}
signed_once_from() {  # the release signed the built program once, with its description
  [ "$(grep -cF -- "-in $1 " "$tmp/signed.trace/arguments")" = 1 ]
}
no_archive() { [ ! -e "$tmp/$1/$top.zip" ]; }
output_lines_matching() { grep -c -- "$2" "$tmp/$1.out"; }
one_line_says() { [ "$(output_lines_matching "$1" "$2")" = 1 ]; }

Signed_EveryProgramVerifiesAgainstTheGivenCertificateOnly() {
  made_ok signed || show_output signed
  expect "the signed release succeeds" made_ok signed
  local dir
  dir=$(archive_dir signed)
  expect "the archive holds the four programs, the note and the sums" holds_every_file "$dir"
  for exe in "${programs[@]}"; do
    expect "$exe verifies against the throwaway CA" verifies_against "$ca" "$dir/$exe"
    expect "$exe is signed with SHA-256" signed_with_sha256 "$dir/$exe"
    expect_not "$exe does not verify against another CA" verifies_against \
      "$tmp/certs/other.pem" "$dir/$exe"
  done
  # The elevation prompt shows the description: each program gets its own.
  for exe in ondrel_launcher.exe ondrel_launcher32.exe; do
    expect "$exe is described as the launcher" described_as "$dir/$exe" "Lanzador de Ondrel"
  done
  for exe in ondrel_deploy.exe ondrel_deploy32.exe; do
    expect "$exe is described as the deployment tool" described_as "$dir/$exe" \
      "Despliegue de Ondrel"
  done
  expect "the release says it signed, in one line" one_line_says signed "^signed: "
  expect "and names the signer" grep -q "CN=Brassel signer" "$tmp/signed.out"
}

Signed_ChecksumsCoverEveryFileOfTheArchive() {
  local dir
  dir=$(archive_dir signed)
  expect "SHA256SUMS passes sha256sum -c" sums_check "$dir"
  expect "SHA256SUMS names every other file of the archive" sums_list_every_file "$dir"
  local exe
  for exe in "${built[@]}"; do
    expect_not "the sums are those of the signed $(basename "$exe"), not the built one" \
      cmp -s "$dir/$(basename "$exe")" "$exe"
  done
  expect "DEPLOY.txt is the note as written" cmp -s "$dir/DEPLOY.txt" "$src/docs/DEPLOY.txt"
  expect "ondrel_both.cmd is the script as written" \
    cmp -s "$dir/ondrel_both.cmd" "$src/docs/ondrel_both.cmd"
}

Signed_PasswordStaysOffCommandLinesAndIsRemoved() {
  # The signing run's traces; they are reset by the next release.
  local exe
  for exe in "${built[@]}"; do
    expect "osslsigncode signed $exe once" signed_once_from "$exe"
  done
  expect "and signed nothing else" \
    [ "$(grep -c '^sign ' "$tmp/signed.trace/arguments")" = "${#built[@]}" ]
  expect_not "no argument carries the password" \
    grep -qF -- "$password" "$tmp/signed.trace/arguments"
  expect_not "osslsigncode does not inherit the password" \
    grep -qF -- "$password" "$tmp/signed.trace/environment"
  expect "the password file is readable by its owner only, in a private folder" \
    [ "$(sort -u "$tmp/signed.trace/password_modes" | tr '\n' ' ')" = "600 700 " ]
  local file
  while read -r file; do
    expect "the password file $file is gone" [ ! -e "$file" ]
    expect "and its folder" [ ! -e "$(dirname "$file")" ]
  done <"$tmp/signed.trace/password_files"
  expect_not "the output does not show the password" grep -qF -- "$password" "$tmp/signed.out"
}

Timestamped_BySignedServerWhenAUrlIsGiven() {
  if ! command -v python3 >/dev/null; then
    echo "  skipped: python3 is missing (tools/bootstrap.sh installs it)"
    return 77
  fi
  local c=$tmp/certs
  echo 01 >"$c/tsaserial"
  cat >"$c/tsa.cnf" <<EOF
[tsa]
default_tsa = throwaway
[throwaway]
serial = $c/tsaserial
crypto_device = builtin
default_policy = 1.2.3.4.1
digests = sha256
accuracy = secs:1
ordering = no
tsa_name = no
ess_cert_id_alg = sha256
signer_digest = sha256
EOF
  python3 "$src/tests/release/tsa_server.py" "$c/tsa.cnf" "$c/tsa.key" "$c/tsa.pem" \
    "$c/ca.pem" "$tmp/tsa.port" >"$tmp/tsa.log" 2>&1 &
  tsa_pid=$!
  for _ in $(seq 100); do [ -f "$tmp/tsa.port" ] && break; sleep 0.1; done
  local url
  url=http://127.0.0.1:$(cat "$tmp/tsa.port" 2>/dev/null)
  release stamped ONDREL_SIGN_PFX="$pfx" ONDREL_SIGN_PASSWORD="$password" \
    ONDREL_SIGN_TIMESTAMP_URL="$url"
  made_ok stamped || show_output stamped
  expect "the timestamped release succeeds" made_ok stamped
  local dir
  dir=$(archive_dir stamped)
  for exe in "${programs[@]}"; do
    expect "$exe carries a timestamp the throwaway TSA signed" timestamp_verified "$dir/$exe"
  done
  expect "the server was asked with RFC 3161" grep -q -- "-ts $url" "$tmp/shim/arguments"
  expect "SHA256SUMS passes sha256sum -c" sums_check "$dir"
  expect "the release says it timestamped" grep -q "^signed: .*timestamped by $url" \
    "$tmp/stamped.out"
}

Unsigned_WithoutCertificateArchivesAsBuiltAndSaysSoOnce() {
  release unsigned
  made_ok unsigned || show_output unsigned
  expect "the unsigned release succeeds" made_ok unsigned
  local dir
  dir=$(archive_dir unsigned)
  expect "the archive holds the four programs, the note and the sums" holds_every_file "$dir"
  local exe
  for exe in "${built[@]}"; do
    expect "$(basename "$exe") is the one built" cmp -s "$dir/$(basename "$exe")" "$exe"
    expect_not "$(basename "$exe") carries no signature" has_signature "$dir/$(basename "$exe")"
  done
  expect "osslsigncode was not run" [ ! -e "$tmp/shim/arguments" ]
  expect "one line says it is unsigned" one_line_says unsigned "^unsigned: "
  expect "SHA256SUMS passes sha256sum -c" sums_check "$dir"
  expect "SHA256SUMS names every other file of the archive" sums_list_every_file "$dir"
}

Refused_HalfACertificateOrAWrongPasswordMakeNoArchive() {
  local name settings
  # name|settings: each a release that must fail before any archive exists,
  # also when an older archive lies where the new one would go.
  for setting in "pfx_only|ONDREL_SIGN_PFX=$pfx" \
                 "password_only|ONDREL_SIGN_PASSWORD=$password" \
                 "missing_pfx|ONDREL_SIGN_PFX=$tmp/nowhere.pfx|ONDREL_SIGN_PASSWORD=x" \
                 "wrong_password|ONDREL_SIGN_PFX=$pfx|ONDREL_SIGN_PASSWORD=not it"; do
    name=${setting%%|*}
    IFS='|' read -r -a settings <<<"${setting#*|}"
    mkdir -p "$tmp/$name"
    echo "an older archive" >"$tmp/$name/$top.zip"
    release "$name" "${settings[@]}"
    expect "$name: the release fails" [ "$(cat "$tmp/$name.rc")" != 0 ]
    expect "$name: no archive is left" no_archive "$name"
    expect "$name: it says why" grep -q "^release: " "$tmp/$name.out"
  done
}

# --- Run ------------------------------------------------------------------

# The signed archive is made once and looked at by the first three cases.
release signed ONDREL_SIGN_PFX="$pfx" ONDREL_SIGN_PASSWORD="$password"
mkdir -p "$tmp/signed.trace"
cp "$tmp/shim/"{arguments,environment,password_files,password_modes} "$tmp/signed.trace/" \
  2>/dev/null

cases=(
  Signed_EveryProgramVerifiesAgainstTheGivenCertificateOnly
  Signed_ChecksumsCoverEveryFileOfTheArchive
  Signed_PasswordStaysOffCommandLinesAndIsRemoved
  Timestamped_BySignedServerWhenAUrlIsGiven
  Unsigned_WithoutCertificateArchivesAsBuiltAndSaysSoOnce
  Refused_HalfACertificateOrAWrongPasswordMakeNoArchive
)
passed=0
failed=()
results=()
echo "[==========] Running ${#cases[@]} tests from 1 test suite."
for name in "${cases[@]}"; do
  echo "[ RUN      ] Release.$name"
  case_ok=1
  start=$(date +%s%3N)
  $name
  status=$?
  took=$(($(date +%s%3N) - start))
  if [ $status = 77 ]; then
    echo "[  SKIPPED ] Release.$name ($took ms)"
    results+=("    <testcase name=\"$name\" status=\"run\" result=\"skipped\"><skipped/></testcase>")
  elif [ $case_ok = 1 ]; then
    echo "[       OK ] Release.$name ($took ms)"
    passed=$((passed + 1))
    results+=("    <testcase name=\"$name\" status=\"run\" result=\"completed\"/>")
  else
    echo "[  FAILED  ] Release.$name ($took ms)"
    failed+=("$name")
    results+=("    <testcase name=\"$name\" status=\"run\" result=\"completed\"><failure message=\"see the log\"/></testcase>")
  fi
done
if [ -n "${GTEST_OUTPUT:-}" ]; then
  xml=${GTEST_OUTPUT#xml:}
  mkdir -p "$(dirname "$xml")"
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo "<testsuites tests=\"${#cases[@]}\" failures=\"${#failed[@]}\" name=\"AllTests\">"
    echo "  <testsuite name=\"Release\" tests=\"${#cases[@]}\" failures=\"${#failed[@]}\">"
    printf '%s\n' "${results[@]}"
    echo '  </testsuite>'
    echo '</testsuites>'
  } >"$xml"
fi
echo "[==========] ${#cases[@]} tests from 1 test suite ran."
echo "[  PASSED  ] $passed tests."
if [ ${#failed[@]} -gt 0 ]; then
  echo "[  FAILED  ] ${#failed[@]} tests, listed below:"
  for name in "${failed[@]}"; do
    echo "[  FAILED  ] Release.$name"
  done
  exit 1
fi
exit 0
