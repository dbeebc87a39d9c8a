# Sourced by the timing scripts.
# need_commands SCRIPT HINT COMMAND...: ends the script (status 2) naming
# the first COMMAND that is neither found on PATH nor an executable path,
# with HINT, where to get it, when not empty.
need_commands() {
  local script=$1 hint=$2 need
  shift 2
  for need in "$@"; do
    if ! command -v "$need" >/dev/null 2>&1; then
      echo "$script: $need is missing${hint:+ ($hint)}" >&2
      exit 2
    fi
  done
}
# median reads one number a line and prints their median (the mean of the
# middle two for an even count).
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# shuffled_rounds ROUNDS TIMES RUN JOB...: every JOB run as `RUN JOB`, its
# output dropped, in a new random order each round, ROUNDS rounds after one
# that warms the caches and is not counted; "JOB START END" (seconds) is
# appended to TIMES for each run.  JOBs hold no white space.
shuffled_rounds() {
  local rounds=$1 times=$2 run=$3 round job start end
  shift 3
  for ((round = 0; round <= rounds; ++round)); do
    for job in $(printf '%s\n' "$@" | shuf); do
      start=$EPOCHREALTIME
      "$run" "$job" >/dev/null 2>&1
      end=$EPOCHREALTIME
      [ "$round" -gt 0 ] && echo "$job $start $end" >>"$times"
    done
  done
  return 0
}
