# The two commands a new user needs: `make run` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_GEN   = -G Ninja

.PHONY: run build configure test test-release test-asan bench deps clean format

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
WINDOW_TESTS = ^(Window|DialogWindow|DisplayRun|WindowCapture)\.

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

bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target belno_bench
	@$(BUILD)/belno_bench

format:
	@clang-format -i $$(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
