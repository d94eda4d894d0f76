# make test : install what is missing, build with ASan+UBSan, run every test
# make run  : install what is missing, build optimised, start the application
# make bench: optimised build of bench/, run the benchmarks
JOBS   ?= $(shell nproc)
CMAKE  := cmake -G Ninja -Wno-dev

.PHONY: all deps test run bench clean
all: run

deps:
	@tools/install-deps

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

clean:
	rm -rf build
