/*
 * Checks how the console reads its parameters, from the usage text and the version to errors,
 * warnings and profiles. Most tests start the real program with a parameter list, often in a fresh
 * temporary folder, and compare its two output streams and exit status. The tests on
 * CommandLineTest instead call the parser in this process and read the global command line and
 * settings it leaves behind. Those globals outlive a call, so the fixture resets them before each
 * test, and a check has to read them before the next run. Many runs name an input that does not
 * exist: they end early with one known error line, which shows that the parameters before it were
 * accepted.
 */
#include "console/command_line.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/options.h"
#include "settings/identity.h"
#include "settings/settings.h"
#include "support/test_support.h"
#include "util/text_util.h"

namespace quarlin::console {
namespace {

// The error line of a run whose input file does not exist.
constexpr const char* kMissingInput =
    "Error: Invalid input file: missing.tif: No such file or directory; check the name and the "
    "folder";

using test::Lines;
using test::RunQuarlin;
using test::TempDir;
using test::WriteFile;
using Args = std::vector<std::string>;

// The help output is compared with this list line by line, so a change to the usage text has to be
// made here too. The lines that hold a single blank are part of the output, and each doubled
// backslash is one in the printed text.
const std::vector<std::string> kUsage = {
    " ",
    "Usage: quarlin -i <filename> [options]",
    " ",
    "  quarlin -i example.tiff",
    "  quarlin -i c:\\tmp\\example.tiff",
    "  quarlin -i c:\\tmp\\example.tiff -o d:\\converted",
    "  quarlin -i c:\\tmp\\example.tiff -o d:\\converted --jpg-quality=95",
    " ",
    "Options:",
    " ",
    "  -h, -?, --help            Display this help and exit",
    "  -i FILE, --input=FILE     Set input file",
    "  -o PATH, --output=PATH    Set output folder",
    "  -c STR, --conversion=STR  Set output extension, STR = (jpg | bmp | ...)",
    " ",
    "Advanced options:",
    " ",
    "  --width=NUM               Set output image width",
    "  --height=NUM              Set output image height",
    "  --filename-mask=STR       Define output filename format",
    "  --flip-horizontal         Flip output image horizontally",
    "  --flip-vertical           Flip output image vertically",
    "  --brightness=NUM          Set output image brightness, NUM = -100..100",
    "  --contrast=NUM            Set output image contrast, NUM = -100..100",
    "  --gamma=NUM               Set output image gamma, NUM = 0.01..9.99",
    "  --invert                  Invert output image",
    "  --greyscale               Greyscale output image",
    "  --profile=FILE            Set configuration file with required settings",
    "    ...                     See man quarlin for all available options",
    " ",
    "Batch options:",
    " ",
    "  --jobs=NUM                Pages converted at once, NUM = 0 (every core)..4096",
    "  --input-folder=FOLDER     Convert the .tif and .tiff files in FOLDER",
    "  --recursive               With --input-folder, also those of its subfolders",
    "  --input-list=FILE         Convert the files named in FILE, one a line (- = stdin)",
    "  --skip-existing           Skip inputs whose output files all exist",
    "  --report=FILE             Write a JSON line for each page to FILE",
    "  --shard=K/N               Convert only the K-th of every N inputs",
    " ",
    "Other options:",
    " ",
    "  -q, --quiet               Don't print status messages to stdout",
    "  -d, --debug               Print debug information to stdout",
    "  -p, --pause               Pause at exit",
    "  -v, --version             Display version information and exit",
};

// The line a run that is not quiet prints first. It is put together from the settings functions,
// so a new title or address needs no change in these tests.
std::string Banner() {
  return settings::VersionedTitle() + " - " + std::string(settings::SiteAddress());
}

TEST(CommandLineBinaryTest, HelpPrintsTheUsageTextLineByLine) {
  // Besides the three spellings of the option, the list covers upper case, parameters that follow
  // the help option, and -h standing before -v, where the first one wins.
  for (const Args& args : {Args{"-h"}, Args{"-?"}, Args{"--help"}, Args{"--HELP"},
                           Args{"-H", "-i", "a.tif"}, Args{"-h", "-v"}}) {
    const auto result = RunQuarlin(args);
    EXPECT_EQ(result.exitStatus, 0) << args[0];
    EXPECT_EQ(Lines(result.output), kUsage) << args[0];
    // Searched in the raw output, before any splitting into lines, so that a carriage return
    // cannot go unnoticed.
    EXPECT_EQ(result.output.find('\r'), std::string::npos);
  }
}

TEST(CommandLineBinaryTest, VersionIsTheOnlyLine) {
  for (const Args& args : {Args{"-v"}, Args{"-V"}, Args{"--version"}, Args{"-v", "-h"}}) {
    const auto result = RunQuarlin(args);
    EXPECT_EQ(result.exitStatus, 0);
    // The whole output is compared, so neither the banner nor the usage may come with the version,
    // even when -h follows.
    EXPECT_EQ(result.output, "3.2\n") << args[0];
  }
}

// Every option of one run (the batch's inputs and bookkeeping) is in the usage, so a new one
// cannot be left out of it.
TEST(CommandLineBinaryTest, TheUsageNamesEveryRunOption) {
  const auto lines = Lines(RunQuarlin({"-h"}).output);
  for (const OptionRow& row : OptionTable()) {
    // Rows of other kinds are passed over: the test covers the options of a run that take a value
    // and those that are plain flags.
    if (row.kind != OptionKind::kRunValue && row.kind != OptionKind::kRunFlag) continue;
    // The table's names are lowered to the usage's spelling and given its indent of two blanks.
    const std::string name = "  " + util::ToLowerAscii(row.name);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      // The blank or equals sign after the name keeps a longer option from standing in for a
      // shorter one: a line for --width-unit= would not count as naming --width.
      return line.starts_with(name + " ") || line.starts_with(name + "=");
    })) << row.name;
  }
}

