#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the .deb from a built tree, unpacks it into a fresh folder as dpkg would install it,
# and checks what a desktop needs from it: the program, its desktop entry, its icons and its
# AppStream metainfo in their places, pointing at each other, accepted by the freedesktop and
# AppStream validators; dependencies on the Debian packages the program runs on; the licence of
# the LICENSE file in Debian's copyright file; and, where lintian is installed, a package that
# Debian's checker has nothing to say about, down to its pedantic and informational tags.
#   check_deb_package.sh BUILD_DIR
set -euo pipefail

build_dir=$1
app_id=io.github.quorvel.Quorvel
icon_sizes=(16 32 48 64 128 256)
runtime_packages=(libqt6widgets6 libmpg123-0 libsdl2-2.0-0 fonts-wqy-microhei qt6-translations-l10n)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
die() { echo "FAIL: $*" >&2; exit 1; }

for tool in cpack dpkg-deb dpkg-shlibdeps file desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || die "$tool is missing (tools/install-deps.sh --tests installs it)"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The package.
cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; die "cpack could not build the package"; }
deb="$work/out/quorvel_1.0_$(dpkg --print-architecture).deb"
[[ -f $deb ]] || die "cpack made no $(basename "$deb"): $(ls "$work/out")"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == quorvel ]] || fail "package name is '$(field Package)', not quorvel"
[[ $(field Version) == 1.0 ]] || fail "package version is '$(field Version)', not 1.0"
# Depends lists "name (>= version)" entries separated by commas; compare the names only.
# A library renamed for 64-bit time (Debian 13's libmpg123-0t64) is the same dependency.
depends=$(field Depends | tr ',' '\n' | sed -E 's/^ *//; s/[ (].*//')
for package in "${runtime_packages[@]}"; do
    grep -Eqx "${package}(t64)?" <<<"$depends" || fail "Depends lacks $package: $(field Depends)"
done

# The installed files.
root="$work/root"
dpkg -x "$deb" "$root"
desktop_file=usr/share/applications/$app_id.desktop
metainfo_file=usr/share/metainfo/$app_id.metainfo.xml
svg_icon=usr/share/icons/hicolor/scalable/apps/$app_id.svg

[[ -x $root/usr/bin/quorvel && $(head -c4 "$root/usr/bin/quorvel") == $'\x7fELF' ]] ||
    fail "usr/bin/quorvel is not an executable program"
for file in "$desktop_file" "$metainfo_file" "$svg_icon"; do
    [[ -s $root/$file ]] || fail "$file is missing"
done
grep -q '<svg' "$root/$svg_icon" 2>/dev/null || fail "$svg_icon is not an SVG picture"

# A PNG's width and height are the big-endian 32-bit words at bytes 16 and 20.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }'; }
for size in "${icon_sizes[@]}"; do
    png=usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
    if [[ ! -s $root/$png ]]; then
        fail "$png is missing"
    elif [[ $(head -c8 "$root/$png" | od -An -tx1 | tr -d ' \n') != 89504e470d0a1a0a ]]; then
        fail "$png is not a PNG picture"
    elif [[ $(png_size "$root/$png") != "${size}x${size}" ]]; then
        fail "$png is $(png_size "$root/$png") pixels, not ${size}x${size}"
    fi
done

# The command line in Chinese: its catalogue where the installed program looks for it, and its
# manual page; a Chinese locale gets the Chinese help even where it was never generated.
catalogue=usr/share/locale/zh_CN/LC_MESSAGES/quorvel.mo
for file in "$catalogue" usr/share/man/zh_CN/man1/quorvel.1.gz usr/share/man/man1/quorvel.1.gz; do
    [[ -s $root/$file ]] || fail "$file is missing"
done
# man-db reads a page's encoding from its first line; without it, it takes Chinese for GBK.
[[ $(zcat "$root/usr/share/man/zh_CN/man1/quorvel.1.gz" 2>/dev/null | head -n 1) == "'\\\" -*- coding: UTF-8 -*-" ]] ||
    fail "the Chinese manual page does not declare its encoding on its first line"
help_under() { env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG="$1" "$root/usr/bin/quorvel" --help | head -1; }
if [[ -x $root/usr/bin/quorvel ]]; then
    [[ $(help_under zh_CN.UTF-8) == 用法：* ]] || fail "the installed program's help is not Chinese under zh_CN.UTF-8"
    [[ $(help_under C.UTF-8) == Usage:* ]] || fail "the installed program's help is not English under C.UTF-8"
fi

# Nothing outside the program's and the desktop's own folders (no build paths, no /usr/local).
stray=$(cd "$root" && find . -type f ! -path './usr/bin/*' ! -path './usr/share/*')
[[ -z $stray ]] || fail "the package holds files outside usr/bin and usr/share: $stray"

