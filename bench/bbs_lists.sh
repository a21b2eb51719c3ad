#!/usr/bin/env bash
# Times BBS file lists through k5pub beside awk doing the same job on a dump of the same catalogue,
# side by side in one run: a made-up catalogue of 100,000 files (k5catgen), half of them described.
#
#   export: k5pub bbs-export of all 100,000 files (every name written, "no description" for the
#           others) beside awk writing the same lines from a TSV dump of names and descriptions;
#   import: k5pub bbs-import of a 100,000-line list (every record rewritten with its new
#           description) beside awk joining that list with the dump.
#
#   bench/bbs_lists.sh [build folder]
#
# Every figure is the best of five wall-clock runs of the whole process; k5pub connects the
# database, works and flushes it. Each import starts from a fresh copy of the catalogue (copied
# outside the time). Prints the ratios with their goals and keeps them in bench/results/bbs_lists.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
out=bench/results/bbs_lists.txt
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT
runs=5
count=100000
# shellcheck source=timing.sh
source bench/timing.sh

for tool in awk python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing"; exit 1; }
done
for program in tools/k5pub tools/k5catgen tools/k5db; do
  [[ -x "$build/$program" ]] || { echo "build first: K5_BUILD_DIR=$build scripts/build"; exit 1; }
done
k5pub="$build/tools/k5pub"

"$build/tools/k5catgen" "$work/fresh" "$count"
# The first connect builds the name index; the timed runs find it.
"$build/tools/k5db" connect "$work/fresh" >/dev/null

# The dump awk works from, the paths k5pub is given and the list both import, from the records.
python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
data = open(f"{work}/fresh/files.dat", "rb").read()
field = lambda r, at, width: r[at:at + width].split(b"\0")[0]
with open(f"{work}/dump.tsv", "wb") as dump, open(f"{work}/paths", "wb") as paths, open(f"{work}/list.bbs", "wb") as bbs:
    for oi in range(1, len(data) // 512):
        r = data[oi * 512:(oi + 1) * 512]
        name, description = field(r, 8, 128), field(r, 176, 128)
        dump.write(name + b"\t" + description + b"\n")
        paths.write(b"/photos/somewhere/" + name + b"\n")
        bbs.write(name + b" Described again, " + str(oi).encode() + b"\n")
PY

awk_export() {
  LC_ALL=C awk -F'\t' '{ if ($2 != "") print $1 " " $2; else print $1 " no description" }' "$work/dump.tsv" >"$work/awk.bbs"
}
awk_import() {
  LC_ALL=C awk -F'\t' 'NR == FNR { known[$1] = $2; next }
    { n = index($0, " "); name = substr($0, 1, n - 1); if (name in known) print name "\t" substr($0, n + 1) }' \
    "$work/dump.tsv" "$work/list.bbs" >"$work/joined.tsv"
}
ours_export() {
  "$k5pub" bbs-export "$work/fresh" "$work/ours.bbs" bbsFileAppend=0 bbsFileSkipSpaces=0 bbsFileSaveNoDesc=1 \
    -- "@$work/paths"
}
# best_import: the best of $runs imports, each into a fresh copy of the catalogue.
best_import() {
  local fastest="" start end t
  for ((i = 0; i < runs; i++)); do
    rm -rf "$work/db"
    cp -r "$work/fresh" "$work/db"
    start=$EPOCHREALTIME
    "$k5pub" bbs-import "$work/db" "$work/list.bbs" bbsImportOnlyNew=0 >"$work/import.out"
    end=$EPOCHREALTIME
    t=$(awk -v s="$start" -v e="$end" 'BEGIN { print e - s }')
    if [[ -z "$fastest" ]] || awk "BEGIN { exit !($t < $fastest) }"; then fastest=$t; fi
  done
  printf "%.4f" "$fastest"
}

# Both sides must do the same job.
ours_export >/dev/null
awk_export
cmp -s "$work/ours.bbs" "$work/awk.bbs" || { echo "bbs_lists: k5pub and awk wrote different lists" >&2; exit 1; }
awk_import
[[ $(wc -l <"$work/joined.tsv") -eq $count ]] || { echo "bbs_lists: awk joined the wrong count" >&2; exit 1; }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
export_ours=$(best ours_export)
export_awk=$(best awk_export)
import_ours=$(best_import)
import_awk=$(best awk_import)
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
grep -qx "Import complete.  Total of $count file names read and used." "$work/import.out" ||
  { echo "bbs_lists: the import said: $(cat "$work/import.out")" >&2; exit 1; }
"$k5pub" bbs-report "$work/db" -- "@$work/paths" | grep -qx "$count $count $count" ||
  { echo "bbs_lists: the import did not describe every file" >&2; exit 1; }

{
  echo "BBS file lists, $count files (half described); best of $runs; $(nproc) cores; awk is $(readlink -f "$(command -v awk)")"
  echo "load average before: $load_before, after: $load_after"
  printf "  export: k5pub bbs-export, whole process      %8.3f s\n" "$export_ours"
  printf "  export: awk from the TSV dump                %8.3f s\n" "$export_awk"
  printf "  import: k5pub bbs-import, whole process      %8.3f s\n" "$import_ours"
  printf "  import: awk joining the list with the dump   %8.3f s\n" "$import_awk"
  echo "ratios"
  r=$(ratio "$export_ours" "$export_awk")
  printf "  %-40s %6s   goal <= 1.0   %s\n" "export: k5pub / awk" "$r" "$(verdict "$r" 1.0)"
  r=$(ratio "$import_ours" "$import_awk")
  printf "  %-40s %6s   goal <= 1.5   %s\n" "import: k5pub / awk" "$r" "$(verdict "$r" 1.5)"
} | tee "$out"
