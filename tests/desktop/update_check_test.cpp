// The update check against real servers on 127.0.0.1: good, slow, broken and hostile ones.

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "desktop/local_http_server.h"
#include "desktop/local_tls_server.h"
#include "desktop/shell_open.h"
#include "desktop/update_check.h"
#include "desktop/version_fetch.h"
#include "desktop/web_targets.h"
#include "resources/language.h"
#include "settings/identity.h"
#include "settings/settings.h"
#include "support/test_support.h"
#include "util/text_util.h"

namespace quarlin::desktop {
namespace {

using test::ScopedEnvironment;

using test::LocalHttpServer;
using test::ServerScript;
using Clock = std::chrono::steady_clock;

// The head ends with the blank line, so whatever a test appends is the body. It names no
// Content-Length, so the body ends only when the server closes the connection.
const std::string kOkHead = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";

// The bytes of a literal, zero bytes included.
template <std::size_t N>
std::string Bytes(const char (&literal)[N]) {
  // N counts the literal's closing zero, which N - 1 leaves out. Passing the length keeps inner
  // zeros: "3\0" joined with "21" has N = 5 and gives four bytes, where a string built from the
  // pointer alone would stop after the "3".
  return std::string(literal, N - 1);
}

// Short limits so that the slow cases finish quickly; the server delays are well past them.
constexpr FetchLimits kShortLimits{400, 1500};

// What the check showed and opened.
struct Seen {
  std::vector<UpdateBoxText> boxes;
  std::vector<QString> opened;
  bool answer = false;  // the reply to every question
};
// Shared by the two recorders below and the tests. They are plain functions without an object of
// their own, so what they see has to go into a global.
Seen g_seen;

// Takes the place of the message box and returns at once, so no test blocks on a dialog. The same
// answer goes back for each box until the test changes it.
bool RecordBox(QWidget*, const UpdateBoxText& box) {
  g_seen.boxes.push_back(box);
  return g_seen.answer;
}
void RecordOpen(const QString& target) { g_seen.opened.push_back(target); }

// Runs the window thread's events until the running check has shown its outcome.
void WaitForCheck() {
  // The minute is only a guard against a check that never ends; a normal run leaves the loop as
  // soon as the check is over.
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (UpdateCheckRunning() && Clock::now() < deadline) {
    // The outcome reaches the presenter through the window thread's events, so merely sleeping
    // here would never finish the check.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // processEvents returns at once when nothing is pending; the short sleep keeps the loop from
    // using a whole processor core.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_FALSE(UpdateCheckRunning());
}
void CheckAndWait() {
  CheckForUpdatesNow(nullptr);
  WaitForCheck();
}
void ScheduledCheckAndWait() {
  // With no check due, or with the question answered No, nothing is left running and the wait ends
  // at once.
  RunScheduledUpdateCheck(nullptr);
  WaitForCheck();
}

// Gives each test default settings, an empty record and recorders in place of the message box and
// the shell opener. The hooks found at the start are kept and put back afterwards, so other tests
// of the same program are not affected.
class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::ResetSettings(false);
    resources::BuildLanguageTable();
    // Also sets the answer back to No, so a test that wants Yes must set it after this point.
    g_seen = {};
    previousPresenter_ = SetUpdateBoxPresenter(RecordBox);
    previousOpener_ = SetShellOpener(RecordOpen);
    // Values from the developer's own shell would otherwise send the checks to another server or
    // change the expected addresses.
    unsetenv("QUARLIN_UPDATE_URL");
    unsetenv("QUARLIN_PRODUCT_URL");
  }
  void TearDown() override {
    SetUpdateBoxPresenter(previousPresenter_);
    SetShellOpener(previousOpener_);
  }

  // Reduces the recorded boxes to their kinds in the order shown. Comparing the whole list checks
  // the number and order of the boxes as well as their kind.
  static std::vector<UpdateBox> Kinds() {
    std::vector<UpdateBox> kinds;
    for (const auto& box : g_seen.boxes) kinds.push_back(box.kind);
    return kinds;
  }

