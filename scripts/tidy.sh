#!/usr/bin/env bash
# clang-tidy (the checks of .clang-tidy) on the programs' C++ files (not the tests') changed since
# a base commit: the one .ci/tidy-base names (the tree as it last landed), or the parent commit
# when that is not in this clone. A finding fails the run.
#   tidy.sh BUILD_DIR [BASE]
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$1"
cd "$root"
base="${2:-$(cat .ci/tidy-base 2>/dev/null || true)}"
if [ -z "$base" ] || ! git cat-file -e "$base^{commit}" 2>/dev/null; then base="HEAD~1"; fi
git cat-file -e "$base^{commit}" 2>/dev/null || { echo "TIDY: no base commit, nothing to check"; exit 0; }
mapfile -t files < <(git diff --name-only --diff-filter=AM "$base" HEAD -- '*.cpp' |
                     grep -E '^(common|park|office|host|calls|platform)/' || true)
# Only files the build compiles have a compile command to check them with; a file whose change
# only moved its includes and blank lines has nothing new to check.
checked=()
for f in "${files[@]}"; do
  grep -q "\"file\": \"$root/$f\"" "$build/compile_commands.json" || continue
  git diff -U0 "$base" HEAD -- "$f" | grep -E '^[-+]' | grep -vE '^(\+\+\+|---) ' |
    grep -qvE '^[-+](#include .*)?[[:space:]]*$' && checked+=("$f")
done
if [ ${#checked[@]} -eq 0 ]; then echo "TIDY: no changed C++ file since $base"; exit 0; fi
echo "TIDY: ${#checked[@]} changed files since $base"
# GCC's precompiled headers are no use to clang: its compile commands leave them out, so it
# parses the headers themselves.
mkdir -p "$build/tidy"
sed -E 's# -include [^ ]*cmake_pch\.hxx##g; s# -Winvalid-pch##g' "$build/compile_commands.json" \
  >"$build/tidy/compile_commands.json"
run-clang-tidy -quiet -p "$build/tidy" -j "${ORNIS_TIDY_JOBS:-2}" \
  -extra-arg=-Wno-unknown-warning-option "${checked[@]/#/$root/}" >"$build/tidy.txt" 2>&1
rc=$?
grep -E 'warning:|error:' "$build/tidy.txt" | grep -v '^[0-9]* warnings generated' | sort -u | head -n 100
[ "$rc" -eq 0 ] && echo "TIDY: clean" || echo "TIDY: findings above (full text in $build/tidy.txt)"
exit "$rc"
