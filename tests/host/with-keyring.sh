#!/bin/sh
# Runs a command against a private, unlocked Secret Service:
#   tests/host/with-keyring.sh [--display] COMMAND [ARG...]
# A new D-Bus session bus with its own gnome-keyring-daemon; HOME,
# XDG_RUNTIME_DIR and XDG_DATA_HOME in a temporary folder that is removed
# afterwards. No display unless --display keeps the current one (a private
# Xvfb for the app under test); the keyring is unlocked, so no unlock prompt
# can ever wait for a person.
set -eu

if [ "${1:-}" != --in-session ]; then
  if [ "${1:-}" = --display ]; then
    shift
  else
    unset DISPLAY
  fi
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/lumeno-keyring-XXXXXX")
  trap 'rm -rf "$tmp"' EXIT INT TERM
  mkdir -m 700 "$tmp/home" "$tmp/runtime"
  export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/runtime" XDG_DATA_HOME="$tmp/data"
  unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
  status=0
  dbus-run-session -- "$0" --in-session "$@" || status=$?
  exit "$status"
fi
shift

# A throwaway keyring; an empty password would leave it locked.
printf '%s' lumeno-test-keyring |
  gnome-keyring-daemon --foreground --unlock --components=secrets >"$HOME/keyring.log" 2>&1 &
daemon=$!

# The daemon claims its bus name a little after it starts.
owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true
}
tries=0
until owned; do
  tries=$((tries + 1))
  if [ "$tries" -gt 200 ] || ! kill -0 "$daemon" 2>/dev/null; then
    echo "with-keyring.sh: gnome-keyring-daemon did not start:" >&2
    cat "$HOME/keyring.log" >&2
    exit 1
  fi
  sleep 0.05
done

status=0
"$@" || status=$?
kill "$daemon" 2>/dev/null || true
wait "$daemon" 2>/dev/null || true
exit "$status"
