#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace pv {

// A notification centre shared between programs. It holds no state; what
// it hands out is tokens that carry a callback.
class DistributedNotificationCenter {
 public:
  // A notification's user information.
  using UserInfo = std::map<std::string, std::string>;

  class Token {
   public:
    using Callback = std::function<void(Token& token, const UserInfo* userInfo)>;

    explicit Token(Callback callback = {}) : callback(std::move(callback)) {}
    ~Token();
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;

    Callback callback;
  };
};

}  // namespace pv
