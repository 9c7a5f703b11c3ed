# The two commands of the README. Each installs what is missing, configures
# once and builds incrementally.
BUILD    ?= build
JOBS     ?= $(shell nproc)
PACKAGES := build-essential cmake ninja-build pkg-config qt6-base-dev qt6-webengine-dev \
            libcurl4-openssl-dev zlib1g-dev libbrotli-dev libsqlite3-dev libgtest-dev \
            libgmock-dev libbenchmark-dev libxtst-dev libx11-dev libxres-dev libssl-dev xvfb xauth \
            clang libclang-rt-14-dev libpcre2-dev libxml2-dev
SUDO     := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: run test fuzz deps configure build bench clean

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update && $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	fi

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/app/morvane

# The X11 tests get an X server of their own, so nothing the other tests do in
# parallel can reach it.
test: build fuzz
	cd $(BUILD) && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j $(JOBS) -LE x11
	cd $(BUILD) && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -L x11

# The fuzz targets need clang's libFuzzer; their own sanitized build runs each
# for a bounded number of inputs.
fuzz: deps
	@[ -f $(BUILD)-fuzz/build.ninja ] || cmake -S . -B $(BUILD)-fuzz -G Ninja \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DMORVANE_TESTS=OFF -DMORVANE_FUZZ=ON
	cmake --build $(BUILD)-fuzz -j $(JOBS)
	cd $(BUILD)-fuzz && ctest --output-on-failure -j $(JOBS) -L fuzz

bench: deps
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_TESTS=OFF -DMORVANE_BENCH=ON
	cmake --build $(BUILD)-bench -j $(JOBS)

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-fuzz
