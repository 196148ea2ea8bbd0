#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite twice:
# a plain build and one under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

passed=0 failed=0 skipped=0 status=0

run_suite() {
  local dir=$1; shift
  echo "== $(basename "$dir") build"
  "$root/scripts/build.sh" "$dir" "$@"
  local log="$dir/ctest.log"
  (cd "$dir" && ctest --output-on-failure -j"$(nproc)") | tee "$log" || status=1
  local total failures skips
  total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)
  failures=$(sed -n 's/.*, \([0-9]*\) tests failed out of.*/\1/p' "$log" | tail -n 1)
  skips=$(grep -c '(Skipped)$' "$log" || true)
  [ -n "$total" ] || { status=1; return; }
  passed=$((passed + total - failures - skips))
  failed=$((failed + failures))
  skipped=$((skipped + skips))
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_suite "$root/build/sanitize" -DTAVISK_SANITIZE=ON
run_suite "$root/build/plain"

# Both builds together; a test skips where it cannot run (as root, under
# the sanitizers) and says why in its output.
echo "tests: $passed passed, $failed failed, $skipped skipped"
exit $status
