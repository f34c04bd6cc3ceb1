# Front door for newcomers and CI. Everything real lives in CMake.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
WERROR ?= OFF
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

# Sanitizer builds live beside the normal one, each in its own tree.
ASAN_BUILD_DIR ?= build-asan
TSAN_BUILD_DIR ?= build-tsan
FUZZ_BUILD_DIR ?= build-fuzz
# Every sanitizer finding ends the test that hit it.
SANITIZER_FLAGS = -DCMAKE_C_FLAGS=-fno-sanitize-recover=all -DCMAKE_CXX_FLAGS=-fno-sanitize-recover=all
ASAN_ENV = ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
TSAN_ENV = TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
FUZZ_SECONDS ?= 10

CTEST = ctest --output-on-failure -j $(JOBS) --timeout 600
SNAPSHOT = tests/reliability/fixture_snapshot.sh

PACKAGE_BUILD_DIR ?= build-package

.PHONY: all deps configure build test test-asan test-tsan fuzz-short format-check check run bench package clean

all: build

# Quiet: one line says what is installed; apt's own output goes to the log.
deps:
	@scripts/install-deps.sh $(BUILD_DIR)/install-deps.log

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DOVEX_WERROR=$(WERROR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The whole suite, then a check that no database the tests read was changed
# or had a file made beside it.
test: build
	@$(SNAPSHOT) $(BUILD_DIR) > $(BUILD_DIR)/fixtures-before.txt
	$(CTEST) --test-dir $(BUILD_DIR)
	@$(SNAPSHOT) $(BUILD_DIR) > $(BUILD_DIR)/fixtures-after.txt
	@diff -u $(BUILD_DIR)/fixtures-before.txt $(BUILD_DIR)/fixtures-after.txt \
		|| { echo "A test changed a database fixture or left a file beside it"; exit 1; }

# The whole suite under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DOVEX_WERROR=$(WERROR) \
		-DOVEX_SANITIZE=address,undefined $(SANITIZER_FLAGS) $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)
	$(ASAN_ENV) $(CTEST) --test-dir $(ASAN_BUILD_DIR)

# The whole suite under ThreadSanitizer (the concurrency tests are the ones that matter).
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DOVEX_WERROR=$(WERROR) \
		-DOVEX_SANITIZE=thread $(SANITIZER_FLAGS) $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD_DIR) -j $(JOBS)
	$(TSAN_ENV) $(CTEST) --test-dir $(TSAN_BUILD_DIR)

# Every libFuzzer target for a few seconds, from its seed corpus (clang only).
fuzz-short: deps
	fuzz/run-short.sh $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

# Every C and C++ file of the repository formatted as .clang-format says
# (clang-format 14); prints what differs and fails when anything does.
format-check: deps
	git ls-files '*.c' '*.cpp' '*.h' | xargs clang-format-14 --dry-run -Werror

# The formatting check, then what CI runs: the suite, the sanitizer suites and
# the short fuzz runs.
check: format-check test test-asan test-tsan fuzz-short

# One request on the sample database, as the README shows it. The build is
# quiet here, so that a newcomer's first screen is the answer: its output goes
# to a log whose end is shown when it fails.
BUILD_LOG = $(BUILD_DIR)/build.log
run: deps
	@mkdir -p $(BUILD_DIR)
	@echo "Building the library and the tool (log: $(BUILD_LOG))"
	@{ cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DOVEX_WERROR=$(WERROR) $(CMAKE_FLAGS) \
		&& cmake --build $(BUILD_DIR) -j $(JOBS); } > $(BUILD_LOG) 2>&1 \
		|| { tail -n 30 $(BUILD_LOG); echo "The build failed; the whole log is $(BUILD_LOG)"; exit 1; }
	@$(BUILD_DIR)/bin/ovex-limits extract --direction down --service FSS --frequency 10950 \
		--bandwidth 36000000 --date 2024-01-15

# Benchmarks in a Release build of their own; prints the ratios at the end.
bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DOVEX_BUILD_BENCH=ON -DOVEX_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build-bench -j $(JOBS) --target run_bench

# The Debian packages (runtime library, -dev, tool, Python module) for the
# /usr prefix, in their own Release build; lintian must find no error.
package: deps
	cmake -S . -B $(PACKAGE_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
		-DOVEX_BUILD_TESTS=OFF -DOVEX_WERROR=$(WERROR) $(CMAKE_FLAGS)
	cmake --build $(PACKAGE_BUILD_DIR) -j $(JOBS)
	cd $(PACKAGE_BUILD_DIR) && cpack -G DEB
	lintian --fail-on error $(PACKAGE_BUILD_DIR)/*.deb

clean:
	rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR) $(TSAN_BUILD_DIR) $(FUZZ_BUILD_DIR) $(PACKAGE_BUILD_DIR)