  UpdateBoxPresenter previousPresenter_ = nullptr;
  ShellOpener previousOpener_ = nullptr;
};

// ---------------------------------------------------------------------------------------
// FetchVersionText

TEST_F(UpdateCheckTest, SendsTheHttp10RequestLinesAndUserAgent) {
  LocalHttpServer server({kOkHead + "321"});
  EXPECT_EQ(FetchVersionText(server.Url("/files/pexmoor.dat"), "Quarlin 3.2", kShortLimits), "321");
  // The whole request is compared, so an added, missing or reordered header line fails too. The
  // Host line carries no port, although the server's address has one.
  EXPECT_EQ(server.LastRequest(),
            "GET /files/pexmoor.dat HTTP/1.0\r\n"
            "Host: 127.0.0.1\r\n"
            "Accept: */*\r\n"
            "User-Agent: Quarlin 3.2\r\n"
            "Connection: close\r\n\r\n");

  // An empty user agent is replaced by the default one instead of being sent empty.
  EXPECT_EQ(FetchVersionText(server.Url("/v.dat"), "", kShortLimits), "321");
  EXPECT_NE(server.LastRequest().find(std::string("\r\nUser-Agent: ") + kDefaultUserAgent + "\r\n"),
            std::string::npos)
      << server.LastRequest();
}

TEST_F(UpdateCheckTest, UserAgentCannotAddHeaderLines) {
  LocalHttpServer server({kOkHead + "321"});
  EXPECT_EQ(FetchVersionText(server.Url("/v"), "Quarlin\r\nX-Injected: 1", kShortLimits), "321");
  // The search includes the line break, so the text may survive inside the User-Agent line but
  // must not begin a line of its own.
  EXPECT_EQ(server.LastRequest().find("\r\nX-Injected"), std::string::npos) << server.LastRequest();
}

struct ReplyCase {
  const char* name;
  std::string reply;
  std::string expected;
};

TEST_F(UpdateCheckTest, ReadsTheFirstThreeCharactersOfTheTrimmedBody) {
  // Blanks are trimmed before the text is cut to three characters, so "  \r\n\t 321\n" gives "321"
  // and "3210" gives "321" as well. Characters are counted, not bytes: the Latin-1 byte E9 becomes
  // the two UTF-8 bytes C3 A9, so that result is four bytes long. Some literals are split because
  // an escape such as \xe9 or \0 would otherwise take the digits after it.
  const std::vector<ReplyCase> cases = {
      {"newer with line break", kOkHead + "321\r\n", "321"},
      {"same version", kOkHead + "320", "320"},
      {"empty body", kOkHead, ""},
      {"blanks before", kOkHead + "  \r\n\t 321\n", "321"},
      {"four digits", kOkHead + "3210", "321"},
      {"text body", kOkHead + "<html>", "<ht"},
      {"zero byte ends the text",
       kOkHead + Bytes("3\0"
                       "21"),
       "3"},
      {"Latin-1 bytes",
       kOkHead + "\xe9"
                 "12",
       "\xc3\xa9"
       "12"},
      {"no blank line", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n321", ""},
      {"not HTTP at all", Bytes("\x89\x00\xff\x10garbage\r\n\r\n321"), ""},
      {"error status", "HTTP/1.0 404 Not Found\r\n\r\n999", ""},
      {"redirect not followed", "HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:1/\r\n\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocalHttpServer server({c.reply});
    EXPECT_EQ(FetchVersionText(server.Url("/files/pexmoor.dat"), "Quarlin 3.2", kShortLimits),
              c.expected);
  }
}

TEST_F(UpdateCheckTest, HugeRepliesAreCutShort) {
  {
    SCOPED_TRACE("megabytes of body");
    // The third value is the amount of filler sent after the reply, here 8 x 1,048,576 bytes. The
    // three blanks are trimmed away, so the expected "777" comes from the start of the filler.
    LocalHttpServer server({kOkHead + "   ", 0, 8u << 20});
    EXPECT_EQ(FetchVersionText(server.Url("/v"), "Quarlin 3.2", kShortLimits), "777");
  }
  {
    SCOPED_TRACE("megabytes of header");
    // The filler continues a header line and no blank line ends the head, so there is no body to
    // read however much arrives.
    LocalHttpServer server({"HTTP/1.0 200 OK\r\nX-Filler: ", 0, 8u << 20});
    EXPECT_EQ(FetchVersionText(server.Url("/v"), "Quarlin 3.2", kShortLimits), "");
  }
}

TEST_F(UpdateCheckTest, GivesUpWhenTheFirstDataDoesNotCome) {
  // The server would answer "321" after 4 s; the check has stopped waiting long before.
  LocalHttpServer server({kOkHead + "321", 4000});
  const auto start = Clock::now();
  EXPECT_EQ(FetchVersionText(server.Url("/v"), "Quarlin 3.2", kShortLimits), "");
  // Returning before the server's 4 s shows that the 400 ms limit ended the wait, while leaving
  // plenty of room for a slow machine.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(4000));
}

TEST_F(UpdateCheckTest, ServerThatNeverClosesIsLeftAtTheTotalLimit) {
  // The last value keeps the connection open after the reply. Without a length or a close the
  // client cannot tell that the body is complete, so the 1500 ms total limit ends the exchange,
  // and the text received by then still counts.
  LocalHttpServer server({kOkHead + "321", 0, 0, true});
  const auto start = Clock::now();
  EXPECT_EQ(FetchVersionText(server.Url("/v"), "Quarlin 3.2", kShortLimits), "321");
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));

  // Headers only, then silence: nothing usable.
  LocalHttpServer silent({"HTTP/1.0 200 OK\r\n", 0, 0, true});
  EXPECT_EQ(FetchVersionText(silent.Url("/v"), "Quarlin 3.2", kShortLimits), "");
}

TEST_F(UpdateCheckTest, FailsWithoutAServerOrAUsableUrl) {
  // Nothing listens on this port, so the connection itself fails and no time limit is needed to
  // end the attempt.
  const std::string refused =
      "http://127.0.0.1:" + std::to_string(test::UnusedLocalPort()) + "/files/pexmoor.dat";
  EXPECT_EQ(FetchVersionText(refused, "Quarlin 3.2", kShortLimits), "");
  EXPECT_EQ(FetchVersionText("", "Quarlin 3.2", kShortLimits), "");
  EXPECT_EQ(FetchVersionText("not a url", "Quarlin 3.2", kShortLimits), "");

  // Only web protocols: a file or another scheme is never read.
  test::TempDir dir;
  // The file holds a valid version, so the empty result below comes from the refused scheme and
  // not from missing content.
  test::WriteFile(dir / "version.dat", "321");
  EXPECT_EQ(FetchVersionText("file://" + (dir / "version.dat"), "Quarlin 3.2", kShortLimits), "");
  LocalHttpServer server({kOkHead + "321"});
  EXPECT_EQ(FetchVersionText("ftp://127.0.0.1:" + std::to_string(server.Port()) + "/v",
                             "Quarlin 3.2", kShortLimits),
            "");
  // The ftp address names a port where a server really listens. No connection there means the
  // scheme was turned down before anything was contacted.
  EXPECT_EQ(server.Connections(), 0);
}

// A plain libcurl client that accepts the given certificate as its authority. It is the
// counterpart to the update check in the next test and returns an empty string on failure.
std::string FetchTrusting(const std::string& url, const std::string& certificate) {
  std::string body;
  CURL* handle = curl_easy_init();
  if (handle == nullptr) return body;
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_CAINFO, certificate.c_str());
  // curl_easy_setopt takes variable arguments and reads this option as a long, so the L suffix
  // matters.
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, 10000L);
  curl_easy_setopt(
      handle, CURLOPT_WRITEFUNCTION,
      +[](char* data, std::size_t size, std::size_t count, void* user) {
        static_cast<std::string*>(user)->append(data, size * count);
        // Any other count than the one handed over makes libcurl stop the transfer with a write
        // error.
        return size * count;
      });
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  const CURLcode result = curl_easy_perform(handle);
  curl_easy_cleanup(handle);
  // A transfer that broke off yields nothing, even if part of the body had already been appended.
  return result == CURLE_OK ? body : std::string();
}