TEST(CommandLineBinaryTest, HelpAndVersionCountOnlyAsFirstParameter) {
  TempDir dir;
  // The temporary folder is empty, so missing.tif cannot exist there. The run gets as far as
  // opening its input and fails on that, which shows that the later -h or -v did not take over.
  for (const Args& args : {Args{"-i", "missing.tif", "-h"}, Args{"-i", "missing.tif", "-v"}}) {
    const auto result = RunQuarlin(args, dir.path().string());
    const auto lines = Lines(result.output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), Banner());
    EXPECT_EQ(result.errors, std::string(kMissingInput) + "\n");
    EXPECT_EQ(result.output.find("Usage:"), std::string::npos);
    EXPECT_EQ(result.exitStatus, 1);
  }
}

// A small 24-bit TIFF for runs that should convert.
void WriteTiff(const std::string& path) {
  // The ASSERT macros return from this helper only, not from the test that calls it, so after a
  // failure here the test still goes on to its own checks.
  FIBITMAP* bitmap = FreeImage_Allocate(8, 8, 24);
  ASSERT_NE(bitmap, nullptr);
  RGBQUAD colour{40, 80, 160, 0};
  for (unsigned y = 0; y < 8; ++y) {
    for (unsigned x = 0; x < 8; ++x) FreeImage_SetPixelColor(bitmap, x, y, &colour);
  }
  const BOOL saved = FreeImage_Save(FIF_TIFF, bitmap, path.c_str(), TIFF_NONE);
  // Freed before the result is asserted, because a failing ASSERT returns at once and would leave
  // the bitmap allocated.
  FreeImage_Unload(bitmap);
  ASSERT_TRUE(saved);
}

TEST(CommandLineBinaryTest, HelpAfterTheInputIsIgnoredAndTheFileConverts) {
  TempDir dir;
  WriteTiff(dir / "a.tif");
  // No output folder is given, so the result is expected beside the input, as a.jpg in the working
  // folder.
  const auto result = RunQuarlin({"-i", "a.tif", "-h"}, dir.path().string());
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_EQ(result.output.find("Usage:"), std::string::npos);
  EXPECT_EQ(Lines(result.output).front(), Banner());
  EXPECT_TRUE(std::filesystem::exists(dir / "a.jpg")) << result.output;

  // Help first: the usage text, nothing converted.
  std::filesystem::remove(dir / "a.jpg");
  // The earlier a.jpg is gone by now, so finding none afterwards shows that this run wrote
  // nothing.
  const auto help = RunQuarlin({"-h", "-i", "a.tif"}, dir.path().string());
  EXPECT_EQ(Lines(help.output), kUsage);
  EXPECT_FALSE(std::filesystem::exists(dir / "a.jpg"));
}

