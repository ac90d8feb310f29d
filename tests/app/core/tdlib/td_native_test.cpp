#include "app/core/tdlib/td_native.h"

#include <gtest/gtest.h>

#include <cstdlib>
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

// Each thread has its own instance, so a fresh thread starts with nothing loaded.
template <typename Fn>
void inFreshThread(Fn fn) {
  std::thread(fn).join();
}

TEST(TdNative, TheLibraryComesFromTdjsonPathElseByName) {
  TdjsonPath path;
  path.set("/opt/td/libtdjson.so");
  EXPECT_EQ(TdNative::libraryPath(), "/opt/td/libtdjson.so");
  path.set("");
  EXPECT_EQ(TdNative::libraryPath(), "libtdjson.so");
  path.unset();
  EXPECT_EQ(TdNative::libraryPath(), "libtdjson.so");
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