# The pieces name each other: the menu entry runs the installed program with the installed
# icon, and the metainfo launches the installed menu entry.
if [[ -s $root/$desktop_file ]]; then
    key() { sed -n "s/^$1=//p" "$root/$desktop_file"; }
    [[ -x $root/usr/bin/$(key Exec | cut -d' ' -f1) ]] || fail "Exec=$(key Exec) is not the installed program"
    # "Open with" passes the chosen file only where Exec says where it goes.
    [[ " $(key Exec) " == *" %f "* ]] || fail "Exec=$(key Exec) does not take the file it opens (%f)"
    [[ $(key Icon) == "$app_id" ]] || fail "Icon=$(key Icon) is not the installed icon $app_id"
    [[ -n $(key 'Name\[zh_CN\]') ]] || fail "the desktop entry has no Chinese name"
    [[ $(key GenericName) == "MP3 Cutter" ]] || fail "GenericName=$(key GenericName), not MP3 Cutter"
    [[ ";$(key MimeType)" == *";audio/mpeg;"* ]] || fail "MimeType=$(key MimeType) lacks audio/mpeg"
    [[ ";$(key Categories)" == *";AudioVideo;"* ]] || fail "Categories=$(key Categories) lacks AudioVideo"
    # desktop-file-validate exits 0 on some errors ("will be fatal in the future"), so any
    # message it prints counts as a rejection.
    if ! verdict=$(desktop-file-validate "$root/$desktop_file" 2>&1) || [[ -n $verdict ]]; then
        fail "desktop-file-validate rejects $desktop_file: $verdict"
    fi
fi
if [[ -s $root/$metainfo_file ]]; then
    grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$root/$metainfo_file" ||
        fail "the metainfo does not launch $app_id.desktop"
    grep -Eq '<image[^>]*>https://[^<]+\.png</image>' "$root/$metainfo_file" ||
        fail "the metainfo has no screenshot"
    appstreamcli validate --no-net "$root/$metainfo_file" || fail "appstreamcli rejects $metainfo_file"
    appstreamcli validate-tree --no-net "$root" || fail "appstreamcli rejects the installed tree"
fi

# One release, named alike by the package, the metainfo, the changelog and the manual page:
# the same version, and the same date in the last three.
changelog_file=usr/share/doc/quorvel/changelog.gz
manual_file=usr/share/man/man1/quorvel.1.gz
if [[ -s $root/$metainfo_file && -s $root/$changelog_file && -s $root/$manual_file ]]; then
    version=$(field Version)
    release=$(grep -o '<release [^>]*>' "$root/$metainfo_file")
    changelog_head=$(zcat "$root/$changelog_file" | head -n 1)
    changelog_date=$(zcat "$root/$changelog_file" | sed -n 's/^ -- .*>  //p' | head -n 1)
    manual_header=$(zcat "$root/$manual_file" | grep '^\.TH ')
    [[ $release == *"version=\"$version\""* ]] || fail "the metainfo's release is not $version: $release"
    [[ $changelog_head == "quorvel ($version) "* ]] || fail "the changelog's entry is not $version: $changelog_head"
    [[ $manual_header == *"\"Quorvel $version\""* ]] || fail "the manual page is not of $version: $manual_header"
    date=$(sed -n 's/.* date="\([^"]*\)".*/\1/p' <<<"$release")
    [[ $(LC_ALL=C date -u -R -d "$date" 2>/dev/null) == "$changelog_date" ]] ||
        fail "the changelog's date ($changelog_date) is not the metainfo's ($date)"
    [[ $manual_header == ".TH QUORVEL 1 \"$date\" "* ]] ||
        fail "the manual page's date is not the metainfo's ($date): $manual_header"
else
    fail "the metainfo, the changelog or the manual page is missing"
fi

# The copyright file grants what LICENSE grants: its licence text, unfolded from Debian's
# indented form (" ." for an empty line), is LICENSE's text after the copyright line.
copyright_file=usr/share/doc/quorvel/copyright
if [[ -s $root/$copyright_file ]]; then
    granted=$(sed -n '/^License: /,/^$/p' "$root/$copyright_file" | sed '1d; /^$/d; s/^ //; s/^\.$//')
    licensed=$(sed '1,/^Copyright/d' "$source_dir/LICENSE" | sed '1{/^$/d}')
    [[ $granted == "$licensed" ]] || fail "$copyright_file does not hold the licence text of LICENSE"
else
    fail "$copyright_file is missing"
fi

# Debian's own checker, with every tag it can show. Its tags name their cause; the explanations
# (--info) say what Debian expects instead.
if command -v lintian >/dev/null; then
    if ! verdict=$(lintian --pedantic --display-info --display-experimental --info \
                       --fail-on error,warning,info,pedantic,experimental "$deb" 2>&1); then
        fail "lintian reports on $(basename "$deb"):"$'\n'"$verdict"
    fi
else
    echo "lintian is not installed: Debian's own checks of the package are left out" >&2
fi

if [[ $failures -ne 0 ]]; then
    echo "$failures check(s) of $(basename "$deb") failed" >&2
    exit 1
fi
echo "$(basename "$deb"): contents, dependencies and metadata are as installed desktops need them"
