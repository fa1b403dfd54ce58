# Thin wrapper over the CMake presets.
JOBS ?= $(shell nproc)

.PHONY: all build test sanitize run bench clean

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

clean:
	rm -rf build
