#!/usr/bin/env bash
# Start-up cost of the shipped binary: `qel -V` beside the smallest C++ program that prints the
# same line (`puts`, built with g++ -O2), each timed as a whole process (fork, exec, dynamic
# loading, run, exit) 20 times; prints both medians and their ratio. The target is at most 3.
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# The build directory: an absolute path, or one relative to the repository.
build_dir=${QEL_BUILD_DIR:-build}
case $build_dir in
  /*) ;;
  *) build_dir="$PWD/$build_dir" ;;
esac
cmake -S . -B "$build_dir" -G Ninja > /dev/null
cmake --build "$build_dir" --target qel > /dev/null
qel="$build_dir/qel_cli/qel"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

line=$("$qel" -V)
printf '%s\n' "$line" > "$work/line.txt"

# The floor: the smallest C++ program that prints the same line.
cat > "$work/floor.cc" <<'CC'
#include <cstdio>
int main() { puts(LINE); }
CC
g++ -O2 -DLINE="\"$line\"" -o "$work/floor" "$work/floor.cc"

# The timer runs a program as a child with its output on /dev/null, once to warm the caches and
# then `runs` times, and prints the median wall time of one whole run in microseconds.
cat > "$work/timer.cc" <<'CC'
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

static double run_once(char** argv) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    execv(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "error: %s did not exit with status 0\n", argv[0]);
    std::exit(1);
  }
  return std::chrono::duration<double, std::micro>(end - start).count();
}

int main(int argc, char** argv) {
  int runs = std::atoi(argv[1]);
  run_once(argv + 2);
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) times.push_back(run_once(argv + 2));
  std::sort(times.begin(), times.end());
  double median = runs % 2 ? times[runs / 2] : (times[runs / 2 - 1] + times[runs / 2]) / 2;
  std::printf("%.0f\n", median);
}
CC
g++ -O2 -o "$work/timer" "$work/timer.cc"

if ! cmp -s <("$work/floor") "$work/line.txt"; then
  echo "error: the minimal program does not print what qel -V prints" >&2
  exit 1
fi

runs=20
floor_us=$("$work/timer" "$runs" "$work/floor")
qel_us=$("$work/timer" "$runs" "$qel" -V)
echo "shared libraries of qel: $(ldd "$qel" | wc -l)"
echo "minimal C++ program: median ${floor_us} us over ${runs} runs"
echo "qel -V:              median ${qel_us} us over ${runs} runs"
awk -v q="$qel_us" -v f="$floor_us" 'BEGIN { printf "ratio: %.2fx (target <= 3x)\n", q / f }'