TEST_F(UpdateCheckTest, HttpsRefusesAnUntrustedCertificate) {
  // Declared before the server, so the folder is removed only after the server has been destroyed.
  test::TempDir dir;
  test::LocalTlsServer server(dir.path().string());
  ASSERT_TRUE(server.Running()) << server.Problem();
  // The server works for a client that trusts its certificate...
  ASSERT_EQ(FetchTrusting(server.Url("/files/pexmoor.dat"), server.CertificatePath()), "321\r\n");
  // ...and the update check, which trusts only the system's authorities, refuses it.
  EXPECT_EQ(FetchVersionText(server.Url("/files/pexmoor.dat"), "Quarlin 3.2", kShortLimits), "");
}

TEST_F(UpdateCheckTest, TimeLimitsComeFromTheEnvironmentOnlyToShortenThem) {
  EXPECT_EQ(FetchLimitsFromEnvironment().firstDataMs, 10000);
  EXPECT_EQ(FetchLimitsFromEnvironment().totalMs, 30000);
  {
    ScopedEnvironment first("QUARLIN_UPDATE_FIRST_DATA_MS", "250");
    ScopedEnvironment total("QUARLIN_UPDATE_TOTAL_MS", "900");
    EXPECT_EQ(FetchLimitsFromEnvironment().firstDataMs, 250);
    EXPECT_EQ(FetchLimitsFromEnvironment().totalMs, 900);
  }
  // Zero and a negative number are no usable limit, "abc" is no number, and 999999999 is longer
  // than the default. Each leaves the 10000 ms in place.
  for (const char* bad : {"0", "-5", "abc", "999999999"}) {
    ScopedEnvironment first("QUARLIN_UPDATE_FIRST_DATA_MS", bad);
    EXPECT_EQ(FetchLimitsFromEnvironment().firstDataMs, 10000) << bad;
  }
}

