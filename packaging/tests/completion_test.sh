#!/bin/bash
# The bash completion finds its words in the programs' own help: switches of grevik, options,
# subcommands and command words of grevikctl.
set -u
completion=$1
PATH=$2:$PATH
# shellcheck source=/dev/null
source "$completion"
fail=0
expect() {
  local function=$1 want=$2
  shift 2
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  if [ "${COMPREPLY[*]}" != "$want" ]; then
    echo "[$*]: got \"${COMPREPLY[*]}\", want \"$want\""
    fail=1
  fi
}
expect _grevik '-INSTALL' grevik -INS
expect _grevik '--help' grevik --he
expect _grevikctl '--port --plain' grevikctl --p
expect _grevikctl 'send session' grevikctl --port 7799 se
expect _grevikctl 'LOCK LOCK2 LOCK_LIST LOCK2_LIST' grevikctl send LO
expect _grevikctl '' grevikctl send LOCK Gr
exit $fail
