# The README's commands. Each one installs what is missing first (scripts/setup).
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Every benchmark `make bench` runs; each is built into $(BUILD)-bench/bench. The list benchmarks
# (bench_grid, bench_filter, bench_persons) take their persons from KIVRA_BENCH_PERSONS (100,000 unless
# set), e.g. `KIVRA_BENCH_PERSONS=1000000 make bench`.
BENCHES = bench_backup bench_dao bench_familytree bench_settings bench_reports bench_grid bench_selection \
	bench_filter bench_printing bench_export bench_persons bench_freeze bench_locks

.PHONY: all setup configure build run test test-asan bench clean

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

bench: setup
	@cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIVRA_BUILD_TESTS=OFF -DKIVRA_BUILD_BENCH=ON >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS)
	@for b in $(BENCHES); do \
		if [ ! -x "$(BUILD)-bench/bench/$$b" ]; then echo "benchmark $$b was not built" >&2; exit 1; fi; \
	done
	@for b in $(BENCHES); do echo "== $$b"; "$(BUILD)-bench/bench/$$b" || exit 1; done

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-asan
