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
echo "install test passed"
