# Timing helper shared by the benchmark scripts; source it after setting `runs`.

best() {  # best wall time in seconds of running "$@" $runs times
  local fastest=""
  for ((i = 0; i < runs; i++)); do
    local start end t
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    t=$(awk "BEGIN { print $end - $start }")
    if [[ -z "$fastest" ]] || awk "BEGIN { exit !($t < $fastest) }"; then fastest=$t; fi
  done
  printf "%.4f" "$fastest"
}
