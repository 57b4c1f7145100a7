#pragma once
// Shell completion scripts for bash, zsh and fish, made from the option table and its
// descriptions: option names, the words of keyword options, files and folders where a value
// names one.

#include <string>

namespace quarlin::console {

std::string BashCompletion();
std::string ZshCompletion();
std::string FishCompletion();

}  // namespace quarlin::console
