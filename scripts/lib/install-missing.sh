# Sourced by the install scripts: installs the Debian packages given that are
# missing, as root or through sudo; otherwise prints the command to run as
# root, with what they are for, and exits. apt-get update runs once, before
# the first install.
#   install_missing "zum Bauen" package...

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

apt_updated=false
install_missing() {
  local purpose=$1 missing=() package runner=()
  shift
  for package in "$@"; do installed "$package" || missing+=("$package"); done
  [ ${#missing[@]} -eq 0 ] && return 0
  local command=(apt-get install -y --no-install-recommends "${missing[@]}")
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
      runner=(sudo)
    else
      echo "Es fehlen Pakete $purpose: ${missing[*]}" >&2
      echo "Bitte als root ausführen:" >&2
      echo "  apt-get update && ${command[*]}" >&2
      exit 1
    fi
  fi
  echo "Installiere: ${missing[*]}"
  if ! $apt_updated; then
    "${runner[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    apt_updated=true
  fi
  # Another apt run (an unattended upgrade) may hold the lock for a while.
  "${runner[@]}" env DEBIAN_FRONTEND=noninteractive "${command[0]}" -o DPkg::Lock::Timeout=300 \
    "${command[@]:1}"
}
