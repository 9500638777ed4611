#!/usr/bin/env bash
# Builds the sample package docs/ondrel_suite.wxs (with docs/ondrel_deploy.wxi)
# of a demo suite with wixl (msitools), as DEPLOY.txt tells a packager to,
# and adds the tests' own failing step:
#
#   make_package.sh SOURCE_DIR ARCH VERSION LAUNCHER TOOL RUNTIME_DLL OUT_MSI
#
# ARCH is x64 or x86; VERSION the product's (its runtime files say it, so
# that an update's copies differ from the last version's); LAUNCHER and TOOL are the built programs of that
# bitness, RUNTIME_DLL a real library that stands for WMSOndrel7.dll (so a
# test can load the copy in ZWCAD's folder, as ZWCAD loads the assemblies).
set -euo pipefail
src=$1 arch=$2 version=$3 launcher=$4 tool=$5 runtime_dll=$6 out=$7

stage=${out%.msi}.suite
rm -rf "$stage" "$out"
mkdir -p "$stage/bin" "$stage/dotnet" "$stage/dotnet1.1"
cp "$launcher" "$tool" "$stage/bin/"
printf 'MZ the add-on menu module\n' >"$stage/bin/Menu7.dll"
for file in ejesOndrel7.dll proyectoOndrel7.dll puntosOndrel7.dll superficiesOndrel7.dll \
            WMSOndrel7.dll acad.exe.config; do
  printf '%s as version %s ships it\n' "$file" "$version" >"$stage/dotnet/$file"
  printf '%s as version %s ships it for .NET 1.1\n' "$file" "$version" >"$stage/dotnet1.1/$file"
done
printf 'zwcad.exe.config as version %s ships it\n' "$version" >"$stage/dotnet/zwcad.exe.config"
cp "$runtime_dll" "$stage/dotnet/WMSOndrel7.dll"

win64=no
if [ "$arch" = x64 ]; then win64=yes; fi
# wixl takes the files' sources relative to its current folder only.
(cd "$(dirname "$out")" &&
 wixl -a "$arch" -D Win64=$win64 -I "$src/docs" -D OndrelSuiteSource="$(basename "$stage")" \
   -D OndrelSuiteVersion="$version" -o "$out.part" "$src/docs/ondrel_suite.wxs")

# wixl 0.101 reads Execute="rollback" as immediate: the rollback actions
# get their type here (an executable installed with the product, 18, run
# from the script, 0x400, as a rollback, 0x100, without impersonation,
# 0x800, its exit code not checked, 0x40). A type already right stays so.
msibuild "$out.part" -q "UPDATE CustomAction SET Type = 3410 WHERE Action = 'OndrelUndoPrepare' OR Action = 'OndrelUndoRemove'"
# wixl ignores Secure="yes": the property the uninstall's command line may
# give joins SecureCustomProperties here (beside what wixl put there for
# MajorUpgrade), as DEPLOY.txt says.
secure_properties() {
  msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' '$1 == "SecureCustomProperties" { print $2 }'
}
secure=$(secure_properties "$out.part")
case ";$secure;" in
  *";ONDREL_NO_REMOVE;"*) ;;
  ";;") msibuild "$out.part" -q "INSERT INTO \`Property\` (\`Property\`, \`Value\`) VALUES ('SecureCustomProperties', 'ONDREL_NO_REMOVE')" ;;
  *) msibuild "$out.part" -q "UPDATE \`Property\` SET \`Value\` = '$secure;ONDREL_NO_REMOVE' WHERE \`Property\` = 'SecureCustomProperties'" ;;
esac

# The tests' own: a deferred step after prepare (the installed tool, run
# from the script without impersonation, 3090) that fails when the install
# is given ONDREL_TEST_FAILURE=1, so that the install rolls back once
# prepare has done its work.
msibuild "$out.part" -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('TestFailureAfterPrepare', 3090, 'OndrelDeployExe', 'fail-for-the-test')"
msibuild "$out.part" -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('TestFailureAfterPrepare', 'ONDREL_TEST_FAILURE', 4003)"

# The package holds what the include says, or it is not made.
actions=$(msiinfo export "$out.part" CustomAction)
for expected in $'OndrelPrepare\t3090\tOndrelDeployExe\tprepare' \
                $'OndrelRemove\t3090\tOndrelDeployExe\tremove' \
                $'OndrelUndoPrepare\t3410\tOndrelDeployExe\tremove' \
                $'OndrelUndoRemove\t3410\tOndrelDeployExe\tprepare'; do
  if ! grep -qxF "$expected" <<<"$(cut -f1-4 <<<"$actions")"; then
    echo "make_package: no custom action '$expected' in the package:" >&2
    echo "$actions" >&2
    exit 1
  fi
done
if [[ ";$(secure_properties "$out.part");" != *";ONDREL_NO_REMOVE;"* ]]; then
  echo "make_package: ONDREL_NO_REMOVE is not in SecureCustomProperties" >&2
  exit 1
fi
mv "$out.part" "$out"
