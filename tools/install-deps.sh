#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages (Debian 12 or 13) that Quorvel needs and that are missing.
#   tools/install-deps.sh          what the program needs to build and run
#   tools/install-deps.sh --tests  also what the tests and the benchmarks need
# The screen shows one line naming what is installed; apt's and dpkg's output goes to
# build/logs/install-deps.log, whose end is shown when the install fails.
set -euo pipefail
cd "$(dirname "$0")/.."

# The program. dpkg-dev and file: the package's dependencies are found by dpkg-shlibdeps, on the
# files that `file` tells are programs. gettext: msgfmt builds the command line's catalogues.
packages=(cmake make g++ pkg-config dpkg-dev file gettext
          qt6-base-dev qt6-translations-l10n libmpg123-dev libsdl2-dev libsoundtouch-dev fonts-wqy-microhei)

# The tests and the benchmarks. python3: the include check and the failing FUSE mirror. clang,
# libclang-rt-dev and llvm: the release's own clang, its sanitizer and fuzzer runtime and its
# llvm-symbolizer, whatever version the release has.
tests=(libgtest-dev libgmock-dev libbenchmark-dev
       lame id3v2 sox mpg123 python3 python3-fusepy
       clang libclang-rt-dev llvm
       desktop-file-utils appstream lintian)

case "${1:-}" in
"") ;;
--tests) packages+=("${tests[@]}") ;;
*)
    echo "usage: $0 [--tests]" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

source tools/logged.sh
sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
install_missing() {
    "${sudo[@]}" apt-get update &&
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}
log=build/logs/install-deps.log
echo "== installing ${missing[*]} (log: $log)"
logged "$log" "the packages could not be installed" install_missing
