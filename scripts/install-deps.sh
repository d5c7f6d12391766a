#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Ovrin needs.
# Idempotent: packages already present are skipped, and apt is only asked when one is missing.
set -euo pipefail

packages=(
    # toolchain (lld links the test programs in a third of the time GNU ld takes)
    g++ cmake ninja-build pkg-config make lld
    # tests and benchmarks
    googletest libgtest-dev libgmock-dev libbenchmark-dev wrk
    # the server's mail tests: a local SMTP sink
    python3-aiosmtpd
    # several server instances behind a load balancer: its tests and benchmark
    haproxy
    # libraries
    libicu-dev nlohmann-json3-dev libssl-dev libsystemd-dev libsqlite3-dev
    qt6-base-dev libcpp-httplib-dev libboost-dev
    # the account session kept in the desktop's keyring, and a keyring for its tests
    libsecret-1-dev gnome-keyring
    # the server's sign-in codes go out through an SMTP relay
    libcurl4-openssl-dev
    # the server's PostgreSQL store, and a PostgreSQL server for its tests
    libpq-dev postgresql
    # audio and speech: sound server client, resampler, audio files, recognizer and its model
    libpulse-dev libsoxr-dev libsndfile1-dev libpocketsphinx-dev pocketsphinx-en-us
    # letter-to-sound rules for vocabulary terms the recognizer's dictionary lacks
    flite1-dev
    # speech tests: a sound server to capture from, recordings and a voice to recognise
    pulseaudio pulseaudio-utils pocketsphinx-testdata flite sox
    # keyboard and desktop: X11 input extensions, input devices, and a desktop session for tests
    libxi-dev libxtst-dev libxres-dev libxcb1-dev libxcb-xinput-dev libxcb-xtest0-dev libxcb-res0-dev
    libxcb-screensaver0-dev
    libevdev-dev libudev-dev libatspi2.0-dev
    xvfb openbox xdotool x11-utils x11-xserver-utils dbus-daemon dbus-x11 at-spi2-core python3-gi gir1.2-glib-2.0
    gir1.2-gtk-3.0 gir1.2-gtk-4.0 gir1.2-atspi-2.0 xterm xfce4-terminal
    # a Qt 5 editor with a menu bar, dictated into as its users do
    featherpad
    # a tray for the application's tray item in the desktop tests
    trayer
    # a clipboard manager, which keeps what the user copied once the program offering it has quit
    xfce4-clipman
    # the application's sounds, played through the sound server's sample cache
    libcanberra-dev libcanberra-pulse
    # the freedesktop symbols the windows draw: Qt's SVG icon engine and the Adwaita theme
    libqt6svg6 adwaita-icon-theme
    # the serif the pages' titles and transcripts are set in
    fonts-noto-core
    # packaging: the desktop entry's check
    desktop-file-utils
)

# `install-deps.sh browsers`: the browsers that `make test-browsers` dictates into as well.
if [[ ${1:-} == browsers ]]; then
    packages+=(firefox-esr chromium)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
