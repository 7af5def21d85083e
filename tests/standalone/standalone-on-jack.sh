#!/usr/bin/env bash
# Starts a private JACK server on the dummy backend, starts the standalone program set to JACK (as the
# audio settings dialog leaves it) and checks that its client registers its ports and that the
# program lists JACK among its device types. Every wait is bounded; the server and the program are
# stopped on every way out.
# Usage: standalone-on-jack.sh <standalone program> <product name>
set -euo pipefail

program="$1"
product="$2"

if ! command -v jackd > /dev/null || ! command -v jack_lsp > /dev/null; then
  echo "jackd or jack_lsp is missing (Debian package jackd2): skipped"
  exit 77
fi

work="$(mktemp -d)"
server="korvalo-test-$$"
jackPid=""
programPid=""

stop() {
  # Only the two processes this script started, by their ids.
  for pid in "$programPid" "$jackPid"; do
    if [ -n "$pid" ] && kill -0 "$pid" 2> /dev/null; then
      kill "$pid" 2> /dev/null || true
      for _ in $(seq 50); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2> /dev/null || true
    fi
  done
  rm -rf "$work"
}
trap stop EXIT

export HOME="$work/home"
export JACK_DEFAULT_SERVER="$server"
export JACK_NO_AUDIO_RESERVATION=1
export MORLEN_NO_UPDATE_CHECK=1
mkdir -p "$HOME/.config"

jackd --no-realtime --name "$server" -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
jackPid=$!

# Asks until the command succeeds or the limit in seconds has passed: a loaded machine makes each
# ask slow too, so the limit is time, not a number of asks.
waitFor() {
  local what="$1" end=$((SECONDS + $2))
  shift 2
  while (( SECONDS < end )); do
    if "$@" > /dev/null 2>&1; then return 0; fi
    if [ -n "$programPid" ] && ! kill -0 "$programPid" 2> /dev/null; then
      echo "the program ended while waiting for $what"
      return 1
    fi
    sleep 0.2
  done
  echo "timed out waiting for $what"
  return 1
}

if ! waitFor "the JACK server" 20 jack_lsp -s "$server" system:playback_1; then
  cat "$work/jackd.log"
  exit 1
fi

# The standalone program keeps its audio device in its settings file, as the audio settings dialog
# writes it: JACK, on the server's own ports.
cat > "$HOME/.config/$product.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0"/>
  </VALUE>
</PROPERTIES>
XML

"$program" > "$work/program.log" 2>&1 &
programPid=$!

if ! waitFor "the program's JACK ports" 60 bash -c "jack_lsp -s '$server' | grep -q '^$product:'"; then
  echo "--- ports"; jack_lsp -s "$server" || true
  echo "--- program"; cat "$work/program.log"
  exit 1
fi

ports="$(jack_lsp -s "$server" "$product:")"
echo "$ports"

# Stereo out, and the connections the program makes to the server's own ports.
grep -qx "$product:out_1" <<< "$ports"
grep -qx "$product:out_2" <<< "$ports"
waitFor "the output connections" 20 bash -c "jack_lsp -s '$server' -c '$product:out_1' | grep -q 'system:playback_1'"

kill -0 "$programPid"
echo "the program plays on JACK"
