# make test : install what is missing, build with ASan+UBSan, run every test
# make run  : install what is missing, build optimised, start the application
# make bench: optimised build of bench/, run the benchmarks, then the application's CPU beside ffmpeg's
# make fuzz : install clang, build every fuzz target (all libraries with coverage, ASan and UBSan) and run each
#             FUZZ_SECONDS on a copy of its seeds, FUZZ_JOBS at a time (FUZZ_TARGETS: a pattern of names)
JOBS   ?= $(shell nproc)
CMAKE  := cmake -G Ninja -Wno-dev
FUZZ_SECONDS ?= 30
FUZZ_JOBS    ?= 4
FUZZ_TARGETS ?=

.PHONY: all deps fuzz-deps test run bench fuzz clean
all: run

deps:
	@tools/install-deps

fuzz-deps:
	@tools/install-deps tools/debian-packages.txt tools/debian-fuzz-packages.txt

build/asan/build.ninja: | deps
	@$(CMAKE) -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DLUMIVEX_SANITIZE=ON >/dev/null

build/release/build.ninja: | deps
	@$(CMAKE) -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DLUMIVEX_BENCH=ON >/dev/null

test: deps build/asan/build.ninja
	@cmake --build build/asan -j $(JOBS)
	@cd build/asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS) --timeout 600

run: deps build/release/build.ninja
	@cmake --build build/release -j $(JOBS)
	@tools/run-application build/release

bench: deps build/release/build.ninja
	@cmake --build build/release -j $(JOBS)
	@for b in build/release/bench/*_bench; do [ -x "$$b" ] && "$$b"; done
	@bench/ApplicationCPU_bench.py build/release

build/fuzz/build.ninja: | fuzz-deps
	@CC=clang-14 CXX=clang++-14 $(CMAKE) -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DLUMIVEX_FUZZ=ON \
		-DLUMIVEX_TESTS=OFF >/dev/null

fuzz: fuzz-deps build/fuzz/build.ninja
	@cmake --build build/fuzz -j $(JOBS) --target fuzz_targets
	@tools/run-fuzz build/fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS) '$(FUZZ_TARGETS)'

clean:
	rm -rf build
