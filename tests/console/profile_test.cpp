/*
 * Feeds small profile texts to ReadProfile and checks what they leave in the global settings. The
 * fixture resets those settings before a test, and its Read helper writes the given bytes to one
 * file in a temporary folder and parses it. Reads within one test add up, since nothing resets the
 * settings between them. The cases go from key matching and group choice to character decoding,
 * paths that give no profile, and very large or binary content.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "console/options.h"
#include "settings/settings.h"
#include "support/test_support.h"

namespace quarlin::console {
namespace {

using namespace std::string_literals;
using settings::g_settings;
using test::TempDir;
using test::WriteFile;

class ProfileTest : public ::testing::Test {
 protected:
  // The settings are shared by the whole process, so without this reset a value applied by one
  // test would look like a default in the next.
  void SetUp() override { settings::ResetSettings(true); }

  // Writes the profile and reads it; the result of ReadProfile.
  bool Read(const std::string& bytes) {
    WriteFile(dir_ / "profile.ini", bytes);
    return ReadProfile(dir_ / "profile.ini");
  }

  TempDir dir_;
};

TEST_F(ProfileTest, AppliesTheKeysOfTheCliGroup) {
  ASSERT_TRUE(
      Read("[CLI]\n--JPG-QUALITY = 90\n--WIDTH = 800\n--HEIGHT = 600\n--KEEP-ASPECT-RATIO\n"));
  EXPECT_EQ(g_settings.jpgQuality, 90);
  EXPECT_EQ(g_settings.imageWidth, 800);
  EXPECT_EQ(g_settings.imageHeight, 600);
  // No key names this flag; applying the keys above has to leave it on.
  EXPECT_EQ(g_settings.doImageResize, 1);
  EXPECT_EQ(g_settings.keepAspectRatio, 1);
}

// The byte order mark, the CRLF line ends, the indented key and the missing blanks around an
// equals sign must not hide a key.
TEST_F(ProfileTest, KeysMatchInAnyCaseAndFlagsNeedNoValue) {
  ASSERT_TRUE(
      Read("\xEF\xBB\xBF\r\n[cli]\r\n--jpg-quality = 80\r\n  --Png-Interlaced\r\n"
           "--dither=bayer8\r\n"));
  EXPECT_EQ(g_settings.jpgQuality, 80);
  EXPECT_EQ(g_settings.pngInterlaced, 1);
  EXPECT_EQ(g_settings.imageDitherAlgorithm, 2);
  EXPECT_EQ(g_settings.doImageDither, 1);
}

TEST_F(ProfileTest, KeysThatAreNoOptionsAreSkipped) {
  ASSERT_TRUE(
      Read("[CLI]\nJPG-QUALITY = 10\n--INPUT = a.tif\n--OUTPUT = /tmp\n"
           "--CONVERSION = png\n--PROFILE = other.ini\n-q\n--NONSENSE = 1\n"
           "--FR-SOLID-OPACITY = 128\n--WIDTH = 5\n"));
  EXPECT_EQ(g_settings.jpgQuality, 95);
  // The FR key is skipped, yet the WM key below writes this same field: 255 stays after the first
  // read and 128 follows the second.
  EXPECT_EQ(g_settings.solidOpacity, 255);
  EXPECT_EQ(g_settings.imageWidth, 5);
  ASSERT_TRUE(Read("[CLI]\n--WM-SOLID-OPACITY = 128\n"));
  EXPECT_EQ(g_settings.solidOpacity, 128);
}

TEST_F(ProfileTest, OnlyTheFileNameMaskLosesItsQuotes) {
  ASSERT_TRUE(
      Read("[CLI]\n--WM-TEXT = \"quoted text\"\n"
           "--FILENAME-MASK = \"\" %filename% page %page%.%ext% \"\" \n"
           "--WM-FONT-COLOR = \"FF0000\"\n"));
  EXPECT_EQ(g_settings.text, "\"quoted text\"");
  // Both quotes at each end go, but the blanks inside them stay, so the mask starts and ends with
  // a space.
  EXPECT_EQ(g_settings.filenameMask, " %filename% page %page%.%ext% ");
  EXPECT_EQ(g_settings.fontColor, "\"FF0000\"");
  EXPECT_EQ(g_settings.doWatermark, 1);
}

TEST_F(ProfileTest, EmptyValuesApplyAsTheyConvert) {
  ASSERT_TRUE(Read("[CLI]\n--JPG-QUALITY =\n--WM-FONT = \n--WIDTH-UNIT\n--BRIGHTNESS\n"));
  // An empty number converts to 0 instead of keeping the default of 95.
  EXPECT_EQ(g_settings.jpgQuality, 0);
  EXPECT_EQ(g_settings.font, "");
  EXPECT_EQ(g_settings.imageWidthUnit, 0);
  EXPECT_EQ(g_settings.imageBrightness, 0);
  EXPECT_EQ(g_settings.doImageColorCorrection, 1);
}

TEST_F(ProfileTest, OnlyTheFirstCliGroupIsRead) {
  ASSERT_TRUE(
      Read("--JPG-QUALITY = 1\n[Other]\n--JPG-QUALITY = 2\n[CLI]\n--JPG-QUALITY = 3\n"
           "[Other]\n--WIDTH = 4\n[Cli]\n--JPG-QUALITY = 5\n--HEIGHT = 6\n"));
  EXPECT_EQ(g_settings.jpgQuality, 3);
  EXPECT_EQ(g_settings.imageWidth, 0);
  EXPECT_EQ(g_settings.imageHeight, 0);
}

TEST_F(ProfileTest, KeysApplyInFileOrder) {
  ASSERT_TRUE(
      Read("[CLI]\n--WM-IMAGE = a.png\n--WM-TEXT = t\n--JPG-QUALITY = 1\n"
           "--JPG-QUALITY = 2\n"));
  EXPECT_EQ(g_settings.doWatermark, 1);
  EXPECT_EQ(g_settings.jpgQuality, 2);
}

TEST_F(ProfileTest, WithoutCliGroupNothingIsAppliedAndItIsNoError) {
  const settings::Settings before = g_settings;
  EXPECT_TRUE(Read(""));
  EXPECT_TRUE(Read("[General]\n--JPG-QUALITY = 10\n"));
  EXPECT_TRUE(Read("--JPG-QUALITY = 10\n"));  // before any header: belongs to no group
  EXPECT_EQ(g_settings.jpgQuality, before.jpgQuality);
}

TEST_F(ProfileTest, ProfileWithoutByteOrderMarkIsIso8859_1) {
  ASSERT_TRUE(Read("[CLI]\n--WM-TEXT = caf\xE9\n"));
  EXPECT_EQ(g_settings.text, "caf\xC3\xA9");
  ASSERT_TRUE(Read("\xEF\xBB\xBF[CLI]\n--WM-TEXT = caf\xC3\xA9 \xFF\n"));
  EXPECT_EQ(g_settings.text, "caf\xC3\xA9 \xEF\xBF\xBD");  // malformed bytes replaced
}

TEST_F(ProfileTest, UnreadablePathsAreRefused) {
  EXPECT_FALSE(ReadProfile(""));
  EXPECT_FALSE(ReadProfile(dir_ / "missing.ini"));
  EXPECT_FALSE(ReadProfile(dir_.path().string()));
  // This device never reports an end, and opening a FIFO without a writer normally blocks, so a
  // plain open and read would hang here.
  EXPECT_FALSE(ReadProfile("/dev/zero"));
  const std::string fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(ReadProfile(fifo));
}

TEST_F(ProfileTest, HostileContentIsReadByTheRules) {
  std::string binary = "[CLI]\n--JPG-QUALITY = 42\n";
  // 7919 is odd, so every 256 steps run through all byte values, line ends and brackets included.
  for (int i = 0; i < 200000; ++i) binary += static_cast<char>((i * 7919) & 0xFF);
  EXPECT_TRUE(Read(binary));
  EXPECT_EQ(g_settings.jpgQuality, 42);

  const std::string longText(3 * 1024 * 1024, 'x');
  EXPECT_TRUE(Read("[CLI]\n--WM-TEXT = " + longText + "\n--" + longText + "\n--WIDTH = 7\n"));
  EXPECT_EQ(g_settings.text.size(), longText.size());
  EXPECT_EQ(g_settings.imageWidth, 7);

  // The s suffix keeps the null byte and what follows it; a plain literal would end at "a".
  EXPECT_TRUE(Read("[CLI]\n--WM-TEXT = a\0b\n"s));
  EXPECT_EQ(g_settings.text, "a\0b"s);
}

}  // namespace
}  // namespace quarlin::console
