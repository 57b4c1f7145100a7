#!/usr/bin/env zsh
# Types a command line and a TAB into an interactive zsh on a pseudo-terminal, with the quarlin
# completion in its function path, and prints each match the completion offers on a line of
# its own (quoted as zsh would insert it):
#   complete.zsh COMPLETION_FOLDER 'quarlin --tiff-frame-loading='
emulate -L zsh
zmodload zsh/zpty || exit 2
zpty shell zsh -f -i || exit 2
zpty -w shell "PS1=''; fpath=(${(q)1} \$fpath); autoload -Uz compinit; compinit -u -D"
# Matches are printed instead of inserted. The markers are written in two pieces so that the
# terminal's echo of these lines never contains them whole.
zpty -w shell 'compadd() {
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return; fi
  local -a hits; builtin compadd -A hits "$@"
  local hit; for hit in $hits; do print -r -- "<<""match>>$hit"; done
  builtin compadd "$@"
}'
zpty -w shell 'comppostfuncs=(_quarlin_test_done); _quarlin_test_done() { print -r -- "<<""done>>"; }'
zpty -w -n shell "$2"$'\t'
local line
integer deadline=$((SECONDS + 20)) finished=0
while ((SECONDS < deadline)); do
  if ! zpty -r -t shell line; then sleep 0.05; continue; fi
  if [[ $line == *'<<done>>'* ]]; then finished=1; break; fi
  [[ $line == *'<<match>>'* ]] && print -r -- "${${line##*<<match>>}%%$'\r'*}"
done
zpty -d shell
((finished)) || { print -u2 "complete.zsh: the completion did not finish"; exit 1; }
