# Thin wrapper over the CMake presets. Each command first makes sure that the
# Debian packages it needs are installed (deps/packages lists them).
JOBS ?= $(shell nproc)
# WERROR=ON makes every compiler warning an error (CI builds so).
WERROR ?= OFF
NEED := deps/need-packages
CONFIGURE_FLAGS = -DADDWORDS_WERROR=$(WERROR)
# The builds' own makes say nothing of the folders they enter.
MAKEFLAGS += --no-print-directory

.PHONY: all build test sanitize presets run bench fuzz clean package pictures debian install \
        install-strip

all: build

build:
	@$(NEED) run test
	cmake --preset default $(CONFIGURE_FLAGS)
	cmake --build --preset default -j $(JOBS)

test:
	@$(NEED) run test
	cmake --preset default $(CONFIGURE_FLAGS)
	cmake --build --preset default -j $(JOBS)
	ctest --preset default -j $(JOBS)

sanitize:
	@$(NEED) run test
	cmake --preset sanitize $(CONFIGURE_FLAGS)
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

# Builds everything in the debug and the release presets too, and the program
# alone as make run builds it: with WERROR=ON (as CI runs it), a warning that
# only one optimisation level or configuration shows fails.
presets:
	@$(NEED) run test
	for p in debug release run; do \
	  cmake --preset $$p $(CONFIGURE_FLAGS) && cmake --build --preset $$p -j $(JOBS) || exit 1; \
	done

# Builds the program alone (no tests, no pictures: the run preset) and starts
# it on the example list of the build folder, a copy of examples/vocab.lst
# made the first time, so that the words added in one run are there in the
# next (your own list stays untouched; see README for running on it).
RUN_LIST := build/run/vocab.lst
run:
	@$(NEED) run
	cmake --preset run $(CONFIGURE_FLAGS)
	cmake --build --preset run -j $(JOBS)
	@[ -e $(RUN_LIST) ] || cp examples/vocab.lst $(RUN_LIST)
	@build/run/src/host/terminal/addwords $(RUN_LIST); status=$$?; \
	  echo "The example list: $(CURDIR)/$(RUN_LIST) (kept for the next make run)"; \
	  exit $$status

# Builds the benchmarks (a Release build), runs every one of them and writes
# their figures, beside the goals, to docs/PERFORMANCE.md (needs jq).
bench:
	@$(NEED) run bench
	cmake --preset bench $(CONFIGURE_FLAGS)
	cmake --build --preset bench -j $(JOBS)
	bench/run.sh build/bench

clean:
	rm -rf build

# Installs the program, its manual page and its bash completion under
# $(prefix): bin/addwords, share/man/man1/addwords.1.gz,
# share/bash-completion/completions/addwords (and the copyright and
# changelog under share/doc/addwords), below $(DESTDIR) when it is set, as
# GNU programs do. What it installs is built first in the run preset's
# build, whatever state build/ is in. install-strip strips the program.
prefix = /usr/local
# A prefix of ~/... (a shell that left the ~ as it was) means the home folder.
INSTALL_PREFIX = $(patsubst ~/%,$(HOME)/%,$(patsubst ~,$(HOME),$(prefix)))
install install-strip:
	@$(NEED) run
	cmake --preset run $(CONFIGURE_FLAGS)
	cmake --build --preset run -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install build/run --prefix "$(INSTALL_PREFIX)"$(if $(filter install-strip,$@), --strip)

# Builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS.
FUZZ_SECONDS ?= 30
fuzz:
	@$(NEED) run fuzz
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DADDWORDS_BUILD_FUZZ=ON -DBUILD_TESTING=OFF $(CONFIGURE_FLAGS)
	cmake --build build/fuzz -j $(JOBS)
	@set -e; for f in build/fuzz/fuzz/*_fuzz; do \
	  name=$$(basename $$f _fuzz); mkdir -p build/fuzz/corpus/$$name; \
	  echo "fuzzing $$name for $(FUZZ_SECONDS) s"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 build/fuzz/corpus/$$name fuzz/corpus/$$name; \
	done

# Builds everything with Debian's build flags, as a package build has them
# (dpkg-buildflags: -O2, _FORTIFY_SOURCE, the stack protector, RELRO), in
# build/debian, and runs every test there; DEB_BUILD_OPTIONS=nocheck skips
# the tests, as in a Debian package build.
DEBIAN_BUILD := build/debian
debian:
	@$(NEED) run test package
	cmake -S . -B $(DEBIAN_BUILD) -DCMAKE_BUILD_TYPE=None $(CONFIGURE_FLAGS) \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	  $(if $(ADDWORDS_PACKAGE_MAINTAINER),-DADDWORDS_PACKAGE_MAINTAINER="$(ADDWORDS_PACKAGE_MAINTAINER)")
	cmake --build $(DEBIAN_BUILD) -j $(JOBS)
	@case " $$DEB_BUILD_OPTIONS " in *" nocheck "*) echo "nocheck: no tests";; *) \
	  set -x; ctest --test-dir $(DEBIAN_BUILD) --output-on-failure --no-tests=error -j $(JOBS);; esac

# Builds the Debian package build/debian/addwords_<version>_<arch>.deb from
# that build, once its tests have passed. The maintainer it names:
# DEBFULLNAME and DEBEMAIL, or ADDWORDS_PACKAGE_MAINTAINER="Name <address>".
package: debian
	cd $(DEBIAN_BUILD) && cpack -G DEB

# Redraws the README's pictures, docs/main-screen.png and docs/help-panel.png,
# from the program as it is now (needs console-setup-linux and libpng-dev).
pictures:
	@$(NEED) run test
	cmake -S . -B build/docs -DCMAKE_BUILD_TYPE=Release -DADDWORDS_BUILD_DOCS=ON -DBUILD_TESTING=OFF $(CONFIGURE_FLAGS)
	cmake --build build/docs -j $(JOBS) --target addwords_screenshot
	build/docs/docs/tools/addwords_screenshot examples/vocab.lst docs
