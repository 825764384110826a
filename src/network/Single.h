#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "network/APIError.h"
#include "platform/Expected.h"

namespace pv {

// Work in flight that a subscription can stop.
class Cancellable {
 public:
  virtual ~Cancellable() = default;
  virtual void cancel() = 0;
};

// The handle of one subscription. Dropping it leaves the work running, so
// that a caller going on does not cancel its request; dispose() cancels.
class SingleSubscription {
 public:
  SingleSubscription() = default;
  explicit SingleSubscription(std::weak_ptr<Cancellable> work) : work_(std::move(work)) {}

  // Cancels the work unless it has ended; its outcome is then never delivered.
  void dispose() {
    if (auto work = work_.lock()) work->cancel();
    work_.reset();
  }
  // The work has neither ended nor been disposed of.
  bool isActive() const { return !work_.expired(); }

 private:
  std::weak_ptr<Cancellable> work_;
};

// Keeps subscriptions for an owner and disposes of them when it goes.
class SingleSubscriptionBag {
 public:
  SingleSubscriptionBag() = default;
  SingleSubscriptionBag(const SingleSubscriptionBag&) = delete;
  SingleSubscriptionBag& operator=(const SingleSubscriptionBag&) = delete;
  ~SingleSubscriptionBag() { disposeAll(); }

  // Ended subscriptions are let go here, so a long-lived bag stays small.
  void insert(SingleSubscription subscription) {
    std::erase_if(subscriptions_, [](const SingleSubscription& s) { return !s.isActive(); });
    subscriptions_.push_back(std::move(subscription));
  }
  void disposeAll() {
    auto subscriptions = std::move(subscriptions_);
    subscriptions_.clear();
    for (auto& subscription : subscriptions) subscription.dispose();
  }
  size_t size() const { return subscriptions_.size(); }

 private:
  std::vector<SingleSubscription> subscriptions_;
};

// A stream of exactly one outcome: a value or an APIError. Nothing starts
// before subscribe(); each subscription starts the work afresh.
template <typename T>
class Single {
 public:
  using Outcome = Expected<T, APIError>;
  using Observer = std::function<void(Outcome)>;
  using Start = std::function<SingleSubscription(Observer)>;

  explicit Single(Start start) : start_(std::move(start)) {}

  SingleSubscription subscribe(Observer observer) const {
    return start_(observer ? std::move(observer) : Observer([](Outcome) {}));
  }

 private:
  Start start_;
};

}  // namespace pv
