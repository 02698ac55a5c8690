# Shared by the packaging checks: step NAME COMMAND... runs the command quietly and prints
# "ok" or "FAILED" with its output; finish prints 'N passed, N failed' and exits with the result.
passed=0 failed=0
step() {
  local name=$1 log
  shift
  log=$(mktemp)
  if "$@" >"$log" 2>&1; then
    echo "ok     $name"
    passed=$((passed + 1))
  else
    echo "FAILED $name"
    sed 's/^/       /' "$log"
    failed=$((failed + 1))
  fi
  rm -f "$log"
}
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
