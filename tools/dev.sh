#!/usr/bin/env bash
# Kelvaro's front door: install what is missing, build, then run the app or the tests.
#   bash tools/dev.sh run    build (debug) and start the app on the desktop, against the local
#                            stand-in service unless KELVARO_API_URL names another
#   bash tools/dev.sh test   build (Address + UB sanitizers) and run the whole test suite, the
#                            threaded modules' tests under ThreadSanitizer, then each fuzz target
#                            for a few seconds (when clang is installed)
#   bash tools/dev.sh fuzz [SECONDS] [TARGET...]
#                            a longer run of the fuzz targets (default 600 s each, all targets)
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6sql6-sqlite libgl-dev
  qt6-positioning-dev libqt6positioning6-plugins openjdk-17-jdk-headless
  qcoro-qt6-dev qtkeychain-qt6-dev rapidjson-dev libsimdjson-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev gpsbabel libxml2-utils libdeflate-dev
  python3-gpxpy
  clang-14 libclang-rt-14-dev clang-format
  fonts-dejavu-core dbus dbus-bin gnome-keyring
  libqrencode-dev zbar-tools libgeographiclib-dev
  qt6-l10n-tools qt6-tools-dev
  xdg-utils desktop-file-utils
)

install_missing_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

# KELVARO_JOBS caps build and test parallelism (default: every core).
JOBS=${KELVARO_JOBS:-$(nproc)}

build() {
  local preset=$1
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$JOBS"
}

# Starts the development stand-in service on a free loopback port, keeps its state under
# build/debug/dev-service, and points the app at it.
start_dev_service() {
  local state="$PWD/build/debug/dev-service"
  mkdir -p "$state"
  local announce="$state/announce.txt"
  : > "$announce"
  # The state file of earlier versions becomes the database at its first start.
  if [ -f "$state/service.json" ] && [ ! -e "$state/service.db" ]; then
    mv "$state/service.json" "$state/service.db"
  fi
  ./build/debug/tools/dev_service/kelvaro_dev_service --port 0 --local-tiles \
    --data "$state/service.db" > "$announce" 2> "$state/service.log" &
  DEV_SERVICE_PID=$!
  trap 'kill "$DEV_SERVICE_PID" 2>/dev/null || true' EXIT
  for _ in $(seq 100); do
    grep -q '^Listening on ' "$announce" && break
    sleep 0.1
  done
  KELVARO_API_URL=$(sed -n 's/^Listening on //p' "$announce" | head -n 1)
  if [ -z "$KELVARO_API_URL" ]; then
    echo "The stand-in service did not start; see $state/service.log" >&2
    exit 1
  fi
  export KELVARO_API_URL
  echo "Stand-in service at $KELVARO_API_URL (log: $state/service.log)"
}

have_fuzz_compiler() {
  command -v clang++-14 >/dev/null
}

# Runs fuzz targets one after another, each for $1 seconds, from the committed seeds into a
# working corpus under build/fuzz; prints each target's executions at the end.
long_fuzz_run() {
  local seconds=$1
  shift
  local targets=("$@")
  [ ${#targets[@]} -gt 0 ] || mapfile -t targets < <(find tests/fuzz/seeds -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort)
  local dir=build/fuzz/tests/fuzz
  local summary=()
  for t in "${targets[@]}"; do
    mkdir -p "$dir/corpus/$t" "$dir/artifacts"
    echo "== fuzz_$t for $seconds s"
    "$dir/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$dir/artifacts/$t-" "$dir/corpus/$t" "tests/fuzz/seeds/$t" \
      2> "$dir/$t.log" || { tail -n 40 "$dir/$t.log"; exit 1; }
    summary+=("fuzz_$t: $(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/$t.log") executions")
  done
  printf '%s\n' "${summary[@]}"
}

case "${1:-}" in
  run)
    install_missing_packages
    build debug
    shift
    # kelvaro: links (xdg-open, a browser, another app) reach this build from now on.
    bash tools/register_desktop.sh build/debug/src/main/kelvaro ||
      echo "warning: the desktop entry for kelvaro: links could not be registered" >&2
    [ -n "${KELVARO_API_URL:-}" ] || start_dev_service
    ./build/debug/src/main/kelvaro "$@"
    ;;
  test)
    install_missing_packages
    build asan
    # The leak checker's reading of dynamic TLS mistakes glibc's layout for an old one whenever a
    # block happens to start at a certain page offset, and then crashes at exit (a known fault of
    # the sanitizer runtime, google/sanitizers#1322); not intercepting __tls_get_addr avoids it.
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0"
    export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    ctest --preset asan -j "$JOBS"
    # The threads (store writer, network thread, client workers, map pool) under ThreadSanitizer.
    build tsan
    ctest --preset tsan -j "$JOBS"
    if have_fuzz_compiler; then
      build fuzz
      ctest --preset fuzz -j "$JOBS"
    fi
    ;;
  fuzz)
    install_missing_packages
    build fuzz
    shift
    seconds=${1:-600}
    [ $# -gt 0 ] && shift
    long_fuzz_run "$seconds" "$@"
    ;;
  *)
    echo "usage: bash tools/dev.sh run|test|fuzz [SECONDS] [TARGET...]" >&2
    exit 2
    ;;
esac