TEST(CommandLineBinaryTest, ParameterErrorsEndWithOneErrorLine) {
  TempDir dir;
  const std::string folder = dir.path().string();
  WriteFile(dir / "profile.ini", "[CLI]\n--JPG-QUALITY = 90\n");
  struct ErrorCase {
    Args args;
    std::string line;
  };
  const std::string missing = "Error: Incorrect number of parameters";
  const std::string profile = "Error: Invalid profile file";
  // A value is missing when nothing follows the option, when nothing follows its equals sign, or
  // when what follows looks like another option, as in -i -v or --INPUT=-a.tif. A long option
  // takes its value only after an equals sign, so --width 800 is an error as well. The profile
  // cases name a path that does not exist, a folder, and a device that exists but would never
  // reach an end if it were read.
  const ErrorCase cases[] = {
      {{"-i"}, missing},
      {{"--input="}, missing},
      {{"--input"}, missing},
      {{"--INPUT=-a.tif"}, missing},
      {{"-i", "-v"}, missing},
      {{"-i", "a.tif", "-o", "-q"}, missing},
      {{"-i", "a.tif", "-o"}, missing},
      {{"-i", "a.tif", "-c"}, missing},
      {{"-i", "a.tif", "--conversion="}, missing},
      {{"-i", "a.tif", "--jpg-quality"}, missing},
      {{"-i", "a.tif", "--jpg-quality="}, missing},
      {{"-i", "a.tif", "--wm-text=--hello"}, missing},
      {{"-i", "a.tif", "--width", "800"}, missing},
      {{"--profile"}, missing},
      {{"--profile="}, missing},
      {{"--profile=--profile.ini"}, missing},
      {{"-q", "-i"}, missing},  // quiet does not hide errors
      {{"-i", "a.tif", "--profile=missing.ini"}, profile},
      {{"--profile=" + folder}, profile},
      {{"--profile=/dev/zero"}, profile},
      // The first error stops the examination: the second one is never reached.
      {{"--profile=missing.ini", "-i"}, profile},
  };
  for (const ErrorCase& c : cases) {
    const auto result = RunQuarlin(c.args, folder);
    // The joined parameters label a failure, since many cases expect the same error line.
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    // Error lines go to standard error; nothing else is printed.
    EXPECT_EQ(result.errors, c.line + "\n") << shown;
    // Parameter errors come before the banner, so standard output stays empty even in the cases
    // without -q.
    EXPECT_EQ(result.output, "") << shown;
    EXPECT_EQ(result.exitStatus, 1) << shown;
  }
}

TEST(CommandLineBinaryTest, ProfileIsAppliedWhereItStands) {
  TempDir dir;
  WriteFile(dir / "p.ini", "[CLI]\n--JPG-QUALITY = 0\n");
  // The profile's invalid quality is overridden by the option after it; the run then fails
  // only on the missing input.
  auto result = RunQuarlin({"-q", "--profile=p.ini", "--jpg-quality=90", "-i", "missing.tif"},
                           dir.path().string());
  EXPECT_EQ(result.errors, std::string(kMissingInput) + "\n");
  // Quotes around the profile path are removed.
  result = RunQuarlin({"-q", "--profile=\"p.ini\"", "-i", "missing.tif"}, dir.path().string());
  // The quality of 0 is not overridden in this second run, yet the error is still the missing
  // input: the input is checked before the range of the quality.
  EXPECT_EQ(result.errors, std::string(kMissingInput) + "\n");
}

TEST(CommandLineBinaryTest, PauseAfterAnErrorDoesNotPromptOrHang) {
  // The -p is read before the faulty -i, yet the error ends the run without the prompt.
  const auto result = RunQuarlin({"-p", "-i"});
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, "Error: Incorrect number of parameters\n");
  EXPECT_EQ(result.exitStatus, 1);
}

TEST(CommandLineBinaryTest, PauseAfterARunPromptsLast) {
  TempDir dir;
  const auto result = RunQuarlin({"-i", "missing.tif", "-p"}, dir.path().string());
  const auto lines = Lines(result.output);
  // With at least two lines, the banner and the prompt compared below cannot be the same line.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front(), Banner());
  EXPECT_EQ(result.errors, std::string(kMissingInput) + "\n");
  EXPECT_EQ(lines.back(), "Press any key to exit.");
  EXPECT_EQ(result.exitStatus, 1);
}

TEST(CommandLineBinaryTest, QuietSuppressesTheBannerButNotTheError) {
  TempDir dir;
  const auto result = RunQuarlin({"--QUIET", "-i", "missing.tif"}, dir.path().string());
  // Without the banner nothing is left for standard output; the error has its own stream and is
  // not affected by quiet.
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, std::string(kMissingInput) + "\n");
  EXPECT_EQ(result.exitStatus, 1);
}

