#include "platform/linux/X11Accessibility.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace pv {
namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(X11Accessibility, TrustedOnlyOnAnXServerWithRecordAndXTest) {
  X11Accessibility accessibility;
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under scripts/with-test-session)";
  {
    ScopedEnv session("XDG_SESSION_TYPE", "x11");
    EXPECT_TRUE(accessibility.isProcessTrusted()) << "Xvfb offers RECORD and XTEST";
  }
  {
    ScopedEnv session("XDG_SESSION_TYPE", "wayland");
    EXPECT_FALSE(accessibility.isProcessTrusted());
  }
  {
    ScopedEnv display("DISPLAY", nullptr);
    EXPECT_FALSE(accessibility.isProcessTrusted());
  }
  {
    ScopedEnv display("DISPLAY", ":4711");
    EXPECT_FALSE(accessibility.isProcessTrusted()) << "a display that does not answer";
  }
}

}  // namespace
}  // namespace pv
