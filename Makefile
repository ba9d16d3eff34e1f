# The front door: `make demo` to try Pelmor against the TNC simulator,
# `make check` to build and run every test.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
TSAN_BUILD ?= build-tsan
# Seconds each fuzz target runs for `make fuzz`, and within `make check`.
FUZZ_SECONDS ?= 60
FUZZ_CHECK_SECONDS ?= 3
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)

.PHONY: all setup build asan fuzz-build fuzz tsan demo check layers unit e2e bench install clean

all: build

setup:
	@scripts/setup

$(BUILD)/build.ninja $(BUILD)/Makefile:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX)

build: setup $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

asan: setup
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DPELMOR_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)

fuzz-build: setup
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DPELMOR_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: fuzz-build
	scripts/fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

tsan: setup
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMOR_TSAN=ON
	cmake --build $(TSAN_BUILD) -j $(JOBS)

# Only the program, the simulator and the direwolf pair's own programs: a
# first demo need not wait for the tests.
# KISS=1: the simulator as a KISS TNC, Pelmor's own TNC over it.
# AIR=1: two direwolf modems on a virtual audio channel, a station behind the second.
demo: setup $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS) --target pelmor tncsim direwolf_air audio_pacer agw_echo
	@KISS=$(KISS) AIR=$(AIR) scripts/demo $(BUILD)

layers:
	@scripts/check-layers

# The include order first: it needs no build and fails in a second.
check: layers
	@$(MAKE) --no-print-directory build asan tsan fuzz-build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --output-on-failure -j $(JOBS)
	FUZZ_SEED=1 scripts/fuzz $(FUZZ_BUILD) $(FUZZ_CHECK_SECONDS)

bench: build
	$(BUILD)/receive_bench
	$(BUILD)/direwolf_bench
	$(BUILD)/link_bench $(LINK_BENCH)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(TSAN_BUILD)
