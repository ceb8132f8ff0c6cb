# Two commands for a newcomer: `make run` starts the trainer, `make test` runs every test.
JOBS ?= $(shell nproc)

.PHONY: run test build deps bench fuzz clean

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTASTEN_TESTS=OFF
	cmake --build build -j $(JOBS) --target tastenmeister

run: build
	./build/tastenmeister

# The test build has AddressSanitizer and UndefinedBehaviorSanitizer in it.
test: deps
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DTASTEN_SANITIZE=ON
	cmake --build build-test -j $(JOBS)
	cd build-test && ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTASTEN_BENCH=ON -DTASTEN_TESTS=OFF
	cmake --build build-bench -j $(JOBS)

clean:
	rm -rf build build-test build-bench build-fuzz
