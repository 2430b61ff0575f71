# Sourced by the scripts that run Windows programs: a private Wine prefix, quiet Wine, and
# a virtual display when none is given. Only processes started here are ever stopped.
#   winenv_start PREFIX [WxH]   sets WINEPREFIX, WINEDEBUG and DISPLAY, boots the prefix
#                               unless a boot of it has ended well before (.qv2-booted)
#   winenv_stop                 ends this prefix's wineserver and our own Xvfb
QV2_XVFB_PID=

winenv_start() {
  local prefix=$1 size=${2:-1366x768}
  export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  if [[ -z ${DISPLAY:-} || ${QV2_OWN_DISPLAY:-} == 1 ]]; then
    # Xvfb takes the first free display itself (its lock file is made atomically) and says
    # which once it accepts clients. A number picked here after a look at the lock files
    # could be taken by another run's server in between: this run would then draw on that
    # server's screen, and lose it when the other run ends.
    local nfile n= i
    nfile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$nfile" >/dev/null 2>&1 &
    QV2_XVFB_PID=$!
    for ((i = 0; i < 600; i++)); do
      n=$(head -1 "$nfile")
      [[ -n $n ]] && break
      kill -0 $QV2_XVFB_PID 2>/dev/null || break
      sleep 0.1
    done
    rm -f "$nfile"
    if [[ ! $n =~ ^[0-9]+$ ]]; then
      kill $QV2_XVFB_PID 2>/dev/null
      QV2_XVFB_PID=
      echo "winenv: could not start Xvfb" >&2
      return 1
    fi
    export DISPLAY=:$n
  fi
  # A boot cut short (its display gone, say) leaves registry files and no user folders, and
  # would be taken as a prefix by every later start: a prefix counts as booted once a boot
  # of it has ended well, which is marked; one that is not is made again.
  local mark=$WINEPREFIX/.qv2-booted try
  for ((try = 1; try <= 2; try++)); do
    [[ -e $mark ]] && break
    wineserver -k 2>/dev/null
    rm -rf "${WINEPREFIX:?}"
    mkdir -p "$WINEPREFIX"
    if wineboot -i >/dev/null 2>&1 && wineserver -w 2>/dev/null && [[ -d $WINEPREFIX/drive_c/users ]]; then
      : >"$mark"
    else
      echo "winenv: the boot of $WINEPREFIX did not end well (try $try)" >&2
    fi
  done
  [[ -e $mark ]] || { winenv_stop; return 1; }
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