// ---------------------------------------------------------------------------------------
// Addresses

TEST_F(UpdateCheckTest, AddressesDeriveFromTheSite) {
  const std::string site(settings::SiteAddress());
  EXPECT_EQ(HomePageUrl(), site);
  EXPECT_EQ(VersionFileUrl(), site + "/files/pexmoor.dat");
  EXPECT_EQ(ProductPageUrl(), site + "/pexmoor/");
  EXPECT_EQ(UninstallPageUrl(), site + "/pexmoor/uninstall.html");
  EXPECT_EQ(SupportMailLink(), "mailto:" + std::string(settings::SupportMail()));
  EXPECT_EQ(ConverterSearchUrl("doc", "pdf"), site + "/find/doc-pdf/");
  // Slashes, dots, blanks and the marks ? and # are dropped from both names, so "a/../b?x" becomes
  // "abx" and "c#d e" becomes "cde". A file extension therefore cannot change the path or add a
  // query.
  EXPECT_EQ(ConverterSearchUrl("a/../b?x", "c#d e"), site + "/find/abx-cde/");
}

TEST_F(UpdateCheckTest, OnlyWebAddressesReplaceTheVersionFile) {
  const std::string standard = std::string(settings::SiteAddress()) + "/files/pexmoor.dat";
  // The first two have the wrong scheme, the third is empty and the last has no host. Each falls
  // back to the standard address instead of failing.
  for (const char* rejected : {"file:///etc/passwd", "ftp://127.0.0.1/v", "", "http://"}) {
    ScopedEnvironment url("QUARLIN_UPDATE_URL", rejected);
    EXPECT_EQ(VersionFileUrl(), standard) << rejected;
  }
  ScopedEnvironment url("QUARLIN_UPDATE_URL", "http://127.0.0.1:8080/v.dat");
  EXPECT_EQ(VersionFileUrl(), "http://127.0.0.1:8080/v.dat");
}

// ---------------------------------------------------------------------------------------
// The on-demand check

