# Shared by scripts/run and scripts/screenshots: building the program for the stand-in service,
# starting that service and a virtual display. Source it; it defines functions only.

# Waits up to ten seconds for a command to succeed.
wait_for() {
  local _
  for _ in $(seq 100); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# Waits up to ten seconds for file $2 to hold something, while process $1 still runs.
wait_for_output_of() {
  local _
  for _ in $(seq 100); do
    [ -s "$2" ] && return 0
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Refuses anything but a port number; $1 names the setting, $2 is its value.
check_port() {
  if ! [[ "$2" =~ ^[0-9]+$ ]] || (($2 < 1 || $2 > 65535)); then
    echo "$(basename "$0"): $1 must be a port number from 1 to 65535, not '$2'" >&2
    exit 2
  fi
}

# Installs what is missing (without root: tells how, and to start the calling script again) and
# builds into $1 the program for a stand-in service on 127.0.0.1:$2, with the tools; further
# arguments name the targets to build (all when none).
build_for_standin() {
  local root build=$1 port=$2
  shift 2
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  bash "$root/scripts/install-deps" "$0"
  cmake -S "$root" -B "$build" -G Ninja \
    -DTOLVEX_BUILD_TOOLS=ON -DTOLVEX_BUILD_TESTS=OFF \
    -DTOLVEX_SERVICE_URL="http://127.0.0.1:$port" >/dev/null
  if [ $# -gt 0 ]; then
    cmake --build "$build" --target "$@"
  else
    cmake --build "$build"
  fi
}

# Starts the stand-in service of build $1 on port $2 with its output in $3, and sets
# standin_pid. Its standard input is the caller's (it reads new addresses from there); without
# the explicit redirection a background job would get /dev/null. Returns non-zero when it does
# not come up: its first line, the base address, is written only once it listens.
start_standin() {
  "$1/tools/standin-service/tolvex-standin" --port "$2" <&0 >"$3" &
  standin_pid=$!
  wait_for_output_of "$standin_pid" "$3"
}

# Starts Xvfb on a display number it picks itself (written to $1), exports DISPLAY and sets
# xvfb_pid. Returns non-zero when it does not come up.
start_virtual_display() {
  Xvfb -displayfd 4 -screen 0 1280x800x24 -nolisten tcp 4>"$1" 2>/dev/null &
  xvfb_pid=$!
  wait_for_output_of "$xvfb_pid" "$1" || return 1
  DISPLAY=":$(tr -d '[:space:]' <"$1")"
  export DISPLAY
}
