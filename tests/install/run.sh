#!/usr/bin/env bash
# run.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1; src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/dunskip bin/vorp share/man/man1/dunskip.1 share/man/man1/vorp.1 include/vorp/vorp.h lib/cmake/vorp/vorpConfig.cmake lib/pkgconfig/vorp.pc; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
# The installed include folder holds exactly the public headers, vorp/version.h made from
# its template among them.
diff <(cd "$src/vorp/include/vorp" && ls | sed 's/\.h\.in$/.h/' | sort) <(cd "$prefix/include/vorp" && ls | sort) \
  || { echo "installed headers differ from vorp/include/vorp"; exit 1; }
for page in dunskip vorp; do
  man -l "$prefix/share/man/man1/$page.1" >/dev/null 2>&1 || { echo "manual page $page.1 does not render"; exit 1; }
done

gen=(); command -v ninja >/dev/null && gen=(-G Ninja)
cmake -S "$src/examples" -B "$work/example" "${gen[@]}" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/example" >/dev/null
(cd "$work" && "$work/example/vorp_example" "$work/cmake.vorp")
# It runs again on the file it made; help and an unknown option make no file.
(cd "$work" && "$work/example/vorp_example" "$work/cmake.vorp") >/dev/null \
  || { echo "the example failed on its own file"; exit 1; }
(cd "$work" && "$work/example/vorp_example" --help) | grep -q '^Usage: vorp_example FILE' \
  || { echo "the example's --help printed no usage"; exit 1; }
status=0; (cd "$work" && "$work/example/vorp_example" --bogus 2>/dev/null) || status=$?
[ "$status" = 2 ] && [ ! -e "$work/--bogus" ] && [ ! -e "$work/--help" ] \
  || { echo "the example took an option for a file name (status $status)"; exit 1; }

flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs vorp)
# shellcheck disable=SC2086
g++ -o "$work/example_pc" "$src/examples/vorp_example.cpp" $flags
"$work/example_pc" "$work/pkgconfig.vorp"
[ "$("$prefix/bin/vorp" check "$work/pkgconfig.vorp")" = OK ] || { echo "installed vorp check failed"; exit 1; }
# The engine's internals cannot be reached through the installed package: a program that
# includes one of them does not compile, through CMake or through pkg-config.
cat > "$work/internal.cpp" <<'EOF2'
#include <vorp/vorp.h>
#include <vorp/node.h>
int main() { return 0; }
EOF2
# shellcheck disable=SC2086
if g++ -std=c++20 -fsyntax-only "$work/internal.cpp" $flags 2>/dev/null; then
  echo "an internal header compiled through the installed package"; exit 1
fi
mkdir -p "$work/internal_cmake"
cat > "$work/internal_cmake/CMakeLists.txt" <<'EOF2'
cmake_minimum_required(VERSION 3.25)
project(internal LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(vorp CONFIG REQUIRED)
add_executable(internal ../internal.cpp)
target_link_libraries(internal PRIVATE vorp::vorp)
EOF2
cmake -S "$work/internal_cmake" -B "$work/internal_build" "${gen[@]}" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
if cmake --build "$work/internal_build" >/dev/null 2>&1; then
  echo "an internal header compiled through the installed CMake package"; exit 1
fi

# One version everywhere: the project's (CMakeLists.txt), in the headers' macros, the
# library, the pkg-config file, the CMake package and both programs.
version=$(sed -n 's/^project(dunskip VERSION \([0-9.]*\) .*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || { echo "no project version in CMakeLists.txt"; exit 1; }
cat > "$work/version.cpp" <<'EOF2'
#include <vorp/vorp.h>
#include <cstdio>
#define TEXT(x) #x
#define NUMBERS(a, b, c) TEXT(a) "." TEXT(b) "." TEXT(c)
int main() {
  std::printf("%s %s %s\n", NUMBERS(VORP_VERSION_MAJOR, VORP_VERSION_MINOR, VORP_VERSION_PATCH),
              VORP_VERSION_STRING, vorp::Version().data());
}
EOF2
# shellcheck disable=SC2086
g++ -o "$work/version" "$work/version.cpp" $flags
[ "$("$work/version")" = "$version $version $version" ] || { echo "headers or library: $("$work/version"), not $version"; exit 1; }
[ "$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --modversion vorp)" = "$version" ] \
  || { echo "pkg-config version is not $version"; exit 1; }
grep -q "PACKAGE_VERSION \"$version\"" "$prefix/lib/cmake/vorp/vorpConfigVersion.cmake" \
  || { echo "CMake package version is not $version"; exit 1; }
[ "$("$prefix/bin/vorp" --version)" = "vorp $version" ] || { echo "vorp --version is not $version"; exit 1; }
[ "$("$prefix/bin/dunskip" -version)" = "dunskip $version" ] || { echo "dunskip -version is not $version"; exit 1; }
for page in dunskip vorp; do
  grep -q "^\.TH .* \"$page $version\" " "$prefix/share/man/man1/$page.1" \
    || { echo "manual page $page.1 does not say version $version"; exit 1; }
done

# Every public header compiles alone without a warning under strict flags, so that a
# program built with them (and -Werror) can use the library.
strict=(-std=c++20 -Wall -Wextra -Wpedantic -Wconversion -Werror -fsyntax-only)
for h in "$prefix"/include/vorp/*.h; do
  printf '#include <vorp/%s>\n' "$(basename "$h")" > "$work/header.cpp"
  # shellcheck disable=SC2086
  g++ "${strict[@]}" "$work/header.cpp" $flags || { echo "$(basename "$h") is not clean under ${strict[*]}"; exit 1; }
done

# An error left unread is a warning (an error under -Werror): a call that returns an Error,
# and one that returns it beside a result. Discarded explicitly, the same call compiles.
for call in 'db.Close()' 'db.Begin(false)' 'tx.CreateBucket(vorp::Bytes::of("b"))' 'tx.Commit()'; do
  for discard in '(void)' ''; do
    printf '#include <vorp/vorp.h>\nvoid f(vorp::DB& db, vorp::Tx& tx) { (void)db; (void)tx; %s%s; }\n' "$discard" "$call" > "$work/ignored.cpp"
    # shellcheck disable=SC2086
    if g++ "${strict[@]}" "$work/ignored.cpp" $flags 2>/dev/null; then compiled=yes; else compiled=no; fi
    [ "$compiled" = "$([ -n "$discard" ] && echo yes || echo no)" ] \
      || { echo "\"$discard$call;\" compiled: $compiled"; exit 1; }
  done
done

echo "install test passed"