TEST_F(UpdateCheckTest, OnDemandCheckTellsTheResult) {
  struct Case {
    const char* name;
    std::string reply;
    UpdateBox expected;
  };
  // The running version 3.2 counts as 320. "321" is above it, "310" below it, and "1999" is cut to
  // 199 and so counts as older. Text without leading digits and "000" both give 0, which is
  // treated as a failed connection and not as an old version.
  const std::vector<Case> cases = {
      {"newer", kOkHead + "321\n", UpdateBox::NewVersion},
      {"newer after blanks", kOkHead + "   321", UpdateBox::NewVersion},
      {"same", kOkHead + "320", UpdateBox::NoUpdate},
      {"older", kOkHead + "310", UpdateBox::NoUpdate},
      {"four digits read as three", kOkHead + "1999", UpdateBox::NoUpdate},
      {"empty body", kOkHead, UpdateBox::ConnectionProblem},
      {"not a number", kOkHead + "<html>", UpdateBox::ConnectionProblem},
      {"zeros", kOkHead + "000", UpdateBox::ConnectionProblem},
      {"no blank line", "HTTP/1.0 200 OK\r\n321", UpdateBox::ConnectionProblem},
      {"garbage", Bytes("\x00\x01\x02\xff\xfe"), UpdateBox::ConnectionProblem},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocalHttpServer server({c.reply});
    ScopedEnvironment url("QUARLIN_UPDATE_URL", server.Url("/files/pexmoor.dat"));
    // Cleared for each case, so the comparison below also proves that exactly one box was shown.
    g_seen = {};
    CheckAndWait();
    EXPECT_EQ(Kinds(), std::vector<UpdateBox>{c.expected});
    EXPECT_TRUE(g_seen.opened.empty());  // every question answered No
    EXPECT_NE(server.LastRequest().find("\r\nUser-Agent: Quarlin 3.2\r\n"), std::string::npos);
  }
}

TEST_F(UpdateCheckTest, BoxesUseTheLanguageTexts) {
  // A head without a body gives an empty version text and so leads to the connection box.
  LocalHttpServer server({kOkHead});
  ScopedEnvironment url("QUARLIN_UPDATE_URL", server.Url("/v"));
  CheckAndWait();
  ASSERT_EQ(g_seen.boxes.size(), 1u);
  EXPECT_EQ(g_seen.boxes[0].title, resources::LanguageText("Msg", "Error"));
  EXPECT_EQ(g_seen.boxes[0].text, resources::LanguageText("Msg", "Internet connection problems"));
  // The key looked up above has no exclamation mark, so this fails if the lookup merely handed
  // back its key.
  EXPECT_EQ(g_seen.boxes[0].text, "Internet connection problems!");

  LocalHttpServer newer({kOkHead + "400"});
  ScopedEnvironment newerUrl("QUARLIN_UPDATE_URL", newer.Url("/v"));
  g_seen = {};
  CheckAndWait();
  ASSERT_EQ(g_seen.boxes.size(), 1u);
  EXPECT_EQ(g_seen.boxes[0].title, "New Update");
  EXPECT_EQ(g_seen.boxes[0].text, resources::LanguageText("Msg", "New Update Text"));
}

TEST_F(UpdateCheckTest, YesToTheNewVersionOpensTheProductPage) {
  LocalHttpServer server({kOkHead + "321"});
  ScopedEnvironment url("QUARLIN_UPDATE_URL", server.Url("/files/pexmoor.dat"));
  g_seen.answer = true;
  CheckAndWait();
  EXPECT_EQ(Kinds(), std::vector<UpdateBox>{UpdateBox::NewVersion});
  // The version box is answered Yes, and exactly one address is opened: the product page, not the
  // version file that was just read.
  EXPECT_EQ(g_seen.opened, std::vector<QString>{QString::fromStdString(
                               std::string(settings::SiteAddress()) + "/pexmoor/")});
}

TEST_F(UpdateCheckTest, RefusedAndSlowServersEndInTheConnectionMessage) {
  // The on-demand check takes no limits as arguments, so they are shortened through the
  // environment. The slow server's 3000 ms lie beyond both values.
  ScopedEnvironment first("QUARLIN_UPDATE_FIRST_DATA_MS", "300");
  ScopedEnvironment total("QUARLIN_UPDATE_TOTAL_MS", "1000");
  {
    ScopedEnvironment url("QUARLIN_UPDATE_URL",
                          "http://127.0.0.1:" + std::to_string(test::UnusedLocalPort()) + "/v");
    CheckAndWait();
  }
  {
    LocalHttpServer slow({kOkHead + "321", 3000});
    ScopedEnvironment url("QUARLIN_UPDATE_URL", slow.Url("/v"));
    CheckAndWait();
  }
  // The record is not cleared between the two blocks, so it holds one box for the refused
  // connection and one for the slow server.
  EXPECT_EQ(Kinds(),
            (std::vector<UpdateBox>{UpdateBox::ConnectionProblem, UpdateBox::ConnectionProblem}));
}

