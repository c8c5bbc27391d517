# The two commands of the README: `make run` plays locally, `make test` runs
# every test. Both install what this machine is missing first.

BUILD_RUN   := build/run
BUILD_TEST  := build/test
BUILD_BENCH := build/bench
RUN_DIR     := run
GENERATOR   := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")
JOBS        := $(shell nproc 2>/dev/null || echo 2)

VERSION     := $(shell cat VERSION)

PREFIX      ?= /usr/local
DESTDIR     ?=

.PHONY: all deps dev-deps build run test bench measure bench-door fuzz install install-files install-units uninstall clean

all: build

# What building the door needs; the tests' and fuzzers' tools come with
# dev-deps, for the targets that use them.
deps:
	@tools/install-deps

dev-deps:
	@tools/install-deps --dev

build: deps
	@cmake -S . -B $(BUILD_RUN) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENDRAL_TESTS=OFF >/dev/null
	@cmake --build $(BUILD_RUN) -j $(JOBS)

# Local play happens in a scratch directory of its own, never in the source
# tree, laid out as zendral-setup lays out a door directory (the screens, an
# empty best-times list and its screens; what is there already is kept).
run: build
	@ZENDRAL=$(CURDIR)/$(BUILD_RUN)/zendral tools/zendral-setup $(RUN_DIR) >/dev/null
	@cd $(RUN_DIR) && $(CURDIR)/$(BUILD_RUN)/zendral

# The optimised program is built too: some warnings only show at -O2, and the
# end-to-end scripts run against it as well as against the sanitized one. Then
# every fuzz target runs for 30 seconds (clang's libFuzzer, in build/fuzz).
test: dev-deps build
	cmake -S . -B $(BUILD_TEST) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Debug -DZENDRAL_SANITIZE=ON \
	  -DZENDRAL_SHIPPED_PROGRAM=$(CURDIR)/$(BUILD_RUN)/zendral
	cmake --build $(BUILD_TEST) -j $(JOBS)
	cd $(BUILD_TEST) && ctest --output-on-failure -j $(JOBS)
	tools/fuzz 30

bench: dev-deps
	cmake -S . -B $(BUILD_BENCH) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Release -DZENDRAL_TESTS=OFF -DZENDRAL_BENCH=ON
	cmake --build $(BUILD_BENCH) -j $(JOBS) --target zendral_bench
	$(BUILD_BENCH)/zendral_bench

# Every fuzz target for FUZZ_SECONDS (30 unless told), built with clang's
# libFuzzer in build/fuzz: `make fuzz FUZZ_SECONDS=600` for a long run.
FUZZ_SECONDS ?= 30
fuzz: dev-deps
	tools/fuzz $(FUZZ_SECONDS)

# Figures for the door's waits: CPU while idle, key-to-answer latency.
measure: dev-deps build
	/usr/bin/python3 bench/measure_wait.py $(BUILD_RUN)/zendral

# The whole door against its targets: idle, key latency, a 4 MB screen file
# against cat, start-up, memory, 200 doors waiting at once, 200 doors in a
# game against 200 copies of the least program, one door's writes (strace).
bench-door: dev-deps build
	/usr/bin/python3 bench/measure_door.py $(BUILD_RUN)/zendral

