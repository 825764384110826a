#pragma once

#include <any>
#include <functional>
#include <memory>

#include "model/text/Observable.h"
#include "web/AssociatedObjectStore.h"

namespace pv {

// A signal that carries values: only the subscribers present when a value is
// sent receive it, on the main thread; it keeps no current value.
template <typename T>
class ResultSubject {
 public:
  ResultSubject() : subscribers_(std::make_shared<detail::Subscribers<T>>()) {}
  ResultSubject(const ResultSubject&) = delete;
  ResultSubject& operator=(const ResultSubject&) = delete;

  void send(const T& value) { subscribers_->send(value); }
  Subscription subscribe(std::function<void(const T&)> handler) {
    return subscribers_->add(std::move(handler), std::nullopt);
  }

 private:
  std::shared_ptr<detail::Subscribers<T>> subscribers_;
};

// The one key under which every web-page view keeps its result signal.
inline constexpr char resultSubjectKey = 0;

// The view's result signal, made on first use by whoever asks first (the
// view when it emits, or a subscriber). A value of another type under the
// key is replaced.
template <typename Result>
std::shared_ptr<ResultSubject<Result>> associatedResultSubject(AssociatedObjectStore& store) {
  using Subject = std::shared_ptr<ResultSubject<Result>>;
  if (std::any* held = store.associatedObject(&resultSubjectKey)) {
    if (auto* subject = std::any_cast<Subject>(held)) return *subject;
  }
  auto subject = std::make_shared<ResultSubject<Result>>();
  store.setAssociatedObject(&resultSubjectKey, subject);
  return subject;
}

// A view that reports what it did on a result signal of its own Result type.
template <typename Result>
class ResultObservable : public AssociatedObjectStore {
 public:
  std::shared_ptr<ResultSubject<Result>> resultSubject() {
    return associatedResultSubject<Result>(*this);
  }

 protected:
  ~ResultObservable() = default;
};

// A view that takes requests of its own Request type.
template <typename Request>
class Requestable {
 public:
  virtual void request(Request request) = 0;

 protected:
  ~Requestable() = default;
};

}  // namespace pv
