# Shared by the Windows-layer tests under Wine. Expects WINEPREFIX, ZARVO_WIN_BIN (the folder of
# the cross-built programs) and ZARVO_SHOTS (where screenshots go).
export WINEDEBUG=-all
# No downloads of the browser engine or the .NET runtime that a fresh prefix would ask for.
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$ZARVO_SHOTS"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A Unix path as Windows programs in the prefix see it (drive Z: is the root).
winpath() {
  printf 'Z:%s' "${1//\//\\}"
}

# Waits up to 30 s for a visible window whose title matches the regular expression; prints its id.
wait_for_window() {
  local id
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Waits up to 20 s for a process to end; its status then is in $ended.
wait_for_end() {
  for _ in $(seq 200); do
    if ! kill -0 "$1" 2>/dev/null; then
      ended=0
      wait "$1" || ended=$?
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# The window's absolute position and size: "X Y W H".
geometry_of() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
    /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}

# The colour of one screen pixel in a screenshot, as six hexadecimal digits.
pixel() {
  convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6
}

# Screenshot of the whole screen once the window has had time to paint.
screenshot() {
  sleep 1
  import -window root "$1"
}
