# Sourced by the scripts that run Windows programs: a private Wine prefix, quiet Wine, and
# a virtual display when none is given. Only processes started here are ever stopped.
#   winenv_start PREFIX [WxH]   sets WINEPREFIX, WINEDEBUG and DISPLAY, boots the prefix
#   winenv_stop                 ends this prefix's wineserver and our own Xvfb
QV2_XVFB_PID=

winenv_start() {
  local prefix=$1 size=${2:-1366x768}
  export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  if [[ -z ${DISPLAY:-} || ${QV2_OWN_DISPLAY:-} == 1 ]]; then
    local n
    for n in $(seq 90 140); do
      [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
      Xvfb :$n -screen 0 ${size}x24 -nolisten tcp >/dev/null 2>&1 &
      QV2_XVFB_PID=$!
      export DISPLAY=:$n
      local i
      for i in $(seq 1 50); do
        xdpyinfo >/dev/null 2>&1 && break
        [[ -e /tmp/.X11-unix/X$n ]] && break
        sleep 0.1
      done
      kill -0 $QV2_XVFB_PID 2>/dev/null && break
      QV2_XVFB_PID=
    done
    [[ -n $QV2_XVFB_PID ]] || { echo "winenv: could not start Xvfb" >&2; return 1; }
  fi
  mkdir -p "$WINEPREFIX"
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    wineboot -i >/dev/null 2>&1 || true
  fi
  wineserver -w 2>/dev/null || true
}

winenv_stop() {
  [[ -n ${WINEPREFIX:-} ]] && wineserver -k 2>/dev/null || true
  if [[ -n $QV2_XVFB_PID ]]; then
    kill $QV2_XVFB_PID 2>/dev/null || true
    wait $QV2_XVFB_PID 2>/dev/null || true
    QV2_XVFB_PID=
  fi
}
