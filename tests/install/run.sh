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
# The installed include folder holds exactly the public headers.
diff <(cd "$src/vorp/include/vorp" && ls) <(cd "$prefix/include/vorp" && ls) \
  || { echo "installed headers differ from vorp/include/vorp"; exit 1; }
for page in dunskip vorp; do
  man -l "$prefix/share/man/man1/$page.1" >/dev/null 2>&1 || { echo "manual page $page.1 does not render"; exit 1; }
done

gen=(); command -v ninja >/dev/null && gen=(-G Ninja)
cmake -S "$src/examples" -B "$work/example" "${gen[@]}" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/example" >/dev/null
(cd "$work" && "$work/example/vorp_example" "$work/cmake.vorp")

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
echo "install test passed"