TEST(CommandLineBinaryTest, InputValueKeepsItsCaseAndLosesEnclosingQuotes) {
  TempDir dir;
  const std::string folder = dir.path().string();
  // The debug option is there for its echo of the input, which shows the value as the program
  // understood it. The name is matched without regard to case while the value keeps its own.
  // Quotes go only when they enclose the value: \"x y.tif\" loses them, a\"b.tif keeps the one
  // inside.
  for (const auto& [args, input] : {std::pair{Args{"-d", "--INPUT=Some File.TIF"}, "Some File.TIF"},
                                    std::pair{Args{"-d", "--input=Some File.TIF"}, "Some File.TIF"},
                                    std::pair{Args{"-d", "-I", "\"x y.tif\""}, "x y.tif"},
                                    std::pair{Args{"--debug", "-i", "a\"b.tif"}, "a\"b.tif"}}) {
    const auto result = RunQuarlin(args, folder);
    const auto lines = Lines(result.output);
    // Only the echoed line is checked, not the exit status, since none of these files exists.
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("Input: ") + input), lines.end())
        << result.output;
  }
}

// Callers may pass options of other versions: they are ignored, but each one is named, in the
// order given, and the run goes on.
TEST(CommandLineBinaryTest, UnknownNamesAndBareWordsAreIgnoredWithAWarning) {
  TempDir dir;
  // Two parameters must stay out of the warnings: --fr-solid-opacity=9 is a known option, and -h
  // is known but has no effect away from the first place. A warning shows the name as it was typed
  // and without its value, so --nonsense=1 is reported as --nonsense.
  const auto result = RunQuarlin({"-q", "word", "-x", "--nonsense=1", "--fr-solid-opacity=9", "-U2",
                                  "-i", "missing.tif", "--Jpg-Qualty=5", "a/2.tif", "-h"},
                                 dir.path().string());
  EXPECT_EQ(result.output, "");
  // The warnings appear although -q is given, and they come before the error that ends the run.
  EXPECT_EQ(Lines(result.errors), (std::vector<std::string>{
                                      "Warning: ignored parameter word (one file per -i)",
                                      "Warning: unknown option -x (ignored)",
                                      "Warning: unknown option --nonsense (ignored)",
                                      "Warning: unknown option -U2 (ignored)",
                                      "Warning: unknown option --Jpg-Qualty (ignored)",
                                      "Warning: ignored parameter a/2.tif (one file per -i)",
                                      kMissingInput,
                                  }));
  EXPECT_EQ(result.exitStatus, 1);
}

// A profile's unknown keys and bad values name the file and the line they stand on; the same
// value given on the command line keeps its plain error line.
TEST(CommandLineBinaryTest, ProfileProblemsSayWhere) {
  TempDir dir;
  WriteFile(dir / "settings.ini",
            "; made by hand\n[CLI]\n--JPG-QUALTY = 5\n--JPG-QUALITY = 0\n--WIDTH = 40\n");
  struct Case {
    Args args;
    std::vector<std::string> errors;
  };
  const std::string unknown =
      "Warning: unknown option --JPG-QUALTY in settings.ini line 3 (ignored)";
  // In the first case the quality is still the profile's 0, so the error names its line. In the
  // second, 80 replaces it and the check moves on to the next problem: a width of 40 without a
  // height. A height of 0 does not cure that. The height was not set by a line of the file, so its
  // error names no place, and neither does a quality given on the command line.
  const Case cases[] = {
      {{"--profile=settings.ini"},
       {unknown, "Error: Invalid jpg-quality value in settings.ini line 4"}},
      {{"--profile=settings.ini", "--jpg-quality=80"}, {unknown, "Error: Invalid height value"}},
      {{"--profile=settings.ini", "--jpg-quality=80", "--height=0"},
       {unknown, "Error: Invalid height value"}},
      {{"--jpg-quality=0"}, {"Error: Invalid jpg-quality value"}},
  };
  // The input has to exist, because a missing input would be reported before any of these values.
  WriteTiff(dir / "a.tif");
  for (const Case& c : cases) {
    Args args{"-q", "-i", "a.tif"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto result = RunQuarlin(args, dir.path().string());
    EXPECT_EQ(Lines(result.errors), c.errors) << c.args.back();
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.exitStatus, 1);
  }
}

// In-process: what RunCommandLine leaves behind when it hands over to the desktop start.
class CommandLineTest : public ::testing::Test {
 protected:
  // The parser works on globals shared by the tests of this process, so each test starts by
  // clearing what an earlier one left.
  void SetUp() override {
    ResetCommandLine();
    settings::ResetSettings(true);
  }
  // Only the command line is reset here, not the settings, so a second call in one test also shows
  // what RunCommandLine itself does with old settings. An empty result means that the run was not
  // handled here and the desktop start goes on.
  std::optional<int> Run(const Args& args) {
    ResetCommandLine();
    g_commandLine.parameters = args;
    return RunCommandLine();
  }
};

