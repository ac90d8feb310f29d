#include "app/core/tdlib/td_native.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace norvel {
namespace {

// TDJSON_PATH for the length of one test, restored afterwards.
class TdjsonPath {
 public:
  TdjsonPath() {
    if (const char* p = std::getenv("TDJSON_PATH")) saved_ = p;
  }
  ~TdjsonPath() {
    if (saved_) {
      ::setenv("TDJSON_PATH", saved_->c_str(), 1);
    } else {
      ::unsetenv("TDJSON_PATH");
    }
  }
  void set(const char* value) { ::setenv("TDJSON_PATH", value, 1); }
  void unset() { ::unsetenv("TDJSON_PATH"); }
  const std::string& real() const { return *saved_; }

 private:
  std::optional<std::string> saved_;
};

// Each thread has its own instance, so a fresh thread starts with nothing loaded. What `fn`
// throws fails the test instead of ending the process (a library that does not load, say).
template <typename Fn>
void inFreshThread(Fn fn) {
  std::thread([&fn] {
    try {
      fn();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "thrown: " << e.what();
    }
  }).join();
}

TEST(TdNative, TheLibraryComesFromTdjsonPathElseFromBesideTheProgramElseByName) {
  QTemporaryDir withLibrary;
  QTemporaryDir without;
  ASSERT_TRUE(withLibrary.isValid() && without.isValid());
  QFile library(withLibrary.filePath(QStringLiteral("libtdjson.so")));
  ASSERT_TRUE(library.open(QIODevice::WriteOnly));
  library.close();
  const std::filesystem::path beside = withLibrary.path().toStdString();
  const std::filesystem::path bare = without.path().toStdString();
  const std::string besideFile = (beside / "libtdjson.so").string();

  TdjsonPath path;
  struct Case {
    std::optional<const char*> variable;  // nothing: unset
    std::filesystem::path folder;
    std::string expected;
  };
  const Case cases[] = {
      {"/opt/td/libtdjson.so", beside, "/opt/td/libtdjson.so"},  // the variable wins, no fallback
      {"/opt/td/libtdjson.so", bare, "/opt/td/libtdjson.so"},
      {"", beside, besideFile},  // empty is unset
      {std::nullopt, beside, besideFile},
      {std::nullopt, bare, "libtdjson.so"},
      {std::nullopt, {}, "libtdjson.so"},
      {std::nullopt, beside / "libtdjson.so", "libtdjson.so"},  // a file is no folder
  };
  for (const Case& c : cases) {
    if (c.variable) {
      path.set(*c.variable);
    } else {
      path.unset();
    }
    EXPECT_EQ(TdNative::libraryPath(c.folder), c.expected) << c.folder << " " << c.variable.value_or("(unset)");
  }
  // Without a folder named, the running program's own: this test's.
  path.unset();
  const std::filesystem::path own = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  EXPECT_EQ(TdNative::libraryPath(), TdNative::libraryPath(own));
}

TEST(TdNative, AFailedLoadKeepsNothingAndTheNextLoadTriesAgain) {
  TdjsonPath path;
  ASSERT_FALSE(path.real().empty());
  inFreshThread([&] {
    path.set("/nonexistent/libtdjson.so");
    try {
      TdNative::load();
      ADD_FAILURE() << "a missing library loaded";
    } catch (const TdLoadError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("cannot load /nonexistent/libtdjson.so: ", 0), 0u) << e.what();
    }
    path.set(path.real().c_str());
    TdNative* first = &TdNative::load();
    path.set("/nonexistent/libtdjson.so");  // no longer looked at
    EXPECT_EQ(&TdNative::load(), first);
  });
}

TEST(TdNative, ALibraryWithoutTheFourFunctionsDoesNotLoad) {
  TdjsonPath path;
  inFreshThread([&] {
    path.set("libm.so.6");
    try {
      TdNative::load();
      ADD_FAILURE() << "a library without td_create_client_id loaded";
    } catch (const TdLoadError& e) {
      EXPECT_NE(std::string(e.what()).find("missing td_create_client_id"), std::string::npos) << e.what();
    }
  });
}

}  // namespace
}  // namespace norvel
