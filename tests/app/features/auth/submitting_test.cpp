#include "app/core/async/completion.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/auth/auth_frame.h"
#include "app/l10n/strings.h"
#include "app/widgets/feedback.h"
#include "support/render_png.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace norvel {
namespace {

using testing::spinEvents;

// A form's view with its submitting state; `changes` counts the rebuilds.
struct Form {
  Form() { view->show(); }
  std::unique_ptr<QWidget> view = std::make_unique<QWidget>();
  int changes = 0;
  Submitting submitting{view.get(), [this] { ++changes; }};
  int started = 0;

  // An action that runs until the test completes `done`.
  std::function<QCoro::Task<void>()> waitFor(Completion<bool> done) {
    return [this, done]() -> QCoro::Task<void> {
      ++started;
      co_await done;
    };
  }
};

// Runs a submission to its end (or to the next await) and keeps what it threw.
struct Outcome {
  std::exception_ptr failure;
  bool finished = false;
};
QCoro::Task<void> drive(Submitting& s, std::function<QCoro::Task<void>()> action, std::shared_ptr<Outcome> run) {
  try {
    auto submitting = s.submit(std::move(action));
    co_await submitting;
  } catch (...) {
    run->failure = std::current_exception();
  }
  run->finished = true;
}

TEST(Submitting, IsBusyWhileTheActionRunsAndDropsASecondSubmission) {
  Form f;
  Completion<bool> done;
  auto first = std::make_shared<Outcome>();
  auto running = drive(f.submitting, f.waitFor(done), first);
  EXPECT_TRUE(f.submitting.busy());
  EXPECT_EQ(f.changes, 1);
  auto second = std::make_shared<Outcome>();
  auto dropped = drive(f.submitting, f.waitFor(Completion<bool>()), second);
  EXPECT_TRUE(second->finished);
  EXPECT_EQ(f.started, 1);  // the second action never ran
  EXPECT_EQ(f.changes, 1);
  done.complete(true);
  spinEvents();
  EXPECT_TRUE(first->finished);
  EXPECT_FALSE(first->failure);
  EXPECT_FALSE(f.submitting.busy());
  EXPECT_TRUE(f.submitting.error().isEmpty());
  EXPECT_EQ(f.changes, 2);
}

TEST(Submitting, ATdlibFailureBecomesTheErrorAndTheNextSubmissionClearsIt) {
  Form f;
  const auto fail = [](std::string message) {
    return [message]() -> QCoro::Task<void> {
      throw TdException(400, message, "checkAuthenticationCode");
      co_return;
    };
  };
  for (const std::string message : {"PHONE_CODE_INVALID", "SOMETHING_NEW_HAPPENED", "FLOOD_WAIT_30"}) {
    SCOPED_TRACE(message);
    auto run = std::make_shared<Outcome>();
    auto running = drive(f.submitting, fail(message), run);
    spinEvents();
    ASSERT_TRUE(run->finished);
    EXPECT_FALSE(run->failure);  // a TDLib failure never leaves the submission
    EXPECT_FALSE(f.submitting.busy());
    const QString expected =
        errorText(f.view.get(), std::make_exception_ptr(TdException(400, message, "checkAuthenticationCode")));
    EXPECT_EQ(f.submitting.error(), expected);
    EXPECT_FALSE(expected.isEmpty());
  }
  // The generic text turns underscores into blanks; the flood wait has a text of its own.
  EXPECT_NE(f.submitting.error(), QStringLiteral("FLOOD WAIT 30"));

  Completion<bool> done;
  auto again = std::make_shared<Outcome>();
  auto running = drive(f.submitting, f.waitFor(done), again);
  EXPECT_TRUE(f.submitting.error().isEmpty());  // cleared as the request starts
  done.complete(true);
  spinEvents();
  EXPECT_TRUE(f.submitting.error().isEmpty());
}

TEST(Submitting, OtherFailuresPassOnWithBusyCleared) {
  Form f;
  auto run = std::make_shared<Outcome>();
  auto running = drive(
      f.submitting,
      []() -> QCoro::Task<void> {
        throw std::runtime_error("disk full");
        co_return;
      },
      run);
  spinEvents();
  ASSERT_TRUE(run->finished);
  ASSERT_TRUE(run->failure);
  EXPECT_THROW(std::rethrow_exception(run->failure), std::runtime_error);
  EXPECT_FALSE(f.submitting.busy());
  EXPECT_TRUE(f.submitting.error().isEmpty());
}

TEST(Submitting, AnAnswerAfterTheViewWasReplacedChangesNothing) {
  // Hidden by the gate, the view still exists: no error, no rebuild.
  {
    Form f;
    Completion<bool> done;
    auto run = std::make_shared<Outcome>();
    auto running = drive(f.submitting, f.waitFor(done), run);
    f.view->hide();
    const int changes = f.changes;
    done.fail(std::make_exception_ptr(TdException(400, "PHONE_CODE_EXPIRED", "checkAuthenticationCode")));
    spinEvents();
    EXPECT_TRUE(run->finished);
    EXPECT_FALSE(run->failure);
    EXPECT_TRUE(f.submitting.error().isEmpty());
    EXPECT_EQ(f.changes, changes);
  }
  // Destroyed with its state: the submission ends without touching it.
  {
    auto view = std::make_unique<QWidget>();
    view->show();
    auto submitting = std::make_unique<Submitting>(view.get(), [] {});
    Completion<bool> done;
    auto run = std::make_shared<Outcome>();
    auto running = drive(
        *submitting, [done]() -> QCoro::Task<void> { co_await done; }, run);
    submitting.reset();
    view.reset();
    done.fail(std::make_exception_ptr(TdException(400, "PHONE_CODE_EXPIRED", "checkAuthenticationCode")));
    spinEvents();
    EXPECT_TRUE(run->finished);
    EXPECT_FALSE(run->failure);
  }
}

}  // namespace
}  // namespace norvel
