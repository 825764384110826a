#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pv {

// Runs the task on the main thread. Called there while no other delivery is
// waiting, it runs at once, inside the call; otherwise it is queued on the
// main queue behind the waiting ones, so that every subscriber sees values in
// the order they were published. Without an installed main queue it runs at once.
void deliverOnMainThread(std::function<void()> task);

// Ends its subscription when cancelled or destroyed; nothing is delivered to
// it afterwards, not even what was already queued.
class [[nodiscard]] Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::exchange(other.cancel_, {});
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { cancel(); }

  void cancel() {
    if (auto cancel = std::exchange(cancel_, {})) cancel();
  }

 private:
  std::function<void()> cancel_;
};

// The subscriptions of one object; they end with it.
class DisposeBag {
 public:
  void add(Subscription subscription) { subscriptions_.push_back(std::move(subscription)); }
  void clear() { subscriptions_.clear(); }

 private:
  std::vector<Subscription> subscriptions_;
};

namespace detail {

// The present subscribers of one source. Each publication is one delivery
// for all of them, so a value published from inside a handler reaches every
// subscriber after the value being delivered.
template <typename T>
class Subscribers : public std::enable_shared_from_this<Subscribers<T>> {
 public:
  using Handler = std::function<void(const T&)>;

  Subscription add(Handler handler, std::optional<T> initial) {
    auto entry = std::make_shared<Entry>(Entry{std::move(handler), true});
    entries_.push_back(entry);
    std::weak_ptr<Subscribers> owner = this->shared_from_this();
    Subscription subscription([owner, entry] {
      entry->active = false;
      if (auto self = owner.lock()) std::erase(self->entries_, entry);
    });
    if (initial) {
      deliverOnMainThread([entry, value = std::move(*initial)] {
        if (entry->active) entry->handler(value);
      });
    }
    return subscription;
  }

  void send(const T& value) {
    if (entries_.empty()) return;
    deliverOnMainThread([present = entries_, value] {
      for (const auto& entry : present) {
        if (entry->active) entry->handler(value);
      }
    });
  }

 private:
  struct Entry {
    Handler handler;
    bool active;
  };
  std::vector<std::shared_ptr<Entry>> entries_;
};

// Wraps a handler so that it drops a value equal to the one it received last.
template <std::equality_comparable T>
std::function<void(const T&)> changesOnly(std::function<void(const T&)> handler) {
  return [handler = std::move(handler), last = std::optional<T>()](const T& value) mutable {
    if (last && *last == value) return;
    last = value;
    handler(value);
  };
}

}  // namespace detail

// A current value that every published value replaces. A new subscriber
// receives the current value at once, then every later one; equal values are
// passed on too. Delivery is on the main thread; used from the main thread.
template <typename T>
class ObservableValue {
 public:
  using Handler = std::function<void(const T&)>;

  explicit ObservableValue(T initial)
      : value_(std::move(initial)), subscribers_(std::make_shared<detail::Subscribers<T>>()) {}
  ObservableValue(const ObservableValue&) = delete;
  ObservableValue& operator=(const ObservableValue&) = delete;

  const T& value() const { return value_; }

  void publish(T value) {
    value_ = std::move(value);
    subscribers_->send(value_);
  }

  Subscription subscribe(Handler handler) { return subscribers_->add(std::move(handler), value_); }

  // Takes changes only: drops a value equal to the one this subscriber
  // received last.
  Subscription subscribeChanges(Handler handler) requires std::equality_comparable<T> {
    return subscribe(detail::changesOnly<T>(std::move(handler)));
  }

 private:
  T value_;
  std::shared_ptr<detail::Subscribers<T>> subscribers_;
};

// A signal without a value: only the subscribers present when it is raised
// are notified, on the main thread.
class Signal {
 public:
  Signal() : subscribers_(std::make_shared<detail::Subscribers<Unit>>()) {}
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  void raise() { subscribers_->send(Unit{}); }

  Subscription subscribe(std::function<void()> handler) {
    return subscribers_->add([handler = std::move(handler)](const Unit&) { handler(); },
                             std::nullopt);
  }

 private:
  struct Unit {};
  std::shared_ptr<detail::Subscribers<Unit>> subscribers_;
};

}  // namespace pv
