#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that a catalogue translates every text that the sources mark for translation
# (Messages::text, Messages::format and englishText), with no translation left fuzzy or empty.
#   check_catalogue.sh CATALOGUE.po SOURCE...
set -euo pipefail
catalogue=$1
shift
# xgettext leaves the template's character set unnamed; the sources are UTF-8.
xgettext --language=C++ --from-code=UTF-8 --keyword=text --keyword=format --keyword=englishText -o - "$@" |
    sed 's/charset=CHARSET/charset=UTF-8/' | msgcmp "$catalogue" -
