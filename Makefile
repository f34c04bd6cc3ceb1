# Front door for newcomers and CI. Everything real lives in CMake.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
WERROR ?= OFF
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test run bench clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DOVEX_WERROR=$(WERROR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# One request on the sample database, as the README shows it.
run: build
	$(BUILD_DIR)/bin/ovex-limits extract --direction down --service FSS --frequency 10950 \
		--bandwidth 36000000 --date 2024-01-15

# Benchmarks in a Release build of their own; prints the ratios at the end.
bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DOVEX_BUILD_BENCH=ON -DOVEX_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build-bench -j $(JOBS) --target run_bench

clean:
	rm -rf $(BUILD_DIR)
