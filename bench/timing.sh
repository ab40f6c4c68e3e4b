# Helpers the whole-run scripts share; sourced, not run. The caller sets
# `input` (the file each run reads) and `work` (a scratch folder).

# One run of the command after $2 to sink $2 ("null", "file" or "pipe"),
# reading $input; appends its wall time in microseconds to $1.
run() {
  local log=$1 sink=$2 start end
  shift 2
  start=$(date +%s%N)
  case $sink in
    null) "$@" <"$input" >/dev/null ;;
    file) "$@" <"$input" >"$work/out" ;;
    pipe) "$@" <"$input" | cat >/dev/null ;;
  esac
  end=$(date +%s%N)
  echo $(((end - start) / 1000)) >>"$log"
}

# The median of the numbers on standard input, one a line.
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

# The lowest and highest ratio of the two files' lines, taken line by line.
spread() {
  paste "$1" "$2" | awk '{print $1 / $2}' | sort -n |
    awk 'NR == 1 {lo = $1} {hi = $1} END {printf "%.2f-%.2f", lo, hi}'
}
