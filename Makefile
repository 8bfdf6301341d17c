# Two entry points: `make run` (build, then open a demo database or DB=path) and
# `make test` (build and run every test: plain, sanitized, threads under ThreadSanitizer,
# fuzzed). Every build make test runs treats warnings as errors.
JOBS    ?= $(shell nproc)
BUILD   ?= build
ASAN    ?= build-asan
FUZZ    ?= build-fuzz
TSAN    ?= build-tsan
FUZZ_SECONDS ?= 60
DEMO    ?= $(BUILD)/demo.vorp
DB      ?=
GEN     := $(shell command -v ninja >/dev/null 2>&1 && echo -G Ninja)
CONFIG  := $(GEN) -DDUNSKIP_WERROR=ON
# The engine's threads (readers beside the writer, the check thread, the lock wait).
TSAN_TESTS := ^(CheckQueue|Check|TxTest|Threads)\.|^Open\.TimeoutZero

.PHONY: install all bootstrap build build-asan run test test-plain test-asan test-tsan test-fuzz bench clean

all: build

bootstrap:
	@bash tools/bootstrap.sh

# Configuring again each time is quick and keeps the options right in an older build folder.
build: bootstrap
	cmake -S . -B $(BUILD) $(CONFIG) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

build-asan: bootstrap
	cmake -S . -B $(ASAN) $(CONFIG) -DCMAKE_BUILD_TYPE=Debug -DDUNSKIP_SANITIZE=ON >/dev/null
	cmake --build $(ASAN) -j $(JOBS)

run: build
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

test-tsan: bootstrap
	cmake -S . -B $(TSAN) $(CONFIG) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUNSKIP_TSAN=ON >/dev/null
	cmake --build $(TSAN) -j $(JOBS) --target vorp_tests
	TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/vorp/tsan.supp" ctest --test-dir $(TSAN) --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'

test-fuzz: bootstrap
	cmake -S . -B $(FUZZ) $(CONFIG) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUNSKIP_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ) -j $(JOBS) --target vorp_fuzz vorp_fuzz_seeds
	bash tests/fuzz/run.sh $(FUZZ) $(FUZZ_SECONDS)

test: test-plain test-asan test-tsan test-fuzz

bench: build
	@ls $(BUILD)/bench/

clean:
	rm -rf $(BUILD) $(ASAN) $(TSAN) $(FUZZ)

PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)
