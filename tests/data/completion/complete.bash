#!/usr/bin/env bash
# Runs the bash completion of quarlin for one command line, as bash would for a TAB at its
# end, and prints each match on a line of its own:
#   complete.bash COMPLETION_SCRIPT WORD...
# The words are those bash hands the function: "--input=a" arrives as "--input" "=" "a".
source "$1" || exit 2
shift
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
_quarlin quarlin "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2> /dev/null
printf '%s\n' "${COMPREPLY[@]}"
