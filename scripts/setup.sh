#!/usr/bin/env bash
# Installs the Debian packages the project needs, when any is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config
    qt6-base-dev qt6-svg-dev libgl-dev
    # lupdate/lrelease and their CMake package; Qt's own translations (qtbase_de.qm and others).
    qt6-l10n-tools qt6-tools-dev qt6-translations-l10n
    # libcurl4 is loaded by name at the first remote request; the -dev package gives its headers.
    libzip-dev libdeflate-dev zlib1g-dev libcurl4-openssl-dev libcurl4 libjemalloc-dev
    libgtest-dev libgmock-dev libbenchmark-dev libpugixml-dev
    clang libclang-rt-14-dev clang-format
    xvfb xauth zip unzip python3 python3-pandas fonts-dejavu-core poppler-utils
    nginx-light apache2-utils desktop-file-utils libxml2-utils shared-mime-info
    # man renders the manual pages in their test.
    man-db
    appstream libglib2.0-bin
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

# node runs the xAPI statement validator in the tests (scripts/node-tools.sh installs it). A
# machine may have Node.js from another source, whose package brings npm with it and conflicts
# with Debian's npm: the commands decide, not the package names.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    missing+=(nodejs npm)
fi

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
