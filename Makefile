# The two commands a new user needs: `make run` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_GEN   = -G Ninja

FUZZ_BUILD ?= build-fuzz
COVERAGE_BUILD ?= build-coverage
FUZZ_SECONDS ?= 30
SECONDS ?= 300

.PHONY: run build configure test test-release test-asan bench bench-baseline bench-micro deps clean format fuzz fuzz-long coverage

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release >/dev/null

# Only the player, the tree it runs from and the helper programs (belno-cvn, and the
# MIDI helper staged beside the player): tests and benchmarks are built by `make test`
# and `make bench`.
build: configure
	@cmake --build $(BUILD) -j $(JOBS) --target belno stage belno-cvn

# The player's own message and exit code come through (no display: it says so and
# suggests --headless).
run: build
	@$(BUILD)/belno $(ARGS)

test: test-release test-asan

# Tests that play in a window on a virtual display run one at a time after the rest:
# on a loaded machine a window that waits for its captions and pictures is what times
# out first.
WINDOW_TESTS = ^(Window|DialogWindow|DisplayRun|WindowCapture)\.|InAWindow

test-release: configure
	@cmake --build $(BUILD) -j $(JOBS)
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -E '$(WINDOW_TESTS)'
	@cd $(BUILD) && ctest --output-on-failure -R '$(WINDOW_TESTS)'

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DBELNO_SANITIZE=ON -DBELNO_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) -E '$(WINDOW_TESTS)'
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -R '$(WINDOW_TESTS)'

# Every fuzz target of fuzz/ (clang, libFuzzer) for FUZZ_SECONDS each from its seed corpus;
# fails, naming the reproducer, on any crash. FUZZ_ARGS passes more options to scripts/fuzz
# (--only NAME, --skip NAME).
fuzz: deps
	@scripts/fuzz --build $(FUZZ_BUILD) --jobs $(JOBS) --seconds $(FUZZ_SECONDS) $(FUZZ_ARGS)

# The same for as long as asked: make fuzz-long SECONDS=600.
fuzz-long: deps
	@scripts/fuzz --build $(FUZZ_BUILD) --jobs $(JOBS) --seconds $(SECONDS) $(FUZZ_ARGS)

# Which source lines the tests and the fuzz corpus reach: an instrumented build (gcc,
# gcov) runs the tests and replays every target's corpus (the seeds and what earlier
# fuzz runs found in $(FUZZ_BUILD)/corpus-new); gcovr writes the report to
# $(COVERAGE_BUILD)/coverage/index.html and prints the summary.
coverage: deps
	@cmake -S . -B $(COVERAGE_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DBELNO_COVERAGE=ON -DBELNO_BENCH=OFF >/dev/null
	@cmake --build $(COVERAGE_BUILD) -j $(JOBS)
	@find $(COVERAGE_BUILD) -name '*.gcda' -delete
	@cd $(COVERAGE_BUILD) && ctest -j $(JOBS) >/dev/null || echo "coverage: some tests failed (the report covers them all the same)"
	@scripts/fuzz-corpus $(COVERAGE_BUILD) >/dev/null
	@for t in $(COVERAGE_BUILD)/fuzz_*; do n=$${t##*/fuzz_}; \
	  timeout 1200 $$t $(COVERAGE_BUILD)/corpus/$$n $(FUZZ_BUILD)/corpus-new/$$n >/dev/null 2>&1 || echo "coverage: replaying $$n failed"; done
	@mkdir -p $(COVERAGE_BUILD)/coverage
	@gcovr -r . --filter src/ -j $(JOBS) --html-details $(COVERAGE_BUILD)/coverage/index.html --print-summary $(COVERAGE_BUILD)

# Whole processes against Lua 5.4 (bench/suite/, bench/run.py): the table compares
# with the baseline saved by `make bench-baseline` in $(BUILD)/bench-baseline.json.
bench: build
	@python3 bench/run.py --belno $(BUILD)/belno $(BENCH_ARGS)

bench-baseline: build
	@python3 bench/run.py --belno $(BUILD)/belno --save-baseline $(BENCH_ARGS)

# The Google Benchmark programs: single subsystems measured inside one process.
bench-micro: configure
	@cmake --build $(BUILD) -j $(JOBS) --target belno_bench
	@$(BUILD)/belno_bench

format:
	@clang-format -i $$(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(COVERAGE_BUILD)