TEST_F(CommandLineTest, NamesAndValuesOfParameters) {
  struct Case {
    std::string parameter;
    std::string name;
    std::string value;
  };
  // A name is trimmed and put in upper case. The value is what follows the first equals sign, so
  // --a=b=c gives b=c, and a blank directly after the sign is kept. Without a sign the value is
  // the trimmed parameter itself. Only names with two dashes are split: -x=1 stays whole, and a
  // word without a dash has an empty name.
  const Case cases[] = {
      {"-i", "-I", "-i"},
      {"  -o\t", "-O", "-o"},
      {"--input=a.tif", "--INPUT", "a.tif"},
      {"--Jpg-Quality=95", "--JPG-QUALITY", "95"},
      {"--a=b=c", "--A", "b=c"},
      {"--input", "--INPUT", "--input"},
      {"--=x", "--", "x"},
      {"--input= a", "--INPUT", " a"},
      {"word", "", "word"},
      {"a=b", "", "a=b"},
      {"-", "-", "-"},
      {"-x=1", "-X=1", "-x=1"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    g_commandLine.parameters = {c.parameter};
    EXPECT_EQ(ParameterName(0), c.name) << c.parameter;
    EXPECT_EQ(ParameterValue(0), c.value) << c.parameter;
  }
  // One parameter is left from the loop, so index 1 is past the end; it gives empty strings.
  EXPECT_EQ(ParameterName(1), "");
  EXPECT_EQ(ParameterValue(1), "");
}

TEST_F(CommandLineTest, WithoutInputTheDesktopStartContinues) {
  EXPECT_FALSE(Run({}).has_value());
  EXPECT_FALSE(Run({"-o", "/tmp"}).has_value());
  EXPECT_EQ(g_commandLine.outputFolder, "/tmp");
  // A bare word is no input either, so the start still goes to the desktop. The options beside it
  // are stored all the same, which the checks below read from the globals.
  EXPECT_FALSE(Run({"word", "-q", "-d", "-c", "png"}).has_value());
  EXPECT_TRUE(g_commandLine.quiet);
  EXPECT_TRUE(DebugMode());
  EXPECT_EQ(g_commandLine.outputFormat, "png");
  EXPECT_FALSE(g_commandLine.inputGiven);
}

TEST_F(CommandLineTest, OptionsApplyInOrderAroundTheProfile) {
  TempDir dir;
  WriteFile(dir / "p.ini", "[CLI]\n--JPG-QUALITY = 80\n--WIDTH = 300\n");
  // The quality goes from 10 to the profile's 80 and then to $5F, which is hexadecimal for 95. The
  // width goes from 5 to the profile's 300 and stays there, as nothing after the profile sets it.
  EXPECT_FALSE(
      Run({"--jpg-quality=10", "--width=5", "--profile=" + (dir / "p.ini"), "--jpg-quality=$5F"})
          .has_value());
  EXPECT_EQ(settings::g_settings.jpgQuality, 95);
  EXPECT_EQ(settings::g_settings.imageWidth, 300);
  // No option here asks for resizing by name; giving a width is enough for the flag to be on.
  EXPECT_EQ(settings::g_settings.doImageResize, 1);
  // A console run starts from the console defaults each time.
  EXPECT_FALSE(Run({"-q"}).has_value());
  EXPECT_EQ(settings::g_settings.jpgQuality, 95);
  // The width shows that the settings were reset: it was 300 after the previous run and is 0
  // again, though Run did not touch the settings.
  EXPECT_EQ(settings::g_settings.imageWidth, 0);
  EXPECT_EQ(settings::g_settings.keepAspectRatio, 0);
}

TEST_F(CommandLineTest, UsageLinesNameTheProgram) {
  // The usage takes the program's name from this global when the lines are built, so it has to be
  // set before UsageLines is called.
  g_commandLine.programName = "other";
  const auto lines = UsageLines();
  ASSERT_EQ(lines.size(), kUsage.size());
  EXPECT_EQ(lines[1], "Usage: other -i <filename> [options]");
  EXPECT_EQ(lines[6], "  other -i c:\\tmp\\example.tiff -o d:\\converted --jpg-quality=95");
}

}  // namespace
}  // namespace quarlin::console
