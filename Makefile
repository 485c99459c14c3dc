# The README's commands. Each one installs what is missing first (scripts/setup).
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Every benchmark `make bench` runs; each is built into $(BUILD)-bench/bench. The list benchmarks
# (bench_grid, bench_filter, bench_persons) take their persons from KIVRA_BENCH_PERSONS (100,000 unless
# set), e.g. `KIVRA_BENCH_PERSONS=1000000 make bench`.
BENCHES = bench_backup bench_dao bench_familytree bench_settings bench_reports bench_grid bench_selection \
	bench_filter bench_printing bench_export bench_persons bench_freeze bench_locks

.PHONY: all setup configure build run test test-asan fuzz-check bench clean

all: build

setup:
	@bash scripts/setup

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target kivra_program
	cd $(BUILD)/kivra && ./kivra

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Every test again, built apart with AddressSanitizer and UndefinedBehaviorSanitizer; any report
# fails the test that caused it. Leak reports stay off: Qt keeps its one-time allocations to exit.
# The new/delete size check stays off: the web engine's own code (Debian's library, not ours)
# trips it when a page is torn down.
ASAN_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
test-asan: setup
	@cmake -S . -B $(BUILD)-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_FLAGS="$(ASAN_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(ASAN_FLAGS)" >/dev/null
	@cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0 \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# Every fuzz target under fuzz/, built with clang, run once over each input of its kept corpus
# (fuzz/corpus/<name without fuzz_>), without fuzzing: a target that no longer builds or a kept
# input that now fails a check or a sanitizer fails the run.
FUZZ_TARGETS = $(patsubst fuzz/%.cpp,%,$(wildcard fuzz/fuzz_*.cpp))
fuzz-check: setup
	@cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKIVRA_BUILD_FUZZ=ON \
		-DKIVRA_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)-fuzz -j $(JOBS) --target $(FUZZ_TARGETS)
	@for t in $(FUZZ_TARGETS); do \
		corpus=fuzz/corpus/$${t#fuzz_}; \
		if [ -z "$$(ls -A "$$corpus" 2>/dev/null)" ]; then echo "$$t: no kept corpus in $$corpus" >&2; exit 1; fi; \
		echo "== $$t over $$corpus"; \
		QT_QPA_PLATFORM=offscreen "$(BUILD)-fuzz/fuzz/$$t" "$$corpus"/* >"$(BUILD)-fuzz/$$t.log" 2>&1 \
			|| { cat "$(BUILD)-fuzz/$$t.log" >&2; exit 1; }; \
	done

bench: setup
	@cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIVRA_BUILD_TESTS=OFF -DKIVRA_BUILD_BENCH=ON >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS)
	@for b in $(BENCHES); do \
		if [ ! -x "$(BUILD)-bench/bench/$$b" ]; then echo "benchmark $$b was not built" >&2; exit 1; fi; \
	done
	@for b in $(BENCHES); do echo "== $$b"; "$(BUILD)-bench/bench/$$b" || exit 1; done

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-asan $(BUILD)-fuzz
