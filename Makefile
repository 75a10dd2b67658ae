# The two commands a new user needs: `make run` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_GEN   = -G Ninja

.PHONY: run build configure test test-release test-asan bench bench-baseline bench-micro deps clean format

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release >/dev/null

# Only the player and the tree it runs from: tests and benchmarks are built by
# `make test` and `make bench`.
build: configure
	@cmake --build $(BUILD) -j $(JOBS) --target belno stage

# The player's own message and exit code come through (no display: it says so and
# suggests --headless).
run: build
	@$(BUILD)/belno $(ARGS)

test: test-release test-asan

test-release: configure
	@cmake --build $(BUILD) -j $(JOBS)
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DBELNO_SANITIZE=ON -DBELNO_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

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
	rm -rf $(BUILD) $(ASAN_BUILD)