// A slow server must not stop the window: its events go on while the exchange waits, and
// the outcome comes when it ends.
TEST_F(UpdateCheckTest, ASlowServerLeavesTheWindowWorking) {
  // The delay is long enough to watch the window at work, yet well below the default 10 s for the
  // first data, so this check succeeds.
  LocalHttpServer slow({kOkHead + "321", 1500});
  ScopedEnvironment url("QUARLIN_UPDATE_URL", slow.Url("/v"));
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(20);
  CheckForUpdatesNow(nullptr);
  // The call must return while the exchange is still waiting; a blocking check would already have
  // finished here and shown its box.
  EXPECT_TRUE(UpdateCheckRunning());
  EXPECT_TRUE(g_seen.boxes.empty());
  CheckForUpdatesNow(nullptr);  // a second click while one runs starts no second one
  WaitForCheck();
  // Up to 75 ticks fit into 1.5 s; asking for only 10 allows for a busy machine.
  EXPECT_GE(ticks, 10);  // the window thread went on: 1.5 s of 20 ms ticks
  EXPECT_EQ(Kinds(), std::vector<UpdateBox>{UpdateBox::NewVersion});
  EXPECT_EQ(slow.Connections(), 1);
}

TEST_F(UpdateCheckTest, AWindowClosedDuringTheCheckGetsNoBox) {
  LocalHttpServer slow({kOkHead + "321", 500});
  ScopedEnvironment url("QUARLIN_UPDATE_URL", slow.Url("/v"));
  // Held by a pointer so that it can be destroyed while the check runs. The check has to tell a
  // window that is gone from a null parent, since checks started with null do show their boxes.
  auto window = std::make_unique<QWidget>();
  CheckForUpdatesNow(window.get());
  window.reset();
  WaitForCheck();
  EXPECT_TRUE(g_seen.boxes.empty());
}

TEST_F(UpdateCheckTest, EndingTheProgramGivesUpARunningCheck) {
  LocalHttpServer never({"", 20000});
  ScopedEnvironment url("QUARLIN_UPDATE_URL", never.Url("/v"));
  const auto start = Clock::now();
  CheckForUpdatesNow(nullptr);
  // Gives the exchange time to start and reach its wait, so that a check in progress is what gets
  // ended.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EndUpdateCheck();
  // No events are processed in between, so the check must already be over when EndUpdateCheck
  // returns.
  EXPECT_FALSE(UpdateCheckRunning());
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(8));  // not the 10 s first-data limit
  // Delivers whatever may still be queued for the window thread; a late box would otherwise go
  // unnoticed.
  QCoreApplication::processEvents();
  EXPECT_TRUE(g_seen.boxes.empty());
}

TEST_F(UpdateCheckTest, OnDemandCheckLeavesTheUpdateDate) {
  LocalHttpServer server({kOkHead + "320"});
  ScopedEnvironment url("QUARLIN_UPDATE_URL", server.Url("/v"));
  settings::g_settings.updateDate = 12345;
  CheckAndWait();
  EXPECT_EQ(settings::g_settings.updateDate, 12345);
}

