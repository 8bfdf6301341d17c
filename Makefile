# Two entry points: `make run` (build, then open a demo database or DB=path) and
# `make test` (build and run every test: plain, sanitized, fuzzed).
JOBS    ?= $(shell nproc)
BUILD   ?= build
ASAN    ?= build-asan
FUZZ    ?= build-fuzz
FUZZ_SECONDS ?= 60
DEMO    ?= $(BUILD)/demo.vorp
DB      ?=
GEN     := $(shell command -v ninja >/dev/null 2>&1 && echo -G Ninja)

.PHONY: install all bootstrap build build-asan run test test-plain test-asan test-fuzz bench clean

all: build

bootstrap:
	@bash tools/bootstrap.sh

$(BUILD)/CMakeCache.txt: | bootstrap
	cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: bootstrap $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

$(ASAN)/CMakeCache.txt: | bootstrap
	cmake -S . -B $(ASAN) $(GEN) -DCMAKE_BUILD_TYPE=Debug -DDUNSKIP_SANITIZE=ON

build-asan: bootstrap $(ASAN)/CMakeCache.txt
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

test-fuzz: bootstrap
	cmake -S . -B $(FUZZ) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUNSKIP_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ) -j $(JOBS) --target vorp_fuzz vorp_fuzz_seeds
	bash tests/fuzz/run.sh $(FUZZ) $(FUZZ_SECONDS)

test: test-plain test-asan test-fuzz

bench: build
	@ls $(BUILD)/bench/

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZ)

PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)
