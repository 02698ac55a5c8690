# Timed stages for scripts/test.sh (sourced, not run):
#   stage NAME COMMAND [ARGS...]
# prints "== NAME", runs the command and records its wall-clock seconds. When the script ends,
# by success or by a failing command under `set -e`, the table of every stage begun is printed:
# one line per stage with its seconds (the stage that was running when a command failed is
# marked FAILED), then the total since the script started.
_stage_names=()
_stage_seconds=()
_stage_current=""
_stage_began=0
_stage_run_began=$SECONDS

stage() {
  local name=$1
  shift
  echo "== $name"
  _stage_current=$name
  _stage_began=$SECONDS
  "$@"
  _stage_names+=("$name")
  _stage_seconds+=($((SECONDS - _stage_began)))
  _stage_current=""
}

_stage_table() {
  local rc=$1 i
  echo
  echo "== time table"
  printf '%-28s %8s\n' stage seconds
  for i in "${!_stage_names[@]}"; do
    printf '%-28s %8d\n' "${_stage_names[$i]}" "${_stage_seconds[$i]}"
  done
  if [ -n "$_stage_current" ]; then
    printf '%-28s %8d  FAILED (exit %d)\n' "$_stage_current" $((SECONDS - _stage_began)) "$rc"
  fi
  printf '%-28s %8d\n' total $((SECONDS - _stage_run_began))
}
trap '_stage_table $?' EXIT
