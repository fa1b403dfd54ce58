#!/usr/bin/env bash
# Runs every benchmark of a bench build and writes the table of figures,
# each beside its goal and its anchor, to docs/PERFORMANCE.md.
#
#   bench/run.sh [build-folder]      (default: build/bench; `make bench` builds it)
#
# BENCH_REPETITIONS (default 5) sets how often each Google Benchmark runs; the
# table takes the median. PERFORMANCE_MD names another file to write.
# Needs jq and awk.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/bench}" && pwd)
out=${PERFORMANCE_MD:-$root/docs/PERFORMANCE.md}
reps=${BENCH_REPETITIONS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

loadavg=$(cut -d' ' -f1-3 /proc/loadavg)
echo "Google Benchmark suite, $reps repetitions..." >&2
"$build/bench/addwords_bench" --benchmark_format=json --benchmark_repetitions="$reps" \
  --benchmark_report_aggregates_only=true >"$work/gbench.json"
have_pty=0
if [ -x "$build/bench/pty_bench" ]; then
  echo "the program in a pseudo-terminal..." >&2
  "$build/bench/pty_bench" >"$work/pty.txt"
  have_pty=1
fi
have_floor=0
if [ -x "$build/bench/echo_floor" ]; then
  echo "the echo floor..." >&2
  "$build/bench/echo_floor" >"$work/floor.json"
  have_floor=1
fi
have_startup=0
if [ -x "$build/bench/startup_bench" ]; then
  echo "start-up..." >&2
  "$build/bench/startup_bench" 50 "$build/src/host/terminal/addwords" "$(command -v vim || echo /usr/bin/vim)" >"$work/startup.json"
  have_startup=1
fi
have_modes=0
if [ -x "$build/bench/modes_bench" ]; then
  echo "the modes beside the full screen, as whole commands..." >&2
  "$build/bench/modes_bench" "$reps" >"$work/modes.json"
  have_modes=1
fi
have_vim=0
if [ -x "$build/bench/vim_bench" ] && command -v vim >/dev/null; then
  echo "the program beside vim on the million-entry list..." >&2
  "$build/bench/vim_bench" "$build/src/host/terminal/addwords" "$(command -v vim)" >"$work/vim.json"
  have_vim=1
fi

# --- reading the figures ---

# Median of a Google Benchmark, by the start of its run name: its time in
# seconds, or with a second argument that counter.
gb() {
  jq -r --arg n "$1" --arg c "${2:-}" '
    [.benchmarks[]
     | select(.aggregate_name == "median" or .run_type == "iteration")
     | select(.run_name == $n or (.run_name | startswith($n + "/")))][0]
    | if . == null then "nan"
      elif $c == "" then .real_time * ({"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1}[.time_unit])
      else .[$c] end' "$work/gbench.json"
}

# The same, its CPU time in seconds (the thread's own, which other work on a
# busy machine disturbs less than the clock).
gbcpu() {
  jq -r --arg n "$1" '
    [.benchmarks[]
     | select(.aggregate_name == "median" or .run_type == "iteration")
     | select(.run_name == $n or (.run_name | startswith($n + "/")))][0]
    | if . == null then "nan"
      else .cpu_time * ({"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1}[.time_unit]) end' "$work/gbench.json"
}

# A value of the pseudo-terminal bench, by the start of its label.
pty() {
  if [ "$have_pty" = 1 ]; then
    grep -F -- "$1" "$work/pty.txt" | head -1 | awk '{print $NF}'
  else
    echo nan
  fi
}

floor() {
  if [ "$have_floor" = 1 ]; then jq -r ".$1" "$work/floor.json"; else echo nan; fi
}

modes() {
  if [ "$have_modes" = 1 ]; then jq -r ".$1 | if . == null or . < 0 then \"nan\" else . end" "$work/modes.json"; else echo nan; fi
}

beside_vim() {
  if [ "$have_vim" = 1 ]; then jq -r ".$1" "$work/vim.json"; else echo nan; fi
}

startup() {
  if [ "$have_startup" = 1 ]; then jq -r ".[\"$1\"].$2 // \"nan\"" "$work/startup.json"; else echo nan; fi
}

# Arithmetic and formatting: calc EXPR, fmt VALUE PRINTF-FORMAT.
# A figure that was not measured is "nan", and so is everything made from it.
calc() {
  case "$1" in
  *nan* | *inf*) echo nan ;;
  *) awk "BEGIN { x = $1; print x }" ;;
  esac
}
fmt() { awk -v x="$1" -v f="$2" 'BEGIN { if (x ~ /nan|inf/ || x == "") print "not measured"; else printf f, x }'; }
# "met", or by how much the figure misses: verdict MEASURED LIMIT.
verdict() {
  awk -v m="$1" -v l="$2" 'BEGIN {
    if (m ~ /nan|inf/ || m == "") print "not measured";
    else if (m + 0 <= l + 0) print "met";
    else printf "**missed**, %.2f× the goal", m / l }'
}
missed() { awk -v m="$1" -v l="$2" 'BEGIN { exit !(m !~ /nan|inf/ && m != "" && m + 0 > l + 0) }'; }

# --- the figures ---

echo_bytes=$(pty "one echoed key")
echo_cyrillic=$(pty "UTF-8 list: one echoed д")
echo_cjk=$(pty "UTF-8 list: one echoed 日")
paint_bytes=$(pty "first paint")
help_open=$(pty "opening the help panel")
help_close=$(pty "closing the help panel")
lat_median=$(pty "key to echo, median")
lat_p99=$(pty "key to echo, p99")
cpu_editor_ms=$(pty "CPU waiting at the word editor")
cpu_help_ms=$(pty "CPU waiting in the help panel")
# Each CPU figure is the CPU time of 2 s of waiting.
cpu_editor=$(calc "$cpu_editor_ms / 2000 * 100")
cpu_help=$(calc "$cpu_help_ms / 2000 * 100")
floor_median=$(floor median_ms)
floor_p99=$(floor p99_ms)

start_full=$(startup 3000 median_ms)
start_full_p90=$(startup 3000 p90_ms)
start_empty=$(startup 0 median_ms)
start_runs=$([ "$have_startup" = 1 ] && jq -r .runs "$work/startup.json" || echo 0)

load_setup=$(gb BM_LoadList/0)
load_full=$(gb BM_LoadList/1000000)
load=$(calc "$load_full - $load_setup")
load_us_per_entry=$load # seconds for a million entries are microseconds for one
read128=$(gb BM_ReadLoop/128)
read64k=$(gb BM_ReadLoop/65536)
heap_per_entry=$(gb BM_LoadListMemory/1000000 heap_bytes_per_entry)
asked_per_entry=$(gb BM_LoadListMemory/1000000 requested_bytes_per_entry)
rss_per_entry=$(gb BM_LoadListMemory/1000000 resident_bytes_per_entry)

ready_ours=$(beside_vim addwords_ready_ms)
ready_vim=$(beside_vim vim_shown_ms)
ready_ratio=$(beside_vim ratio)
peak_ours=$(beside_vim addwords_peak_kib)
peak_vim=$(beside_vim vim_peak_kib)
peak_ratio=$(calc "$peak_ours / $peak_vim")

utf8_load=$(calc "$(gbcpu BM_LoadUtf8List) - $(gbcpu BM_LoadList/0)")
same_load=$(calc "$(gbcpu BM_LoadCp437SameBytes) - $(gbcpu BM_LoadList/0)")
utf8_load_ratio=$(calc "$utf8_load / $same_load")
same_entries=$(gb BM_LoadCp437SameBytesMemory entries)
utf8_mb=$(calc "$(gb BM_LoadUtf8List bytes_per_second) * $(gb BM_LoadUtf8List) / 1e6")
utf8_peak=$(gb BM_LoadUtf8ListMemory peak_resident_bytes)
same_peak=$(gb BM_LoadCp437SameBytesMemory peak_resident_bytes)
utf8_peak_ratio=$(calc "$utf8_peak / $same_peak")
utf8_heap=$(gb BM_LoadUtf8ListMemory heap_bytes)
same_heap=$(gb BM_LoadCp437SameBytesMemory heap_bytes)
utf8_heap_ratio=$(calc "$utf8_heap / $same_heap")
dup_utf8=$(gb BM_DuplicateCheckUtf8)

dup_small=$(gb BM_DuplicateCheck/3000)
dup_large=$(gb BM_DuplicateCheck/1000000)
cmp_small=$(gb BM_DuplicateMemcmp/3000)
cmp_large=$(gb BM_DuplicateMemcmp/1000000)

follow=$(gb BM_FollowUnchanged/1000000)
stat_anchor=$(gb BM_StatAnchor)
lock_unlock=$(gb BM_LockUnlock)
follow_ratio=$(calc "$follow / $stat_anchor")

save_empty=$(gb BM_AppendBatch/0)
save_full=$(gb BM_AppendBatch/1000000)
save_ratio=$(calc "$save_full / $save_empty")

first_ours=$(startup first_byte ours_ms)
first_vim=$(startup first_byte vim_ms)
first_ratio=$(startup first_byte ratio)

find_ours=$(modes find.ours_s)
find_grep=$(modes find.peer_s)
find_ratio=$(modes find.ratio)
find_peak=$(modes find.ours_peak_kib)
find_grep_peak=$(modes find.peer_peak_kib)
find_peak_ratio=$(calc "$find_peak / $find_grep_peak")
search_ours=$(modes search.ours_s)
search_grep=$(modes search.peer_s)
search_ratio=$(modes search.ratio)
search_peak=$(modes search.ours_peak_kib)
search_grep_peak=$(modes search.peer_peak_kib)
search_peak_ratio=$(calc "$search_peak / $search_grep_peak")
export_ours=$(modes export.ours_s)
export_iconv=$(modes export.peer_s)
export_ratio=$(modes export.ratio)
export_peak=$(modes export.ours_peak_kib)
csv_ours=$(modes export_csv.ours_s)
csv_cat=$(modes export_csv.peer_s)
csv_ratio=$(modes export_csv.ratio)
import_rows=$(modes import_s)
import_empty=$(modes import_empty_s)
ready_pair_ratio=$(beside_vim ratio)

screen_save=$(gb BM_SaveScreen)
screen_restore=$(gb BM_RestoreScreen)
screen_reads=$(gb BM_SaveScreen port_reads_per_call)
# The real card: one cell per horizontal retrace, so about 200 cells a frame
# (one per shown scan line, and one at the vertical retrace), at 59.92 frames
# a second: 2000 cells take 2000 / 201 frames.
cga=$(calc "2000 / 201 / 59.92")
screen_worst=$(calc "($screen_save > $screen_restore) ? $screen_save : $screen_restore")

us() { fmt "$(calc "$1 * 1e6")" "%.1f µs"; }
ms() { fmt "$(calc "$1 * 1e3")" "%.1f ms"; }
ms3() { fmt "$(calc "$1 * 1e3")" "%.2f ms"; }
times() { fmt "$(calc "$1 / $2")" "%.2f×"; }

# --- the file ---

{
  cat <<EOF
# Performance

Figures of one run of \`make bench\` (\`bench/run.sh\` on the \`bench\` preset, a
Release build), written by that command; run it again to bring them up to date.

- Date: $(date -u '+%Y-%m-%d %H:%M UTC')
- Machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), Linux $(uname -r)
- Load average when the run began: $loadavg
- Temporary folder (list files): $(df --output=fstype "${TMPDIR:-/tmp}" | tail -1) file system
- Google Benchmark: the median of $reps repetitions of each benchmark

| what | goal | measured | anchor or limit | verdict |
|---|---|---|---|---|
| bytes sent for one echoed key | median at most 4 | $(fmt "$echo_bytes" "%d") (median of 200 keys) | ncurses refresh: 31 to 42; vim: 13; the limit: 1 | $(verdict "$echo_bytes" 4) |
| bytes sent for one echoed key in a UTF-8 list: a Cyrillic letter, a CJK character | the character's bytes and nothing more: 2 and 3 | $(fmt "$echo_cyrillic" "%d") and $(fmt "$echo_cjk" "%d") (medians of 100 keys each) | д is 2 bytes of UTF-8, 日 3 | $(verdict "$(calc "($echo_cyrillic / 2 > $echo_cjk / 3) ? $echo_cyrillic / 2 : $echo_cjk / 3")" 1) |
| bytes for the first paint of the main screen | at most 600 | $(fmt "$paint_bytes" "%d") | ncurses: about 2,300 | $(verdict "$paint_bytes" 600) |
| bytes for opening the help panel | at most 1,500 | $(fmt "$help_open" "%d") | a full repaint: at least 2,000 (one per cell); here $(times "$help_open" 2000) of that | $(verdict "$help_open" 1500) |
| bytes for closing the help panel | at most 1,500 | $(fmt "$help_close" "%d") | as above; here $(times "$help_close" 2000) | $(verdict "$help_close" 1500) |
| key to echo in a pty, median | 0.2 ms | $(fmt "$lat_median" "%.3f ms") (200 keys) | vim: 0.22 ms; a program that only echoes, on this machine: $(fmt "$floor_median" "%.3f ms"), the program takes $(times "$lat_median" "$floor_median") of it | $(verdict "$lat_median" 0.2) |
| key to echo in a pty, 99th percentile | 1 ms | $(fmt "$lat_p99" "%.3f ms") | a program that only echoes, on this machine: $(fmt "$floor_p99" "%.3f ms"), the program takes $(times "$lat_p99" "$floor_p99") of it | $(verdict "$lat_p99" 1) |
| CPU while waiting at the word editor | under 0.1% of a core | $(fmt "$cpu_editor" "%.3f%%") ($(fmt "$cpu_editor_ms" "%.1f ms") in 2 s) | a busy polling loop: 100% | $(verdict "$cpu_editor" 0.1) |
| CPU while waiting in the help panel | under 0.1% of a core | $(fmt "$cpu_help" "%.3f%%") ($(fmt "$cpu_help_ms" "%.1f ms") in 2 s) | a busy polling loop: 100% | $(verdict "$cpu_help" 0.1) |
| the first byte written to the terminal, 3,000-entry list, beside vim | at most 0.5 times vim's | $(fmt "$first_ours" "%.2f ms") (median of $start_runs starts) | vim on the same list, started in turn: $(fmt "$first_vim" "%.2f ms"); the median of the pairs' ratios $(fmt "$first_ratio" "%.2f×") | $(verdict "$first_ratio" 0.5) |
| start-up to the first paint, 3,000-entry list | under 5 ms | $(fmt "$start_full" "%.2f ms") median, $(fmt "$start_full_p90" "%.2f ms") 90th percentile, of $start_runs starts | the same with an empty list: $(fmt "$start_empty" "%.2f ms"); the list's share $(fmt "$(calc "$start_full - $start_empty")" "%.2f ms") | $(verdict "$start_full" 5) |
| load of 1,000,000 entries (62 MB), ready for typing | at most 100 ms | $(ms "$load") (run set-up of $(us "$load_setup") taken off) | one read loop over the same bytes: $(ms "$read128") in 128-byte reads, $(ms3 "$read64k") in 64 KiB reads (as the disk buffer reads it); the load takes $(times "$load" "$read64k") the second | $(verdict "$load" 0.1) |
| the real program's first key taken on 1,000,000 entries, in a pty | at most 0.4 times vim's time to show the file | $(fmt "$ready_ours" "%.1f ms") (median of 5 starts) | vim on the same file, started in turn: $(fmt "$ready_vim" "%.1f ms"); the median of the pairs' ratios $(fmt "$ready_ratio" "%.2f×") | $(verdict "$ready_ratio" 0.4) |
| peak resident set of the real program on 1,000,000 entries | at most 0.75 times vim's | $(fmt "$(calc "$peak_ours / 1024")" "%.1f MiB") | vim on the same file in the same run: $(fmt "$(calc "$peak_vim / 1024")" "%.1f MiB"); the program takes $(times "$peak_ours" "$peak_vim") of it | $(verdict "$peak_ratio" 0.75) |
| memory of 1,000,000 loaded entries | at most 100 bytes per entry | $(fmt "$heap_per_entry" "%.0f") bytes per entry held by the allocator; $(fmt "$asked_per_entry" "%.0f") asked for the blocks of text and the index; resident set grew $(fmt "$rss_per_entry" "%.0f") | the entries' text without the words' padding, and 8 bytes of index | $(verdict "$heap_per_entry" 100) |
| load of 1,000,000 entries of a UTF-8 list ($(fmt "$utf8_mb" "%.0f") MB: a third each of accented Latin, Cyrillic and CJK), beside a code page 437 list of as many bytes | at most 1.5 times the code page 437 list's time | $(ms "$utf8_load") of CPU time | the code page 437 list ($(fmt "$same_entries" "%.0f") entries): $(ms "$same_load"); the UTF-8 list takes $(fmt "$utf8_load_ratio" "%.2f×") of it | $(verdict "$utf8_load_ratio" 1.5) |
| peak memory of that load, beside the code page 437 list's | at most 1.5 times | resident set grew $(fmt "$(calc "$utf8_peak / 1048576")" "%.1f MiB") at its peak; the allocator holds $(fmt "$(calc "$utf8_heap / 1048576")" "%.1f MiB") | the code page 437 list: $(fmt "$(calc "$same_peak / 1048576")" "%.1f MiB") and $(fmt "$(calc "$same_heap / 1048576")" "%.1f MiB"); $(fmt "$utf8_peak_ratio" "%.2f×") and $(fmt "$utf8_heap_ratio" "%.2f×") of it | $(verdict "$utf8_peak_ratio" 1.5) |
| duplicate check of one word, 1,000,000 entries of the UTF-8 list | 5 ms | $(ms3 "$dup_utf8") | the folded word's digest against each entry's, kept since the load | $(verdict "$dup_utf8" 5e-3) |
| duplicate check of one word, 3,000 entries | 20 µs | $(us "$dup_small") | one memcmp pass over the same bytes: $(us "$cmp_small"); the check takes $(times "$dup_small" "$cmp_small") as long | $(verdict "$dup_small" 20e-6) |
| duplicate check of one word, 1,000,000 entries | 5 ms | $(ms3 "$dup_large") | one memcmp pass over the same bytes: $(ms3 "$cmp_large"); the check takes $(times "$dup_large" "$cmp_large") as long | $(verdict "$dup_large" 5e-3) |
| look at an unchanged list file before a duplicate check, 1,000,000 entries | one stat: within 1.5 times a stat(2) | $(us "$follow") | one stat(2) of the same file: $(us "$stat_anchor"); the look takes $(fmt "$follow_ratio" "%.2f×") of it | $(verdict "$follow_ratio" 1.5) |
| lock and unlock of the list file, nobody else holding it | part of every save | $(us "$lock_unlock") | the locked save of 300 entries into an empty file: $(us "$save_empty") | no goal of its own |
| locked save of 300 entries into a 1,000,000-entry file | within 1.2 times the same save into an empty file | $(us "$save_full"), against $(us "$save_empty") into the empty file: $(fmt "$save_ratio" "%.2f×") | the cost grows with the batch | $(verdict "$save_ratio" 1.2) |
| \`--find\` of one word in 1,000,000 entries (62 MB), the whole command | at most 1.0 times \`grep -n -i -F\` | $(ms "$find_ours") | \`grep -n -i -F\` of the word in the list file, in turn: $(ms "$find_grep"); the median of the pairs' ratios $(fmt "$find_ratio" "%.2f×") | $(verdict "$find_ratio" 1) |
| \`--search\` of three letters in 1,000,000 entries, the whole command | at most 1.0 times \`grep -n -i -F\` | $(ms "$search_ours") | \`grep -n -i -F\` of the text, in turn: $(ms "$search_grep"); the median of the pairs' ratios $(fmt "$search_ratio" "%.2f×") | $(verdict "$search_ratio" 1) |
| peak resident set of \`--find\` and \`--search\` on 1,000,000 entries | at most 2 times grep's | $(fmt "$(calc "$find_peak / 1024")" "%.1f MiB") and $(fmt "$(calc "$search_peak / 1024")" "%.1f MiB") | grep: $(fmt "$(calc "$find_grep_peak / 1024")" "%.1f MiB") and $(fmt "$(calc "$search_grep_peak / 1024")" "%.1f MiB"); $(times "$find_peak" "$find_grep_peak") and $(times "$search_peak" "$search_grep_peak") | $(verdict "$(calc "($find_peak_ratio > $search_peak_ratio) ? $find_peak_ratio : $search_peak_ratio")" 2) |
| \`--export\` of 1,000,000 entries as UTF-8 TSV, the whole command | at most 0.5 times \`iconv -f CP437 -t UTF-8\` | $(ms "$export_ours"), peak $(fmt "$(calc "$export_peak / 1024")" "%.1f MiB") | \`iconv\` of the list file, in turn: $(ms "$export_iconv"); the median of the pairs' ratios $(fmt "$export_ratio" "%.2f×") | $(verdict "$export_ratio" 0.5) |
| \`--export=csv\` of 1,000,000 entries, the whole command | no goal of its own | $(ms "$csv_ours") | \`cat\` of the list file, in turn: $(ms3 "$csv_cat"); the median of the pairs' ratios $(fmt "$csv_ratio" "%.2f×") | no goal of its own |
| \`--import\` of 100,000 rows into a 1,000,000-entry list, the whole command | about 1 s, and at most 1.5 times the 506 ms of the import that appended in place | $(ms "$import_rows") | the load of the million entries alone: $(ms "$load"); the save rewrites the whole list beside it, so that it arrives whole or not at all | $(verdict "$import_rows" 0.759) |
| \`--import\` of 1,000,000 rows into an empty list, the whole command | at most 1.5 times the 1.48 s of the import that appended in place | $(ms "$import_empty") | the rows read, checked and written to a new file that replaces the list | $(verdict "$import_empty" 2.22) |
| whole-screen save in the emulation (colour, retrace waits) | under 50 µs | $(us "$screen_save") ($(fmt "$screen_reads" "%.0f") status port reads) | a real CGA card, one retrace wait per cell: about $(ms "$cga"); $(fmt "$(calc "$cga / $screen_save")" "%.0f") times as long | $(verdict "$screen_save" 50e-6) |
| whole-screen restore in the emulation (colour, retrace waits) | under 50 µs | $(us "$screen_restore") | as above; $(fmt "$(calc "$cga / $screen_restore")" "%.0f") times as long | $(verdict "$screen_restore" 50e-6) |
EOF

  # Why a goal was missed: each note is printed only for a goal this run missed.
  notes=()
  if missed "$echo_bytes" 4 || missed "$paint_bytes" 600 || missed "$help_open" 1500 ||
    missed "$help_close" 1500; then
    notes+=("Bytes: the terminal host's renderer sends only the cells that changed since the last frame; a miss here is the renderer's, not the program's.")
  fi
  if missed "$lat_p99" 1 || missed "$lat_median" 0.2; then
    latency="Key to echo: the time runs from the write of the key into the pseudo-terminal to the first byte of the echo, through two processes and the kernel's terminal layer, each waking from sleep for every key. A program that does nothing but echo, timed the same way on the same machine just after, has a median of $(fmt "$floor_median" "%.3f ms") and a 99th percentile of $(fmt "$floor_p99" "%.3f ms")."
    if missed "$floor_p99" 1 || missed "$floor_median" 0.2; then
      latency+=" The floor itself is past the goal: on this machine, at this time (load average $loadavg when the run began), the goal is missed before any program does anything."
    else
      latency+=" The floor met the goal in this run and the program did not, so its slow keys are the program's or its terminal host's, unless the machine was busier while the program was timed than while the floor was (the two run one after the other; load average $loadavg when the run began)."
    fi
    notes+=("$latency")
  fi
  if missed "$start_full" 5; then
    notes+=("Start-up: the figure is the whole process, from fork and exec through loading the shared libraries and reading the terminal's description to the first frame. With an empty list it takes $(fmt "$start_empty" "%.2f ms"); the rest, $(fmt "$(calc "$start_full - $start_empty")" "%.2f ms"), goes with the 3,000 entries of the list, $(fmt "$(calc "($start_full - $start_empty) / 3")" "%.2f µs") an entry, where the million-entry load below takes $(fmt "$load_us_per_entry" "%.2f µs") an entry.")
  fi
  if missed "$load" 0.1; then
    notes+=("Load: the program still takes its list file 128 bytes at a time, but DOS's disk buffer under it reads the disk 64 KiB at a time, so the reading alone is the $(ms3 "$read64k") of the 64 KiB loop. What the load adds is finding each line's CR, LF and 1Ah bytes in every 128-byte piece, copying each entry's text (the word without its padding, then the definition) into the main list's blocks with its 8 bytes of index, and the kernel's clearing of the fresh pages those take (about 55 MB for a million). The figure swings widely on this kind of machine: repeated runs of the same binary on an idle machine (2026-12-25) gave from 74 to 131 ms; other work on the machine (load average $loadavg when the run began) shows in it too.")
  fi
  if missed "$utf8_load_ratio" 1.5 || missed "$utf8_peak_ratio" 1.5; then
    notes+=("UTF-8 load: beside what a code page 437 list's load does, the UTF-8 one finds where each field's 25 and 65 characters end (the starts of the characters of each 128-byte piece found 16 bytes at a time, a line across two pieces copied whole first) and builds each word's folded digest for the duplicate check (characters that stand for themselves in the folded form, most of Cyrillic's and CJK's, from a table learned from utf8proc a block at a time; accented letters from a small cache of utf8proc's mappings). Each entry also keeps 4 bytes of digest. Figures in CPU time of one thread; the machine's load (load average $loadavg when the run began) still shows in them.")
  fi
  if missed "$follow_ratio" 1.5; then
    notes+=("Look at an unchanged file: the look is one stat(2) of the list file by its name, and the comparison of its device, inode, size and times with those of the last read; a miss here is the time of building the file's path beside the stat.")
  fi
  if missed "$heap_per_entry" 100 || missed "$peak_ratio" 0.75; then
    notes+=("Memory: the main list keeps each entry's text (the word without the spaces that end it, then the definition) in blocks of up to 1 MiB, and 8 bytes of index for each entry; $(fmt "$asked_per_entry" "%.0f") bytes an entry were asked for. The rest of the process (the program, its libraries, the terminal host) comes on top in the peak resident set.")
  fi
  if missed "$find_ratio" 1 || missed "$search_ratio" 1; then
    notes+=("Find and search beside grep: the program reads the list as the full screen does, a DOS record of 128 bytes at a time from its 64 KiB disk buffer, the fault seam asked for each record, every line split into its word and definition by the reading rules, and each entry compared (the word by the duplicate check's rule; a text folded and compared sixteen characters at a time); grep looks for the bytes in the whole buffer at once. The figures swing with the machine's load (load average $loadavg when the run began); on 2026-12-31, with a load average near 20, three runs gave --find 0.67 to 1.01 and --search 0.97 to 0.99 times grep's time.")
  fi
  if missed "$export_ratio" 0.5; then
    notes+=("Export beside iconv: iconv converts the file as one stream of bytes; the export reads it entry by entry by the reading rules (as above) and writes each row through the row writer, which decides a field's quotes and blanks. A profile (perf record) of --export on the million-entry list (2026-12-31): the reader about 27% (and 8% in the copies of fields that cross its 128-byte records), the check that a field is printable ASCII (which then goes to the row writer as it is) 21%, the row writer 20%, the rest of each row 7%, the kernel's copies from the page cache and into the pipe 7%. Tried and kept: streaming instead of loading the whole list first (298 -> about 150 ms), a line that stands whole in the reader's record taken in one step, no copy of a plain field, writes of 32 KiB so that the pipe's reader overlaps. What is left is the reading rules' cost per entry: the reader alone takes about 0.35 times iconv's time.")
  fi
  if missed "$first_ratio" 0.5; then
    notes+=("First byte beside vim: before its first byte the program is loaded (the dynamic loader, about 0.3 million cycles now that the C++ library is linked in), reads the locale's character set, the terminal's terminfo entry, installs its signal handlers and takes raw mode; the list is read after the first paint. The figure swings with the machine's load (load average $loadavg when the run began).")
  fi
  if missed "$ready_ratio" 0.4; then
    notes+=("First key beside vim: the program shows its prompt before the load and reads the list between looks at the keyboard, 2048 entries at a time, so a key waits for at most one such step; a miss is the start itself (see the first byte) or a machine too busy to run the program when the key comes (load average $loadavg when the run began).")
  fi
  if missed "$dup_large" 5e-3 || missed "$dup_small" 20e-6; then
    notes+=("Duplicate check: the scan looks at each entry's word lengths in the index, and at the text only of the words of the typed word's length; a miss here is the index's scan itself.")
  fi
  if missed "$save_ratio" 1.2; then
    notes+=("Save: the append writes only the batch after checking the remembered end of the file's data; a difference between the two files is the disk's, in the flush to the disk that each save ends with.")
  fi
  if missed "$import_rows" 0.759 || missed "$import_empty" 2.22; then
    notes+=("Import: the command loads the million entries as the program does (their text in the main list's blocks, fresh pages from the kernel), hashes their words once, checks every row against the hash and writes the list with the accepted ones into a new file, flushed to the disk and renamed over the list; a miss is the load's (see above) or the disk's, in the copy and its flush.")
  fi
  if missed "$screen_worst" 50e-6; then
    notes+=("Screen save and restore: every cell waits for a retrace of its own through about $(fmt "$(calc "$screen_reads / 2000")" "%.0f") reads of the emulated status port, beside the disabling and enabling of interrupts and the access itself; the time goes into the model of the retrace wait, not into the copy.")
  fi
  if ((${#notes[@]})); then
    printf '\n## Goals missed, and why\n\n'
    for n in "${notes[@]}"; do printf -- '- %s\n' "$n"; done
  fi

  cat <<'EOF'

## How each figure is measured

- Bytes, key to echo and CPU while waiting: `bench/pty_bench` starts the built `addwords` in an
  80x25 pseudo-terminal with `TERM=xterm-256color` and a list of 200 entries. The first paint is
  everything sent until the program waits; each of 200 letters is typed, its echo counted and timed
  from the write of the key to the echo's first byte, and taken back with Backspace; the CPU time
  is the program's own (from `/proc`) over 2 s of waiting, at the word editor and in the help panel.
  Then the same on a UTF-8 list of 200 Russian entries: д typed 100 times and 日 100 times, each
  echo counted and taken back with Backspace.
- The echo floor: `bench/echo_floor` times, the same way, a program in the same pseudo-terminal
  that only writes back each byte it reads, in raw mode: what the machine's terminal layer and
  scheduler cost before any program does anything.
- Beside vim: `bench/vim_bench` writes the 1,000,000-entry list (62 MB) into a scratch folder and
  starts, in turn and five times each (after one start of each for the page cache), the built
  `addwords` and `vim -u NONE -i NONE -N -n vocab.lst`, each in an 80x25 pseudo-terminal with
  `TERM=xterm-256color`. The program's time runs from the fork to the echo of the first key: a
  letter typed as soon as its word editor's prompt has come, so the time covers the key taken,
  not only the prompt shown. Vim's runs to the arrival of its message naming the file's 1000000
  lines: the file shown. The table gives the median of each and the median of the five pairs'
  ratios; each process then ends (Backspace and F2, and `:q!`) and its peak resident set is
  `ru_maxrss` of wait4(2), the largest of the five.
- Start-up: `bench/startup_bench` starts the program 50 times in the same pseudo-terminal set-up
  with a list of 3,000 entries, and 50 times with an empty list, and times each start from the
  fork to the arrival of the first frame holding the title. The program draws its first frame
  after it has read the list, so the load is part of the time. The first byte: 50 more starts
  on the 3,000-entry list, each followed by a start of `vim -u NONE -i NONE -N -n vocab.lst` in
  the same set-up, each timed from the fork to the first byte that arrives from the terminal;
  the table gives the medians and the median of the pairs' ratios.
- The rest is `bench/addwords_bench` (Google Benchmark) in the headless host, on generated lists
  (words of 3 to 12 letters filled to 25 columns, definitions of 10 to 65 characters, about 64 bytes
  a line) in a scratch folder of the temporary folder, written and flushed to the disk beforehand.
  - Load: `entry::LoadList` on a fresh machine each time, with the main list's tables given back
    first, as a new process starts; `BM_LoadList/0` (an empty file) is the run's own set-up and is
    taken off. The anchors read the same file with `read(2)` and count its CRs with `memchr`.
  - Memory: one load of the million entries; the bytes the main list asks for are summed through the
    allocator's fault seam, the bytes the C library's allocator holds (`mallinfo2`) and the
    resident set are compared before and after the load.
  - The UTF-8 list: 1,000,000 entries, a third each of accented Latin (a to z, and one letter in
    four one of Polish, Czech, Portuguese, Turkish or the Nordic languages), Cyrillic and CJK
    (ideographs, one in four a hiragana), each word (3 to 12 letters, 1 to 4 CJK characters)
    padded to 25 characters, with a definition in its own script (10 to 65 characters, 5 to 30 of
    CJK); beside it a code page 437 list generated as above until it holds as many bytes. Their
    loads are compared in CPU time (BM_LoadUtf8List, BM_LoadCp437SameBytes, the set-up taken
    off), their memory by the growth of the resident set's peak (VmHWM, reset before the load)
    and by the allocator's bytes, each load in a child process of its own. The UTF-8 duplicate
    check folds a typed Cyrillic word that is in no entry and looks for its digest from the first
    entry to the last (MainList::NextSameFolded).
  - Duplicate check: a typed word of 25 characters that is in no entry, looked for with
    `entry::MainList::NextSameWord` from the first entry to the last, as the main loop does; the
    anchor compares the same 25 bytes with `memcmp` against every list word filled to 25 columns,
    one after another.
  - Look at an unchanged file: `entry::ListFile::Follow`, as the main loop calls it before each
    duplicate check, on the loaded million-entry list whose file nobody changes; the anchor is one
    `stat(2)` of the same file.
  - Lock: `pc::dos::Lock` and `pc::dos::Unlock` of a handle of the list file open for reading and
    writing, which a save takes before it looks at the file and gives up at its close.
  - Save: `entry::AppendBatch` of 300 entries after loading the file, the lock of the file, the
    look at whether others appended to it and the flush to the disk included; every iteration appends the same batch again, as repeated saves of one run do, so the
    two files grow alike.
  - Screen: `screen::SaveScreen` and `screen::RestoreScreen` after `screen::DetectVideo` in colour
    mode 3, where every cell waits for a retrace on the emulated status port. The real card's
    figure is arithmetic: a CGA shows 200 scan lines of 262 at 59.92 frames a second and gives one
    horizontal retrace per shown line; a copy that waits for a retrace before each cell moves one
    cell per shown line and one in the vertical retrace, about 201 cells a frame, so 2,000 cells
    take 2,000 / 201 = 9.95 frames, about 166 ms.
- The modes: `bench/modes_bench` generates a list of 1,000,000 entries like the ones above and
  100,000 TSV rows whose words (13 to 20 letters) are in no entry, then times whole commands from
  their fork to their end, each beside its peer in turn (the program, the peer, and again),
  BENCH_REPETITIONS times (5 unless set), in `LC_ALL=C.UTF-8`, standard output into a pipe the
  bench empties (GNU grep stops at its first match when it writes to /dev/null): `addwords
  --find` of the list's first word and `addwords --search` of its first three letters, each
  beside `grep -n -i -F` of the same text; `addwords --export` beside `iconv -f CP437 -t UTF-8`
  of the list; `addwords --export=csv` beside `cat` of it. The table gives the medians and the
  median of the pairs' ratios; the peak resident set is `ru_maxrss` of wait4(2), the largest of
  the runs (the bench forks a small process for each, whose own floor is the peak of `true`,
  about 1 MiB). Then `addwords --import` of the rows into a fresh copy of the list (the copy is
  made, and synced, before the clock starts), and of 1,000,000 rows into an empty list.
- Benchmarks are not tests: nothing here asserts a time. The Debian build of Google Benchmark
  reports itself as a debug build; that concerns the library's own code, not the code it times.
EOF
} >"$out"

# The paired figures, on the terminal too.
{
  echo
  echo "Load average when the run began: $loadavg"
  printf '%-44s %12s %12s %8s %6s\n' "paired, medians" "addwords" "peer" "ratio" "goal"
  row() { printf '%-44s %12s %12s %8s %6s\n' "$1" "$(fmt "$2" "$5")" "$(fmt "$3" "$5")" "$(fmt "$4" "%.2fx")" "$6"; }
  row "--find vs grep -n -i -F (s)" "$find_ours" "$find_grep" "$find_ratio" "%.4f" "1.0"
  row "--search vs grep -n -i -F (s)" "$search_ours" "$search_grep" "$search_ratio" "%.4f" "1.0"
  row "--find peak vs grep's (KiB)" "$find_peak" "$find_grep_peak" "$find_peak_ratio" "%.0f" "2.0"
  row "--search peak vs grep's (KiB)" "$search_peak" "$search_grep_peak" "$search_peak_ratio" "%.0f" "2.0"
  row "--export vs iconv -f CP437 -t UTF-8 (s)" "$export_ours" "$export_iconv" "$export_ratio" "%.4f" "0.5"
  row "--export=csv vs cat (s)" "$csv_ours" "$csv_cat" "$csv_ratio" "%.4f" "-"
  row "first key taken, 1e6 entries, vs vim (ms)" "$ready_ours" "$ready_vim" "$ready_ratio" "%.1f" "0.4"
  row "peak, 1e6 entries, vs vim (KiB)" "$peak_ours" "$peak_vim" "$peak_ratio" "%.0f" "0.75"
  row "first byte, 3,000 entries, vs vim (ms)" "$first_ours" "$first_vim" "$first_ratio" "%.2f" "0.5"
  row "UTF-8 load vs code page 437, same bytes (s CPU)" "$utf8_load" "$same_load" "$utf8_load_ratio" "%.4f" "1.5"
  row "UTF-8 load's peak vs code page 437's (MiB)" "$(calc "$utf8_peak / 1048576")" "$(calc "$same_peak / 1048576")" "$utf8_peak_ratio" "%.1f" "1.5"
} >&2
echo "wrote $out" >&2
