#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian 12 packages that Quorvel needs and that are missing.
#   tools/install-deps.sh          build and run the program
#   tools/install-deps.sh --tests  also what the tests need
set -euo pipefail

# dpkg-dev and file: the .deb's dependencies are found with dpkg-shlibdeps, on the files that
# `file` tells are programs. gettext: msgfmt builds the command line's catalogues.
packages=(cmake make g++ pkg-config dpkg-dev file gettext qt6-base-dev libmpg123-dev libsdl2-dev libsoundtouch-dev
          fonts-wqy-microhei qt6-translations-l10n libgtest-dev libgmock-dev libbenchmark-dev)
if [[ "${1:-}" == "--tests" ]]; then
    packages+=(lame id3v2 sox mpg123 python3-fusepy clang-14 libclang-rt-14-dev desktop-file-utils appstream lintian)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
