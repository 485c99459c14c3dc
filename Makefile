# The README's commands. Each one installs what is missing first (scripts/setup).
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Every benchmark `make bench` runs; each is built into $(BUILD)-bench/bench.
BENCHES = bench_dao bench_familytree

.PHONY: all setup configure build run test bench clean

all: build

setup:
	@bash scripts/setup

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD)/kivra && ./kivra

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: setup
	@cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIVRA_BUILD_TESTS=OFF -DKIVRA_BUILD_BENCH=ON >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS)
	@for b in $(BENCHES); do \
		if [ ! -x "$(BUILD)-bench/bench/$$b" ]; then echo "benchmark $$b was not built" >&2; exit 1; fi; \
	done
	@for b in $(BENCHES); do echo "== $$b"; "$(BUILD)-bench/bench/$$b" || exit 1; done

clean:
	rm -rf $(BUILD) $(BUILD)-bench
