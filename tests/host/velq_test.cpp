// `velq` itself, started offscreen in a folder of its own with the stand-in application
// module as data/app.so.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// POSIX leaves the declaration of this variable to the program; run() copies its entries so the
// child inherits the test's own environment.
extern char** environ;

namespace {

// Every test gets a fresh fixture and so a folder of its own, which keeps the record and stderr
// text of one test out of another's. SetUp lays out the program and its module there; a test then
// calls run() and judges the Run it returns through the static readers below.
class VelqTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    program_ = dir_.filePath("velq");
    ASSERT_TRUE(QFile::copy(VELQ_PATH, program_));
    // The copy needs the execute bits of the built program, or posix_spawn could not start it.
    QFile::setPermissions(program_, QFile::permissions(VELQ_PATH));
    ASSERT_TRUE(QDir(dir_.path()).mkdir("data"));
    ASSERT_TRUE(QFile::copy(TEST_APP_PATH, dir_.filePath("data/app.so")));
  }

  struct Run {
    // Stays -1 when the program could not be spawned, and is -1 too when a signal ended it.
    int exitCode = -1;
    QString stderrText;
    // Empty when record.json is absent or is not a JSON object. Looking up a key then gives an
    // undefined value, which reads as false, an empty text or an empty array.
    QJsonObject record;
  };

  // Starts velq with `arguments` as raw bytes (QProcess would re-encode them) and waits for it.
  Run run(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) env.emplace_back(*entry);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("VELQ_AUTOCLOSE_MS=400");
    env.push_back("VELQ_TEST_APP_RECORD=" + dir_.filePath("record.json").toStdString());
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    // Held in a named string because argv keeps a pointer into it until posix_spawn has returned.
    const std::string program = program_.toStdString();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The pointers are taken only once env is complete: a later push_back could move the strings
    // and leave them dangling.
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    const QString errPath = dir_.filePath("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard error goes to a file, not a pipe, so a talkative child cannot block on a full
    // buffer while nobody reads. O_TRUNC drops the text of an earlier run in the same test.
    posix_spawn_file_actions_addopen(&actions, 2, errPath.toStdString().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    Run result;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // EXPECT, since the ASSERT macros return without a value and this function has to return a
    // Run.
    EXPECT_EQ(spawned, 0);
    if (spawned != 0) return result;
    int status = 0;
    for (int waited = 0; waited < 3000 && waitpid(pid, &status, WNOHANG) == 0; ++waited) usleep(10000);
    if (!WIFEXITED(status) && !WIFSIGNALED(status)) {
      ADD_FAILURE() << "velq did not exit";
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    // No test here expects -1, so a death by signal cannot pass for a wanted exit code.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    QFile err(errPath);
    if (err.open(QIODevice::ReadOnly)) result.stderrText = QString::fromUtf8(err.readAll());
    QFile file(dir_.filePath("record.json"));
    if (file.open(QIODevice::ReadOnly)) result.record = QJsonDocument::fromJson(file.readAll()).object();
    return result;
  }

  // What app received, as the texts themselves.
  static std::vector<std::string> received(const QJsonObject& record) {
    std::vector<std::string> texts;
    for (const auto& value : record["arguments"].toArray()) {
      // The record holds each argument as hex digits, so bytes that JSON text could not carry
      // survive: "6162" becomes "ab".
      texts.push_back(QByteArray::fromHex(value.toString().toLatin1()).toStdString());
    }
    return texts;
  }
  static std::vector<std::string> strings(const QJsonValue& value) {
    std::vector<std::string> texts;
    for (const auto& item : value.toArray()) texts.push_back(item.toString().toStdString());
    return texts;
  }
  // An item that is not a whole number reads as 0, so a fractional coordinate shows up as a
  // mismatch.
  static std::vector<int> ints(const QJsonValue& value) {
    std::vector<int> numbers;
    for (const auto& item : value.toArray()) numbers.push_back(item.toInt());
    return numbers;
  }

  QTemporaryDir dir_;
  QString program_;
};

// "-platform xcb" and "-style=windows" are options Qt normally removes from the argument list, so
// a list equal to the one sent proves that none was consumed. The empty argument and the
// multi-byte UTF-8 text must keep their places too.
TEST_F(VelqTest, ArgumentsReachAppUnchangedAndTheToolkitTakesNone) {
  const std::vector<std::string> arguments{
      "--open",        "t.me/norvel", "",
      "-platform",     "xcb",         "\xD0\xA1\xD0\xB0\xD0\xBB\xD0\xBE\xD0\xBC \xF0\x9F\x98\x80",
      "-style=windows"};
  const Run result = run(arguments);
  EXPECT_EQ(result.exitCode, 0) << result.stderrText.toStdString();
  EXPECT_EQ(received(result.record), arguments);
}

TEST_F(VelqTest, ArgumentsThatCannotBeConvertedArriveEmptyInTheirPlace) {
  // E9 opens a three-byte UTF-8 sequence that nothing completes, so that argument cannot be
  // converted. The 40,000 letters are valid and only too long: they are shortened, not emptied.
  const Run result = run({"before", "caf\xE9", std::string(40000, 'x'), "after"});
  EXPECT_EQ(result.exitCode, 0) << result.stderrText.toStdString();
  const std::vector<std::string> got = received(result.record);
  // Stops here on a wrong count, because the lines below index the list.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], "before");
  EXPECT_EQ(got[1], "") << "a Latin-1 byte is not UTF-8";
  EXPECT_EQ(got[2].size(), 32767u) << "the long argument is cut at 32,767 units";
  // A plain comparison, as EXPECT_EQ would print both long strings on a failure.
  EXPECT_TRUE(got[2] == std::string(32767, 'x'));
  EXPECT_EQ(got[3], "after");
}

TEST_F(VelqTest, AFailureNoHandlerCaughtIsWrittenAndTheProgramGoesOn) {
  const Run result = run({}, {"VELQ_TEST_APP_THROW=1"});
  EXPECT_EQ(result.exitCode, 0) << result.stderrText.toStdString();
  // A missing key also reads as false, so a run that left no record fails here.
  EXPECT_TRUE(result.record["aliveAfterFailures"].toBool()) << "the loop stopped at the first failure";
  EXPECT_TRUE(result.stderrText.contains("unhandled failure while delivering an event: a timer's failure"))
      << result.stderrText.toStdString();
  EXPECT_TRUE(result.stderrText.contains("unhandled failure while delivering an event: unknown failure"))
      << result.stderrText.toStdString();
}

TEST_F(VelqTest, NoArgumentsGiveAnEmptyList) {
  const Run result = run({});
  EXPECT_EQ(result.exitCode, 0) << result.stderrText.toStdString();
  // received() gives an empty list for a missing key as well; without this check a run that
  // recorded nothing would pass.
  ASSERT_TRUE(result.record.contains("arguments"));
  EXPECT_TRUE(received(result.record).empty());
}

TEST_F(VelqTest, AppFindsThePluginsAndIsShownInTheSizedWindowAfterItsFirstFrame) {
  const Run result = run({});
  EXPECT_EQ(result.exitCode, 0) << result.stderrText.toStdString();
  EXPECT_TRUE(result.record["attached"].toBool());
  EXPECT_FALSE(result.record["visibleAtEntry"].toBool()) << "the window showed before the engine's first frame";
  EXPECT_EQ(strings(result.record["plugins"]),
            (std::vector<std::string>{"emoji_picker", "file_selector", "secure_storage", "webrtc", "gallery_saver",
                                      "geolocation", "audio_recorder", "share", "url_launcher"}));
  // The offscreen screen is 800 × 800 at scale 1: 90 % of it, centred.
  EXPECT_EQ(ints(result.record["shown"]), (std::vector<int>{40, 40, 720, 720}));
  EXPECT_EQ(result.record["shownTitle"].toString(), "NORVEL");
  EXPECT_TRUE(result.stderrText.contains("closing window \"NORVEL\"")) << result.stderrText.toStdString();
}

// appExit reaches the module through the environment and is not simply passed on as the exit code:
// "2" ends in 1 and "10" in 0. The field `what` only explains a failure.
struct ExitCase {
  const char* name;
  const char* what;
  const char* appExit;
  bool removeModule;
  int exitCode;
  const char* message;
};

// WithParamInterface adds the parameter alone; TestWithParam would bring in a second
// ::testing::Test base beside VelqTest's.
class VelqExitTest : public VelqTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(VelqExitTest, ExitCode) {
  const ExitCase& c = GetParam();
  if (c.removeModule) {
    // Removes only this test's copy, made by SetUp.
    ASSERT_TRUE(QFile::remove(dir_.filePath("data/app.so")));
  }
  const Run result = run({}, {std::string("VELQ_TEST_APP_EXIT=") + c.appExit});
  EXPECT_EQ(result.exitCode, c.exitCode) << c.what << "\n" << result.stderrText.toStdString();
  EXPECT_TRUE(result.stderrText.contains(c.message)) << c.what << "\n" << result.stderrText.toStdString();
}

// The last argument names each test after its case, so names must be unique and valid in a test
// name.
INSTANTIATE_TEST_SUITE_P(
    Runs, VelqExitTest,
    ::testing::Values(ExitCase{"Closed", "closed by the user", "0", false, 0, "closing window \"NORVEL\""},
                      ExitCase{"NoModule", "no application module", "0", true, 1, "Failed to create view controller."},
                      ExitCase{"AppCannotStart", "application cannot start", "2", false, 1,
                               "the application module could not start"},
                      // Another program on the profile took over: no window, no complaint.
                      ExitCase{"HandedOver", "handed over to the running program", "10", false, 0, ""}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

}  // namespace
