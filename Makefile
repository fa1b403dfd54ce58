# Thin wrapper over the CMake presets.
JOBS ?= $(shell nproc)

.PHONY: all build test sanitize run bench fuzz clean package pictures

all: build

build:
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

test: build
	ctest --preset default -j $(JOBS)

sanitize:
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

# Builds the program and starts it on a copy of the example list in a scratch
# folder (your own list stays untouched; see README for running on it).
run: build
	@scratch=$$(mktemp -d) && cp examples/vocab.lst "$$scratch/" && \
	  echo "addwords on $$scratch/vocab.lst" && cd "$$scratch" && \
	  "$(CURDIR)/build/default/src/host/terminal/addwords"

# Builds the benchmarks (a Release build), runs every one of them and writes
# their figures, beside the goals, to docs/PERFORMANCE.md (needs jq).
bench:
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	bench/run.sh build/bench

clean:
	rm -rf build

# Builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS.
FUZZ_SECONDS ?= 30
fuzz:
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DADDWORDS_BUILD_FUZZ=ON -DBUILD_TESTING=OFF
	cmake --build build/fuzz -j $(JOBS)
	@set -e; for f in build/fuzz/fuzz/*_fuzz; do \
	  name=$$(basename $$f _fuzz); mkdir -p build/fuzz/corpus/$$name; \
	  echo "fuzzing $$name for $(FUZZ_SECONDS) s"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 build/fuzz/corpus/$$name fuzz/corpus/$$name; \
	done

# Builds the Debian package build/default/addwords_<version>_<arch>.deb.
package: build
	cd build/default && cpack -G DEB

# Redraws the README's pictures, docs/main-screen.png and docs/help-panel.png,
# from the program as it is now (needs console-setup-linux and libpng-dev).
pictures:
	cmake -S . -B build/docs -DCMAKE_BUILD_TYPE=Release -DADDWORDS_BUILD_DOCS=ON -DBUILD_TESTING=OFF
	cmake --build build/docs -j $(JOBS) --target addwords_screenshot
	build/docs/docs/tools/addwords_screenshot examples/vocab.lst docs
