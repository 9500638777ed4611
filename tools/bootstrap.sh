#!/usr/bin/env bash
# Installs what building and testing the launcher needs on a Debian machine:
# both mingw-w64 cross compilers, Wine (64-bit and 32-bit), the GoogleTest
# sources, icoutils for the icon, Xvfb and ImageMagick for screenshots,
# osslsigncode and openssl to sign the release and test its signatures
# (python3 serves the test's own timestamps and adds up the test results),
# clang-format to check the layout of the C++ sources, and msitools with
# wixl to build the tests' Windows Installer packages.
# Does nothing when everything is already there. Works as root or via sudo.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

have_all() {
  command -v cmake >/dev/null &&
  command -v x86_64-w64-mingw32-g++-posix >/dev/null &&
  command -v i686-w64-mingw32-g++-posix >/dev/null &&
  command -v x86_64-w64-mingw32-windres >/dev/null &&
  command -v i686-w64-mingw32-windres >/dev/null &&
  command -v wine >/dev/null &&
  { command -v wine64 >/dev/null || [ -x /usr/lib/wine/wine64 ]; } &&
  dpkg -s wine32:i386 >/dev/null 2>&1 &&
  [ -f /usr/src/googletest/CMakeLists.txt ] &&
  command -v icotool >/dev/null &&
  command -v Xvfb >/dev/null &&
  command -v import >/dev/null &&
  dpkg -s imagemagick >/dev/null 2>&1 &&
  command -v osslsigncode >/dev/null &&
  command -v openssl >/dev/null &&
  command -v python3 >/dev/null &&
  command -v clang-format >/dev/null &&
  command -v wixl >/dev/null &&
  command -v msibuild >/dev/null &&
  command -v msiinfo >/dev/null
}

if have_all; then
  echo "bootstrap: everything is installed"
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends \
  cmake make \
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix \
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 \
  wine wine64 wine32:i386 \
  googletest \
  icoutils xvfb x11-utils imagemagick \
  osslsigncode openssl python3 clang-format \
  msitools wixl
echo "bootstrap: done"
