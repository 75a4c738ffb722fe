#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every C++ file reaches the standard header of each standard name it uses in the table below
through its own includes: directly, or through the project's headers that it includes. What a
standard header brings along besides its own names differs between compilers (GCC 14's <vector>
no longer brings <algorithm>), so a file that leans on it builds on one release and not on
the next; so do Qt's and GoogleTest's headers, which count for nothing here.
    check_includes.py SOURCE_DIR
"""
import pathlib
import re
import sys

FOLDERS = ("engine", "job", "command_line", "window", "tests", "bench")
# A project header is found beside the file, from the top of the tree, or from tests/.
INCLUDE_ROOTS = ("", "tests")

HEADER_OF = {
    name: header
    for header, names in {
        "algorithm": "all_of any_of none_of find find_if find_if_not sort stable_sort clamp min max minmax "
        "copy copy_n copy_if fill fill_n equal count count_if remove_if reverse transform lower_bound "
        "upper_bound unique search mismatch max_element min_element binary_search partition rotate",
        "array": "array",
        "atomic": "atomic",
        "chrono": "chrono",
        "condition_variable": "condition_variable",
        "cstddef": "size_t ptrdiff_t byte",
        "cstdint": "uint8_t uint16_t uint32_t uint64_t int8_t int16_t int32_t int64_t uintmax_t intmax_t uintptr_t",
        "cstring": "memcpy memset memcmp memchr strlen strerror strcmp",
        "deque": "deque",
        "filesystem": "filesystem",
        "fstream": "ifstream ofstream fstream",
        "functional": "function",
        "iostream": "cout cerr clog",
        "iterator": "istreambuf_iterator back_inserter distance next prev",
        "limits": "numeric_limits",
        "map": "map",
        "memory": "unique_ptr shared_ptr weak_ptr make_unique make_shared enable_shared_from_this",
        "mutex": "mutex lock_guard unique_lock scoped_lock",
        "numeric": "accumulate iota gcd lcm reduce midpoint inner_product partial_sum",
        "optional": "optional nullopt",
        "set": "set",
        "span": "span",
        "sstream": "ostringstream istringstream stringstream",
        "stdexcept": "runtime_error logic_error invalid_argument out_of_range",
        "string": "string to_string stoi stoul stoull stod getline",
        "string_view": "string_view",
        "system_error": "error_code system_error error_category generic_category system_category errc "
        "make_error_code",
        "thread": "thread this_thread",
        "tuple": "tuple tie",
        "unordered_map": "unordered_map",
        "utility": "pair exchange make_pair in_place",
        "variant": "variant get_if visit holds_alternative",
        "vector": "vector",
    }.items()
    for name in names.split()
}
# The C headers declare the same names.
C_HEADER = {"cstddef": "stddef.h", "cstdint": "stdint.h", "cstring": "string.h"}

SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>', re.MULTILINE)
LOCAL_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
# A standard name, also the one after std::chrono:: or std::this_thread::.
STD_NAME = re.compile(r'\bstd::(?:(chrono|this_thread)::)?(\w+)')
COMMENT_OR_STRING = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"', re.DOTALL)


def reached_headers(path, top, seen):
    """The standard headers that `path` includes, itself or through the project's headers."""
    if path in seen:
        return set()
    seen.add(path)
    text = path.read_text(encoding="utf-8")
    headers = set(SYSTEM_INCLUDE.findall(text))
    for name in LOCAL_INCLUDE.findall(text):
        for base in (path.parent, *(top / root for root in INCLUDE_ROOTS)):
            if (base / name).is_file():
                headers |= reached_headers((base / name).resolve(), top, seen)
                break
    return headers


def missing_headers(path, top):
    code = COMMENT_OR_STRING.sub('""', path.read_text(encoding="utf-8"))
    reached = reached_headers(path.resolve(), top, set())
    missing = {}
    for scope, name in STD_NAME.findall(code):
        for used in filter(None, (scope, name)):
            header = HEADER_OF.get(used)
            if header and header not in reached and C_HEADER.get(header) not in reached:
                missing.setdefault(header, set()).add(used)
    return missing


def main():
    top = pathlib.Path(sys.argv[1]).resolve()
    failures = 0
    for folder in FOLDERS:
        for path in sorted((top / folder).rglob("*")):
            if path.suffix not in (".cpp", ".h"):
                continue
            for header, names in sorted(missing_headers(path, top).items()):
                print(f"{path.relative_to(top)}: uses std::{', std::'.join(sorted(names))} "
                      f"without including <{header}>")
                failures += 1
    if failures:
        print(f"{failures} missing include(s)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
