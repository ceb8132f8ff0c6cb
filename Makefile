# Two commands for a newcomer: `make run` starts the trainer, `make test` runs every test.
JOBS ?= $(shell nproc)

.PHONY: run test build deps bench fuzz fuzz-build fuzz-smoke clean
FUZZ_RUNS ?= 10000000
FUZZ_SMOKE_RUNS ?= 20000

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTASTEN_TESTS=OFF
	cmake --build build -j $(JOBS) --target tastenmeister

run: build
	./build/tastenmeister

# The test build has AddressSanitizer and UndefinedBehaviorSanitizer in it and
# checks every file with clang-tidy; a short libFuzzer run over every reader of
# outside input comes first.
test: deps fuzz-smoke
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DTASTEN_SANITIZE=ON -DTASTEN_TIDY=ON
	cmake --build build-test -j $(JOBS)
	cd build-test && ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTASTEN_BENCH=ON -DTASTEN_TESTS=OFF
	cmake --build build-bench -j $(JOBS)

fuzz-build: deps
	CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTASTEN_FUZZ=ON \
	  -DTASTEN_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS)

# Each target starts from its corpus in tests/fuzz/corpus and works in a scratch copy.
define run_fuzzers
	@set -e; for target in build-fuzz/tests/fuzz/*_fuzz; do \
	  name=$$(basename $$target); work=build-fuzz/work/$$name; rm -rf $$work; mkdir -p $$work; \
	  cp tests/fuzz/corpus/$$name/* $$work/ 2>/dev/null || true; \
	  echo "fuzz $$name: $(1) runs"; \
	  $$target -runs=$(1) -max_len=4096 -timeout=10 -print_final_stats=0 $$work >$$work.log 2>&1 \
	    || { tail -n 40 $$work.log; exit 1; }; \
	done
endef

fuzz-smoke: fuzz-build
	$(call run_fuzzers,$(FUZZ_SMOKE_RUNS))

fuzz: fuzz-build
	$(call run_fuzzers,$(FUZZ_RUNS))

clean:
	rm -rf build build-test build-bench build-fuzz