TEST_F(UpdateCheckTest, VersionNumberIsTheLeadingDigits) {
  // Only digits at the very start count: a sign or a blank before them gives 0. Trimming is left
  // to FetchVersionText, which has removed leading blanks before a fetched text gets here.
  const std::vector<std::pair<std::string, int>> cases = {
      {"321", 321}, {"32a", 32}, {"abc", 0}, {"", 0}, {"-32", 0}, {"007", 7}, {" 32", 0},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(ServerVersionNumber(text), number) << text;
}

// ---------------------------------------------------------------------------------------
// The scheduled check

TEST_F(UpdateCheckTest, IntervalsByRange) {
  // Ranges 0 to 4 have intervals of their own; other values fall back to 30 days. Range 5 gets
  // that number too, but is never due, as the last check below shows.
  const std::vector<std::pair<int, int>> cases = {
      {0, 1}, {1, 7}, {2, 30}, {3, 90}, {4, 180}, {5, 30}, {-1, 30}, {99, 30},
  };
  for (const auto& [range, days] : cases) EXPECT_EQ(UpdateIntervalDays(range), days) << range;

  const std::int64_t now = 1'700'000'000;
  // The date must lie more than the interval back: with one day, 86401 seconds are due and exactly
  // 86400 are not.
  EXPECT_TRUE(ScheduledCheckDue(0, now - 86401, now));
  EXPECT_FALSE(ScheduledCheckDue(0, now - 86400, now));  // due only once it is earlier
  EXPECT_FALSE(ScheduledCheckDue(2, now - 29 * 86400, now));
  EXPECT_TRUE(ScheduledCheckDue(2, now - 31 * 86400, now));
  EXPECT_FALSE(ScheduledCheckDue(5, 0, now));
}

TEST_F(UpdateCheckTest, DueQuestionAnsweredNoOnlyMovesTheDate) {
  auto& general = settings::g_settings;
  general.updateRange = 0;
  const std::int64_t before = util::LocalClockSeconds();
  // Range 0 means one day, so a date two days back is due. The setting holds 32 bits, hence the
  // cast.
  general.updateDate = static_cast<std::int32_t>(before - 2 * 86400);
  ScheduledCheckAndWait();
  EXPECT_EQ(Kinds(), std::vector<UpdateBox>{UpdateBox::AskToCheck});
  EXPECT_EQ(g_seen.boxes[0].title, resources::LanguageText("Msg", "Check for Updates"));
  EXPECT_EQ(g_seen.boxes[0].text, resources::LanguageText("Msg", "Ask check for updates"));
  // The date now lies between the moment before the call and the present, so answering No also
  // starts a new interval.
  EXPECT_GE(general.updateDate, before);
  EXPECT_LE(general.updateDate, util::LocalClockSeconds());

  // Not again the same day.
  g_seen.boxes.clear();
  ScheduledCheckAndWait();
  EXPECT_TRUE(g_seen.boxes.empty());
}

TEST_F(UpdateCheckTest, DueQuestionAnsweredYesRunsTheCheck) {
  LocalHttpServer server({kOkHead + "320"});
  ScopedEnvironment url("QUARLIN_UPDATE_URL", server.Url("/v"));
  settings::g_settings.updateRange = 1;
  const std::int64_t before = util::LocalClockSeconds();
  // Range 1 means seven days, so eight days back is due.
  settings::g_settings.updateDate = static_cast<std::int32_t>(before - 8 * 86400);
  g_seen.answer = true;
  ScheduledCheckAndWait();
  // The question comes first and the result second; the Yes given to both opens nothing for a box
  // that only reports.
  EXPECT_EQ(Kinds(), (std::vector<UpdateBox>{UpdateBox::AskToCheck, UpdateBox::NoUpdate}));
  EXPECT_GE(settings::g_settings.updateDate, before);
  EXPECT_EQ(server.Connections(), 1);
}

TEST_F(UpdateCheckTest, NoQuestionBeforeTheIntervalOrWhenNever) {
  auto& general = settings::g_settings;
  const std::int64_t now = util::LocalClockSeconds();
  struct Case {
    int range;
    std::int64_t age;
  };
  // Two ages are one day short of their interval, 29 of 30 days and 179 of 180. Range 5 stays
  // silent even after 400 days.
  for (const Case c : {Case{2, 29 * 86400}, Case{5, 400 * 86400}, Case{4, 179 * 86400}}) {
    general.updateRange = c.range;
    general.updateDate = static_cast<std::int32_t>(now - c.age);
    const std::int32_t date = general.updateDate;
    ScheduledCheckAndWait();
    EXPECT_TRUE(g_seen.boxes.empty()) << c.range;
    // Without a question the date must stay as it was; moving it on each start would keep pushing
    // the next check away.
    EXPECT_EQ(general.updateDate, date) << c.range;
  }
}

TEST_F(UpdateCheckTest, DefaultScheduleIsMonthlyFromTheFirstStartOrNeverInPackages) {
  if (settings::ScheduledUpdateCheckByDefault()) {
    EXPECT_EQ(settings::g_settings.updateRange, 2);
    ScheduledCheckAndWait();  // the date defaults to now: not due yet
    EXPECT_TRUE(g_seen.boxes.empty());
  } else {
    // Built for a distribution: no question and no contact, however long ago the last was.
    EXPECT_EQ(settings::g_settings.updateRange, 5);
    // The oldest date used here would be long due under the other ranges, so the silence comes
    // from range 5 alone.
    settings::g_settings.updateDate = 0;
    ScheduledCheckAndWait();
    EXPECT_TRUE(g_seen.boxes.empty());
  }
}

}  // namespace
}  // namespace quarlin::desktop
