// Writes the man page and the shell completions from the option table, at build time:
//   quarlin_docgen man PAGE_SOURCE OUTPUT
//   quarlin_docgen bash|zsh|fish OUTPUT
//   quarlin_docgen names        (every option name a man page must list, one a line)
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "console/completions.h"
#include "console/man_page.h"
#include "console/option_docs.h"
#include "console/options.h"
#include "util/text_util.h"

namespace {

int Usage() {
  std::cerr << "usage: quarlin_docgen man PAGE_SOURCE OUTPUT | bash|zsh|fish OUTPUT | names\n";
  return 2;
}

// Closing before the test matters: the last buffered bytes reach the disk only then, so a full
// disk shows up as a failed stream too. The result is the exit status that main passes on, 0 or 1.
int Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::cerr << "quarlin_docgen: cannot write " << path << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quarlin::console;
  // Handled ahead of the argument count check below, because this mode takes no output path and
  // prints to standard output.
  if (argc == 2 && std::string_view(argv[1]) == "names") {
    for (const CommandDoc& doc : CommandDocs()) {
      for (const std::string_view name : NamesOf(doc)) std::cout << name << "\n";
    }
    // A row with a profile name prints two lines, its own name and the profile name, both in lower
    // case.
    for (const OptionRow& row : OptionTable()) {
      std::cout << quarlin::util::ToLowerAscii(row.name) << "\n";
      if (!row.profileName.empty()) {
        std::cout << quarlin::util::ToLowerAscii(row.profileName) << "\n";
      }
    }
    return 0;
  }
  if (argc < 3) return Usage();
  const std::string_view what = argv[1];
  if (what == "man") {
    if (argc != 4) return Usage();
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
      std::cerr << "quarlin_docgen: cannot read " << argv[2] << "\n";
      return 1;
    }
    std::ostringstream source;
    source << in.rdbuf();
    // The output is opened only once the page has been rendered, so a source without its marker
    // lines leaves an earlier output file as it was.
    const std::optional<std::string> page = RenderManPage(source.str());
    if (!page) {
      std::cerr << "quarlin_docgen: " << argv[2]
                << " lacks one of the lines @COMMAND_OPTIONS@, @SETTING_OPTIONS@, "
                   "@OTHER_FORMAT_OPTIONS@\n";
      return 1;
    }
    return Write(argv[3], *page);
  }
  // The completion modes take exactly one path; an unknown word falls through to the usage text
  // and status 2.
  if (argc != 3) return Usage();
  if (what == "bash") return Write(argv[2], BashCompletion());
  if (what == "zsh") return Write(argv[2], ZshCompletion());
  if (what == "fish") return Write(argv[2], FishCompletion());
  return Usage();
}
