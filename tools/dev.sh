#!/usr/bin/env bash
# Kelvaro's front door: install what is missing, build, then run the app or the tests.
#   bash tools/dev.sh run    build (debug) and start the app on the desktop, against the local
#                            stand-in service unless KELVARO_API_URL names another
#   bash tools/dev.sh test   build (Address + UB sanitizers) and run the whole test suite
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-httpserver-dev qt6-qpa-plugins libgl-dev
  qt6-positioning-dev libqt6positioning6-plugins openjdk-17-jdk-headless
  qcoro-qt6-dev qtkeychain-qt6-dev rapidjson-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-dejavu-core dbus dbus-bin gnome-keyring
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
  ./build/debug/tools/dev_service/kelvaro_dev_service --port 0 --local-tiles \
    --data "$state/service.json" > "$announce" 2> "$state/service.log" &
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

case "${1:-}" in
  run)
    install_missing_packages
    build debug
    shift
    [ -n "${KELVARO_API_URL:-}" ] || start_dev_service
    ./build/debug/src/main/kelvaro "$@"
    ;;
  test)
    install_missing_packages
    build asan
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
    export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    ctest --preset asan -j "$JOBS"
    ;;
  *)
    echo "usage: bash tools/dev.sh run|test" >&2
    exit 2
    ;;
esac
