# Two entry points: `make run` (build the program and the demo generator only, then open a
# demo database or DB=path) and `make test` (install what the tests need, build everything
# and run every test: plain, sanitized, threads under ThreadSanitizer, fuzzed; and compile
# everything with clang too). Every build treats warnings as errors. `make vorp` builds the
# command-line tool alone.
JOBS    ?= $(shell nproc)
BUILD   ?= build
ASAN    ?= build-asan
FUZZ    ?= build-fuzz
TSAN    ?= build-tsan
CLANG   ?= build-clang
FUZZ_SECONDS ?= 60
DEMO    ?= $(BUILD)/demo.vorp
DB      ?=
# Ninja when it is there (looked up late: bootstrap may just have installed it) for a new
# build folder; a folder keeps the generator it was made with.
NINJA    = $(shell command -v ninja >/dev/null 2>&1 && echo -G Ninja)
gen      = $(if $(wildcard $(1)/CMakeCache.txt),,$(NINJA))
CONFIG  := -DDUNSKIP_WERROR=ON
# The fuzz build and the clang build; clang also checks the locks' annotations there.
CLANG_CC := -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
# The engine's threads (readers beside the writer, the check thread, the lock wait).
TSAN_TESTS := ^(CheckQueue|Check|TxTest|Threads)\.|^Open\.TimeoutZero

.PHONY: install all bootstrap bootstrap-test program vorp build build-asan build-clang run test test-plain test-asan test-tsan test-fuzz bench clean

all: build

# What make run needs (a compiler, CMake, the curses headers); with "test", also what the
# tests and benchmarks need.
bootstrap:
	@bash tools/bootstrap.sh

bootstrap-test:
	@bash tools/bootstrap.sh test

# The program and the demo generator alone. A new build folder leaves the tests and
# benchmarks out; one that make test configured keeps them (and builds none of them here).
configure-program = cmake -S . -B $(BUILD) $(call gen,$(BUILD)) $(CONFIG) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DDUNSKIP_TESTS=OFF) >/dev/null
program: bootstrap
	$(configure-program)
	cmake --build $(BUILD) -j $(JOBS) --target dunskip make_demo_db

# The tool, build/vorptool/vorp, configured as the program is (its CMake target is vorp_tool;
# the target vorp is the engine library).
vorp: bootstrap
	$(configure-program)
	cmake --build $(BUILD) -j $(JOBS) --target vorp_tool

# Configuring again each time is quick and keeps the options right in an older build folder.
build: bootstrap-test
	cmake -S . -B $(BUILD) $(call gen,$(BUILD)) $(CONFIG) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUNSKIP_TESTS=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

build-asan: bootstrap-test
	cmake -S . -B $(ASAN) $(call gen,$(ASAN)) $(CONFIG) -DCMAKE_BUILD_TYPE=Debug -DDUNSKIP_SANITIZE=ON >/dev/null
	cmake --build $(ASAN) -j $(JOBS)

# Everything build builds (program, tools, tests, benchmarks), compiled by clang: a compile
# only, which make test keeps short on a small machine; the suite runs on the g++ builds.
build-clang: bootstrap-test
	cmake -S . -B $(CLANG) $(call gen,$(CLANG)) $(CONFIG) $(CLANG_CC) -DCMAKE_BUILD_TYPE=Debug -DDUNSKIP_TESTS=ON >/dev/null
	cmake --build $(CLANG) -j $(JOBS)

run: program
ifeq ($(strip $(DB)),)
	@test -f $(DEMO) || $(BUILD)/tools/make_demo_db $(DEMO)
	$(BUILD)/app/dunskip $(DEMO)
else
	$(BUILD)/app/dunskip $(DB)
endif

test-plain: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: build-asan
	ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS) -LE 'e2e|slow|install'

test-tsan: bootstrap-test
	cmake -S . -B $(TSAN) $(call gen,$(TSAN)) $(CONFIG) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUNSKIP_TSAN=ON >/dev/null
	cmake --build $(TSAN) -j $(JOBS) --target vorp_tests
	TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/vorp/tsan.supp" ctest --test-dir $(TSAN) --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'

test-fuzz: bootstrap-test
	cmake -S . -B $(FUZZ) $(call gen,$(FUZZ)) $(CONFIG) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUNSKIP_FUZZ=ON $(CLANG_CC)
	cmake --build $(FUZZ) -j $(JOBS) --target vorp_fuzz vorp_fuzz_seeds
	bash tests/fuzz/run.sh $(FUZZ) $(FUZZ_SECONDS)

test: test-plain test-asan test-tsan test-fuzz build-clang

bench: build
	@ls $(BUILD)/bench/

clean:
	rm -rf $(BUILD) $(ASAN) $(TSAN) $(FUZZ) $(CLANG)

PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)
