# Two commands for a newcomer: `make run` starts the trainer, `make test` runs every test.
JOBS ?= $(shell nproc)
# Where `make install` puts the program; DESTDIR stages it under another root.
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: run test test-tsan build deps bench fuzz fuzz-build fuzz-smoke fuzz-smoke-run install uninstall \
  deb clean
FUZZ_RUNS ?= 10000000
FUZZ_SMOKE_RUNS ?= 20000

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTASTEN_TESTS=OFF \
	  -DCMAKE_INSTALL_PREFIX="$(PREFIX)"
	cmake --build build -j $(JOBS) --target tastenmeister compressed_docs

run: build
	./build/tastenmeister

# cmake --install records every file it writes in build/install_manifest.txt
# (without DESTDIR); uninstall removes those and the program's own folders
# (share/tastenmeister/koch before share/tastenmeister).
install: build
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

uninstall:
	@test -f build/install_manifest.txt || { echo "Nichts installiert: build/install_manifest.txt fehlt." >&2; exit 1; }
	sed 's|^|$(DESTDIR)|' build/install_manifest.txt | xargs -r -d '\n' rm -fv
	sed -n 's|^\(.*/tastenmeister\(/.*\)\{0,1\}\)/[^/]*$$|$(DESTDIR)\1|p' build/install_manifest.txt | sort -ru \
	  | xargs -r -d '\n' rmdir -v --ignore-fail-on-non-empty
	rm build/install_manifest.txt

# The Debian package: an optimised build for /usr with Debian's hardening flags.
BUILDFLAG = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
deb: deps
	cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release -DTASTEN_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
	  -DCMAKE_CXX_FLAGS="$$($(BUILDFLAG) CPPFLAGS) $$($(BUILDFLAG) CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(BUILDFLAG) LDFLAGS)"
	cmake --build build-deb -j $(JOBS)
	cd build-deb && cpack -G DEB

# The test build has AddressSanitizer and UndefinedBehaviorSanitizer in it and
# checks every file with clang-tidy; a short libFuzzer run over every reader of
# outside input comes first. The tests where threads meet run once more
# under ThreadSanitizer, where the compiler has it (build-tsan). The process
# and memory limits are tried on the unsanitized program of `make build`.
test: deps fuzz-smoke build
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DTASTEN_SANITIZE=ON -DTASTEN_TIDY=ON
	cmake --build build-test -j $(JOBS)
	cd build-test && TASTEN_PLAIN_BINARY="$(CURDIR)/build/tastenmeister" \
	  ctest --output-on-failure -j $(JOBS)
	@if scripts/have-tsan; then $(MAKE) --no-print-directory test-tsan; fi

test-tsan:
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DTASTEN_TSAN=ON
	cmake --build build-tsan -j $(JOBS) --target unit_tests e2e_tests
	cd build-tsan && ctest --output-on-failure -j $(JOBS)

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

# Where clang has no libFuzzer runtime, the smoke run is left out with a line saying so.
fuzz-smoke:
	@if scripts/have-fuzzer; then $(MAKE) --no-print-directory fuzz-smoke-run; fi

fuzz-smoke-run: fuzz-build
	$(call run_fuzzers,$(FUZZ_SMOKE_RUNS))

fuzz: fuzz-build
	$(call run_fuzzers,$(FUZZ_RUNS))

clean:
	rm -rf build build-test build-tsan build-bench build-fuzz build-deb
