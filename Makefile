# The two commands of the README: `make run` and `make test`. Everything else is detail.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: deps configure build test test-unit test-browsers test-sanitized bench run server package clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) > /dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Every test, through CTest, each once; fails when any test fails. The browsers the dictation tests
# type into are installed here, not for `make run`.
test: build
	@bash scripts/install-deps.sh browsers
	@ctest --test-dir $(BUILD_DIR) -j $(JOBS) --output-on-failure --timeout 300

# Only the dictations into Firefox ESR and Chromium (about 40 seconds).
test-browsers: build
	@bash scripts/install-deps.sh browsers
	@ctest --test-dir $(BUILD_DIR) --output-on-failure --timeout 300 -L browsers

# The quick loop: the tests that need no service and run in seconds.
test-unit: build
	@ctest --test-dir $(BUILD_DIR) -j $(JOBS) --output-on-failure --timeout 300 -L unit

# Every test again, built with AddressSanitizer and UndefinedBehaviorSanitizer in its own folder.
SANITIZED_DIR ?= build-sanitized
test-sanitized: deps
	@cmake -S . -B $(SANITIZED_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DOVRIN_SANITIZE=ON -DOVRIN_BUILD_BENCH=OFF > /dev/null
	@cmake --build $(SANITIZED_DIR) -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --test-dir $(SANITIZED_DIR) -j $(JOBS) --output-on-failure --timeout 600 -LE browsers

bench: build
	@for b in $(BUILD_DIR)/bench/bench_*; do echo "== $$b"; $$b; done

# The ovrin program; pass its arguments in ARGS, e.g. make run ARGS="transcribe note.wav".
run: build
	@$(BUILD_DIR)/src/app/ovrin $(ARGS)

# The vocabulary service on 127.0.0.1:8787 with its default data and token files.
server: build
	@$(BUILD_DIR)/src/server/ovrin-server $(ARGS)

# The Debian package (ovrin_<version>_<arch>.deb) of what `cmake --install` installs, in $(BUILD_DIR).
package: build
	@cd $(BUILD_DIR) && cpack

clean:
	@rm -rf $(BUILD_DIR) $(SANITIZED_DIR)