# The program (stripped), its screen files, the directory setup script, the
# manual and the systemd units. install-files installs PROGRAM as it is,
# without building it first.
PROGRAM  ?= $(BUILD_RUN)/zendral
ART      := $(notdir $(wildcard art/*.ANS art/*.ans))
BIN_DIR  := $(PREFIX)/bin
ART_DIR  := $(PREFIX)/share/zendral
MAN_DIR  := $(PREFIX)/share/man/man6
UNIT_DIR := $(PREFIX)/lib/systemd/system
UNITS    := zendral.socket zendral@.service zendral-rlogin.socket zendral-rlogin@.service

install: build
	$(MAKE) --no-print-directory install-files

install-files:
	install -d $(DESTDIR)$(BIN_DIR) $(DESTDIR)$(ART_DIR) $(DESTDIR)$(MAN_DIR)
	install -s -m 755 $(PROGRAM) $(DESTDIR)$(BIN_DIR)/zendral
	install -m 755 tools/zendral-setup $(DESTDIR)$(BIN_DIR)/
	install -m 644 $(addprefix art/,$(ART)) $(DESTDIR)$(ART_DIR)/
	sed 's|@VERSION@|$(VERSION)|g' doc/zendral.6 > $(DESTDIR)$(MAN_DIR)/zendral.6
	chmod 644 $(DESTDIR)$(MAN_DIR)/zendral.6
	ln -sf zendral.6 $(DESTDIR)$(MAN_DIR)/zendral-setup.6
	$(MAKE) --no-print-directory install-units

# systemd units for a door without a BBS, where systemd looks for a PREFIX's
# units; the service names the program where this PREFIX puts it.
install-units:
	install -d $(DESTDIR)$(UNIT_DIR)
	install -m 644 dist/systemd/zendral.socket dist/systemd/zendral-rlogin.socket $(DESTDIR)$(UNIT_DIR)/
	for s in zendral@.service zendral-rlogin@.service; do \
	  sed 's|@BINDIR@|$(BIN_DIR)|g' dist/systemd/$$s > $(DESTDIR)$(UNIT_DIR)/$$s; chmod 644 $(DESTDIR)$(UNIT_DIR)/$$s; done

# Exactly what install put in place; the shared directories stay.
uninstall:
	rm -f $(DESTDIR)$(BIN_DIR)/zendral $(DESTDIR)$(BIN_DIR)/zendral-setup
	rm -f $(addprefix $(DESTDIR)$(ART_DIR)/,$(ART))
	-rmdir $(DESTDIR)$(ART_DIR)
	rm -f $(DESTDIR)$(MAN_DIR)/zendral.6 $(DESTDIR)$(MAN_DIR)/zendral-setup.6
	rm -f $(addprefix $(DESTDIR)$(UNIT_DIR)/,$(UNITS))

# The Debian package, build/dist/zendral_<version>_<arch>.deb, made by
# dpkg-buildpackage and debhelper from dist/debian/. `make deb` builds the
# program for it (with Debian's hardening flags, linked with the shared
# libraries, so the package follows their security updates); deb-files
# packages PROGRAM as it is, without building it first.
DEB_BUILD := build/deb
DEB_STAGE := $(DEB_BUILD)/zendral-$(VERSION)
DIST_DIR  := build/dist

.PHONY: deb deb-files
deb: deps
	@DEB_BUILD_MAINT_OPTIONS=hardening=+all; export DEB_BUILD_MAINT_OPTIONS; \
	  CXXFLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	  LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	  cmake -S . -B $(DEB_BUILD)/program -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DZENDRAL_TESTS=OFF -DZENDRAL_STATIC=OFF >/dev/null
	@cmake --build $(DEB_BUILD)/program -j $(JOBS) --target zendral
	@$(MAKE) --no-print-directory deb-files PROGRAM=$(DEB_BUILD)/program/zendral

deb-files:
	rm -rf $(DEB_STAGE)
	mkdir -p $(DEB_STAGE) $(DIST_DIR)
	cp -R dist/debian $(DEB_STAGE)/debian
	sed -e 's|@VERSION@|$(VERSION)|g' -e "s|@DATE@|$$(date -R -u -r VERSION)|" dist/debian/changelog \
	  > $(DEB_STAGE)/debian/changelog
	cd $(DEB_STAGE) && ZENDRAL_SOURCE=$(CURDIR) ZENDRAL_PROGRAM=$(abspath $(PROGRAM)) \
	  dpkg-buildpackage --build=binary --no-sign
	mv $(DEB_BUILD)/zendral_$(VERSION)_*.deb $(DIST_DIR)/

clean:
	rm -rf build $(RUN_DIR)

# ---- Release archives: make dist, make test-dist ----
# build/dist/zendral-VERSION-linux-ARCH.tar.gz for each architecture: the
# program built static and stripped with Debian's compiler for it (toolchain
# cmake/linux-ARCH.cmake, in build/dist-ARCH), under one folder laid out as
# make install lays out a PREFIX: bin/ (zendral, zendral-setup, which finds
# the screens in ../share/zendral), share/zendral/, share/man/man6/ and
# lib/systemd/system/ (the service names /usr/local/bin/zendral, where copying
# bin/ share/ lib/ into /usr/local puts it), with README.md and FILE_ID.DIZ (in
# DOS line ends, as BBS file areas read it) on top. test-dist checks each archive, running the foreign ones under
# qemu-user (tests/dist/test_dist.py).
DIST_ARCHES    := amd64 i386 arm64 armhf
DIST_DIR       := build/dist
DIST_BIN_DIR   := /usr/local/bin
triplet_amd64  := x86_64-linux-gnu
triplet_i386   := i686-linux-gnu
triplet_arm64  := aarch64-linux-gnu
triplet_armhf  := arm-linux-gnueabihf
machine_amd64  := Linux amd64: 64-bit PCs and servers
machine_i386   := Linux i386: 32-bit PCs, i686 and later
machine_arm64  := Linux arm64: 64-bit ARM, Raspberry Pi 3-5
machine_armhf  := Linux armhf: 32-bit ARMv7, Raspberry Pi 2-5

.PHONY: dist dist-deps test-dist $(addprefix dist-,$(DIST_ARCHES))

dist-deps:
	@tools/install-deps --dist

dist: $(addprefix dist-,$(DIST_ARCHES))

$(addprefix dist-,$(DIST_ARCHES)): dist-%: dist-deps
	@cmake -S . -B build/dist-$* -G "$(GENERATOR)" -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/linux-$*.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DZENDRAL_TESTS=OFF >/dev/null
	@cmake --build build/dist-$* --target zendral -j $(JOBS)
	@set -e; name=zendral-$(VERSION)-linux-$*; top=$(DIST_DIR)/$$name; rm -rf $$top; \
	install -d $$top/bin $$top/share/zendral $$top/share/man/man6 $$top/lib/systemd/system; \
	$(triplet_$*)-strip -o $$top/bin/zendral build/dist-$*/zendral; \
	chmod 755 $$top/bin/zendral; \
	install -m 755 tools/zendral-setup $$top/bin/; \
	install -m 644 $(addprefix art/,$(ART)) $$top/share/zendral/; \
	sed 's|@VERSION@|$(VERSION)|g' doc/zendral.6 > $$top/share/man/man6/zendral.6; \
	ln -s zendral.6 $$top/share/man/man6/zendral-setup.6; \
	install -m 644 dist/systemd/zendral.socket dist/systemd/zendral-rlogin.socket $$top/lib/systemd/system/; \
	for s in zendral@.service zendral-rlogin@.service; do \
	  sed 's|@BINDIR@|$(DIST_BIN_DIR)|g' dist/systemd/$$s > $$top/lib/systemd/system/$$s; done; \
	install -m 644 README.md $$top/; \
	sed -e 's|@VERSION@|$(VERSION)|g' -e 's|@MACHINE@|$(machine_$*)|g' -e 's|$$|\r|' dist/FILE_ID.DIZ.in > $$top/FILE_ID.DIZ; \
	chmod 644 $$top/share/man/man6/zendral.6 $$top/lib/systemd/system/*.service $$top/FILE_ID.DIZ; \
	stamp=$${SOURCE_DATE_EPOCH:-$$(git log -1 --format=%ct 2>/dev/null || date +%s)}; \
	tar -C $(DIST_DIR) --sort=name --owner=0 --group=0 --numeric-owner --mtime=@$$stamp \
	  -cf $(DIST_DIR)/$$name.tar $$name; \
	gzip -nf9 $(DIST_DIR)/$$name.tar; \
	rm -rf $$top; \
	echo "$(DIST_DIR)/$$name.tar.gz"

# Each archive unpacked and looked over: the program static and stripped for
# its machine (file), its --version, zendral-setup laying out a door directory
# a caller reaches the menu of, and the end-to-end scripts run through the
# program; the foreign ones under qemu-user. Every script runs through the
# amd64 program (DIST_E2E); under qemu, where timing is an emulator's, a
# whole call of each kind runs (DIST_E2E_QEMU=all runs every script there
# too, about 10 minutes for the three).
DIST_E2E      ?= all
DIST_E2E_QEMU ?= test_screens.py test_caller_line.py test_telnet.py test_sysop.py test_life.py
test-dist: dev-deps dist
	DIST_E2E="$(DIST_E2E)" DIST_E2E_QEMU="$(DIST_E2E_QEMU)" /usr/bin/python3 tests/dist/test_dist.py $(DIST_DIR)
