# Sourced by the set-up scripts: `phase WHAT COMMAND...` says what it is doing,
# runs the command (its own progress shows, ninja's [n/m] for the build) and
# says how long it took. A failing command stops the script, with the time.
phase() {
  what=$1
  shift
  echo "glimm set-up: $what"
  start=$(date +%s%N)
  status=0
  "$@" || status=$?
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  if [ "$status" -ne 0 ]; then
    printf 'glimm set-up: %s failed after %d.%02d s\n' "$what" $((ms / 1000)) $((ms % 1000 / 10)) >&2
    exit "$status"
  fi
  printf 'glimm set-up: %s took %d.%02d s\n' "$what" $((ms / 1000)) $((ms % 1000 / 10))
}
